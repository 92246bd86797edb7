// The command line in a terminal: `talmorex build` with stderr on the
// terminal draws its progress line in place and takes it away again, so that
// each message stands on a clean line and nothing of it stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/omf.h"
#include "support/support.h"
#include "terminal/tmux.h"

namespace tx::test {
namespace {

namespace fs = std::filesystem;

TEST(TerminalCommandLine, BuildProgressIsDrawnAndTakenAway) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TempDir logs;
  std::vector<std::string> many;
  for (int i = 0; i < 61; ++i) many.push_back("p" + std::to_string(i));
  dir.write("MA.OBJ", omf::make_module({"a"}, {"c"}));
  dir.write("MB.OBJ", omf::make_module(many, {}));  // dropped in pass 1
  dir.write("MC.OBJ", omf::make_module({"c"}, {}));

  Tmux t;
  ASSERT_TRUE(t.start(shell_command("tmux-256color"), 80, 25, dir.path().string()));
  ASSERT_TRUE(t.wait_for_text("$"));
  // Everything the pane is sent, redrawn lines included.
  const std::string log = (logs.path() / "pane.log").string();
  t.run({"pipe-pane", "-t", "t", "-o", "cat >> " + shell_quote(log)});
  t.type(shell_quote(program_path()) + " build; echo status=$?");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("status=0")) << t.screen_text();

  const std::vector<std::string> rows = t.screen();
  // The message and the result each on a line of their own from column 1,
  // no trace of the progress line.
  EXPECT_TRUE(shows(rows, "talmorex build: The amount of publics found in \\MB.OBJ")) << t.screen_text();
  bool result = false;
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find("Pass "), std::string::npos) << row;
    if (row.rfind("2 modules, 2 PUBLIC names", 0) == 0) result = true;
    if (row.find("talmorex build:") != std::string::npos) {
      EXPECT_EQ(row.rfind("talmorex build:", 0), 0u) << row;
    }
  }
  EXPECT_TRUE(result) << t.screen_text();

  t.run({"pipe-pane", "-t", "t"});
  const std::string sent = read_host_file(log);
  // The first module's line is drawn at once; it is blanked out before the
  // message comes.
  const auto first = sent.find("\rPass 1 of 3: 1 of 3 \\M");
  ASSERT_NE(first, std::string::npos) << sent;
  const auto message = sent.find("talmorex build: The amount of publics");
  ASSERT_NE(message, std::string::npos) << sent;
  EXPECT_LT(first, message);
  const auto blank = sent.rfind("\r", message - 1);
  ASSERT_NE(blank, std::string::npos);
  EXPECT_EQ(blank, message - 1);
  const auto start = sent.rfind("\r", blank - 1);
  ASSERT_NE(start, std::string::npos);
  EXPECT_GT(blank - start, 1u);
  EXPECT_EQ(sent.substr(start + 1, blank - start - 1).find_first_not_of(' '), std::string::npos) << sent;
}


// talmorex link in a terminal: the demo drive's answer as a person reads it,
// the graph piped through Graphviz where it is installed, and the status.
TEST(TerminalCommandLine, LinkTellsWhatStaysUndefined) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  fs::copy(fs::path(TALMOREX_SOURCE_DIR) / "demo", dir.path(), fs::copy_options::recursive);
  Tmux t;
  ASSERT_TRUE(t.start(shell_command("tmux-256color"), 80, 25, dir.path().string()));
  ASSERT_TRUE(t.wait_for_text("$"));
  t.type(shell_quote(program_path()) + " build >/dev/null; clear; " + shell_quote(program_path()) +
         " link 'APP\\ORDERS.OBJ' >LINK.TXT; echo status=$?; tail -n 7 LINK.TXT");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("undefined B$SASS")) << t.screen_text();
  const std::vector<std::string> rows = t.screen();
  EXPECT_TRUE(shows(rows, "status=3")) << t.screen_text();
  EXPECT_TRUE(shows(rows, "undefined FILEEXISTS: needed by \\LIB\\FILEIO\\OPENDB.OBJ")) << t.screen_text();
  EXPECT_TRUE(shows(rows, "undefined B$PRNT: needed by \\LIB\\FILEIO\\WRITE.OBJ, \\APP\\REPORT.OBJ"))
      << t.screen_text();
  if (find_program("dot").empty()) return;
  t.type("clear; echo nodes=$(" + shell_quote(program_path()) +
         " link 'APP\\ORDERS.OBJ' --dot | dot -Tsvg | grep -c '<g id=\"node')");
  t.keys({"Enter"});
  // ORDERS and its eleven modules, and fifteen undefined names.
  EXPECT_TRUE(t.wait_for_text("nodes=27")) << t.screen_text();
}

}  // namespace
}  // namespace tx::test
