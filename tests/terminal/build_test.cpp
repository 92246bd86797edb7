// Building the cross-reference database in a terminal, as a person would:
// 5 at the menu, Alt-F5 on the warning, F10 to tag every directory, Esc to
// start, and the menu again with the new database on disk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/omf.h"
#include "support/support.h"
#include "terminal/tmux.h"

namespace tx::test {
namespace {

// Starts the command from a shell in the drive's directory and goes from the
// menu to the builder's list of directories: 5, then Alt-F5.
bool open_builder(Tmux& t, const TempDir& dir, const std::string& command) {
  if (!t.run_to_menu(dir.path().string(), command)) return false;
  t.type("5");
  if (!t.wait_for_text("Press Alt-F5 to create your DATABASE & CROSS-REFERENCE.")) return false;
  t.keys({"M-F5"});
  return t.wait_for_text("SELECT DIRECTORIES");
}

TEST(TerminalBuild, FiveAltF5F10EscBuildsTheDatabase) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("TALMOREX.DEF", std::string(675, ' '));
  dir.write("TALMOREX.IDX", "old");
  dir.write("TALMOREX.PTR", std::string("\x07\x00\x07\x00", 4));
  dir.write("APP/MAIN.OBJ", omf::make_module({"MAIN"}, {"PRINTIT"}));
  dir.write("LIB/PRINTIT.OBJ", omf::make_module({"PRINTIT"}, {}));

  Tmux t;
  ASSERT_TRUE(open_builder(t, dir, shell_quote(program_path())));
  ASSERT_TRUE(t.wait_for([](const std::vector<std::string>& rows) {
    return shows(rows, "\\APP") && shows(rows, "\\LIB") && shows(rows, "PG DOWN - Down 3 files");
  })) << t.screen_text();

  t.keys({"F10"});
  // Every directory carries the mark (code 15, a sun) before the list ends.
  ASSERT_TRUE(t.wait_for([](const std::vector<std::string>& rows) {
    return shows(rows, "\u263C \\APP") && shows(rows, "\u263C \\LIB");
  })) << t.screen_text();
  t.keys({"Escape"});

  // The build runs and the menu comes back, freshly drawn.
  ASSERT_TRUE(t.wait_for([](const std::vector<std::string>& rows) {
    return shows(rows, "Please make a selection:") && !shows(rows, "SELECT DIRECTORIES");
  })) << t.screen_text();
  EXPECT_EQ(dir.read("TALMOREX.PTR"), std::string("\x02\x00\x02\x00", 4));
  const std::string odb = dir.read("TALMOREX.ODB");
  ASSERT_EQ(odb.size(), 2u * 67u);
  // Sorted on the third character: \LIB (I) before \APP (P); MAIN needs PRINTIT.
  EXPECT_EQ(odb.substr(0, 16), "\\LIB\\PRINTIT.OBJ");
  EXPECT_EQ(odb.substr(67, 13), "\\APP\\MAIN.OBJ");
  EXPECT_EQ(odb.substr(67 + 64, 3), std::string("R\x01\x00", 3));

  t.keys({"Escape"});
  EXPECT_TRUE(t.wait_for_text("Thank you for using TALMOREX 3.0")) << t.screen_text();
}

// A signal that ends the program during a build (at the duplicate dialog,
// or at a message of pass 1) leaves the old database as it was and none of
// the new files beside it.
TEST(TerminalBuild, ASignalDuringTheBuildKeepsTheOldDatabase) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  struct Way {
    const char* name;
    bool at_dialog;  // else at the message of pass 1
    std::function<void(const Tmux&, pid_t)> act;
    int status;
  };
  const Way ways[] = {
      {"SIGTERM in pass 1", false, [](const Tmux&, pid_t pid) { kill(pid, SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP in pass 1", false, [](const Tmux&, pid_t pid) { kill(pid, SIGHUP); }, 128 + SIGHUP},
      {"Ctrl-C in pass 1", false, [](const Tmux& t, pid_t) { t.keys({"C-c"}); }, 130},
      {"SIGTERM at the duplicate dialog", true, [](const Tmux&, pid_t pid) { kill(pid, SIGTERM); }, 128 + SIGTERM},
  };
  const std::vector<std::pair<std::string, std::string>> old = {
      {"TALMOREX.ODB", std::string(70, 'o')},
      {"TALMOREX.PTR", std::string("\x01\x00\x01\x00", 4)},
      {"TALMOREX.HDR", std::string(512, 'h')},
      {"TALMOREX.IDX", std::string(74, 'i')}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    dir.write("TALMOREX.DEF", std::string(675, ' '));
    for (const auto& [name, bytes] : old) dir.write(name, bytes);
    dir.write("APP/MAIN.OBJ", omf::make_module({"MAIN"}, {"PRINTIT"}));
    if (way.at_dialog) {
      dir.write("LIB/MAIN.OBJ", omf::make_module({"OTHER"}, {}));
    } else {
      std::vector<std::string> many;
      for (int i = 0; i < 61; ++i) many.push_back("P" + std::to_string(i));
      dir.write("LIB/MANY.OBJ", omf::make_module(many, {}));
    }

    Tmux t;
    // The shell's child writes its process number and becomes the program.
    ASSERT_TRUE(open_builder(t, dir, "sh -c 'echo $$ >pid; exec \"$0\"' " + shell_quote(program_path()) +
                                         "; echo rc=$?"));
    t.keys({"F10"});
    ASSERT_TRUE(t.wait_for_text("\u263C \\LIB")) << t.screen_text();
    t.keys({"Escape"});
    ASSERT_TRUE(t.wait_for_text(way.at_dialog ? "duplicate object files" : "will not be inserted in your database"))
        << t.screen_text();
    // The new files are there beside the old ones, and the build's lock.
    EXPECT_EQ(hidden_entries(dir.path()).size(), 5u);
    const pid_t pid = static_cast<pid_t>(std::atol(dir.read("pid").c_str()));
    ASSERT_GT(pid, 0);
    way.act(t, pid);
    ASSERT_TRUE(t.wait_for_text("rc=" + std::to_string(way.status))) << t.screen_text();
    for (const auto& [name, bytes] : old) EXPECT_EQ(dir.read(name), bytes) << name;
    EXPECT_EQ(hidden_entries(dir.path()), std::vector<std::string>{});
  }
}

// While another TALMOREX writes the database (here: a process holding its
// lock), choice 5 says so at once and the menu comes back; the old
// database stays.
TEST(TerminalBuild, ASecondBuildIsToldAtOnce) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  dir.write("TALMOREX.DEF", std::string(675, ' '));
  dir.write("APP/MAIN.OBJ", omf::make_module({"MAIN"}, {}));
  const std::string ptr = std::string("\x07\x00\x07\x00", 4);
  dir.write("TALMOREX.IDX", "old");
  dir.write("TALMOREX.PTR", ptr);
  HoldingChild holder([&dir] {
    static WriterLock lock;  // held until the child is killed
    bool taken = false;
    on_drive(dir, [&taken] { taken = lock.take("TALMOREX.LCK") == doserr::kOk; });
    return taken;
  });
  ASSERT_TRUE(holder.holding());

  Tmux t;
  ASSERT_TRUE(t.run_to_menu(dir.path().string(), shell_quote(program_path()))) << t.screen_text();
  t.type("5");
  ASSERT_TRUE(t.wait_for_text("Press Alt-F5 to create your DATABASE & CROSS-REFERENCE.")) << t.screen_text();
  t.keys({"M-F5"});
  EXPECT_TRUE(t.wait_for_text("The cross reference database is being rebuilt by another TALMOREX")) << t.screen_text();
  t.type("x");
  EXPECT_TRUE(t.wait_for_text("Please make a selection:")) << t.screen_text();
  EXPECT_EQ(dir.read("TALMOREX.PTR"), ptr);
  EXPECT_EQ(dir.read("TALMOREX.IDX"), "old");
}

}  // namespace
}  // namespace tx::test
