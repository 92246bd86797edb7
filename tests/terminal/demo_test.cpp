// Choice 4 on the demo drive in a terminal, with the real program: the
// demo's \BIN\LIB.EXE runs the native librarian through TALMOREX_BIN, so the
// batch file leaves a real ORDERS.LIB behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "libbuild/libbuild_fixture.h"
#include "omflib/omflib.h"
#include "shell/shell.h"
#include "platform/scriptcon.h"
#include "support/support.h"
#include "terminal/tmux.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {
namespace {

namespace fs = std::filesystem;

TEST(TerminalDemo, ChoiceFourWritesARealLibrary) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  fs::copy(fs::path(TALMOREX_SOURCE_DIR) / "demo", dir.path(), fs::copy_options::recursive);
  {
    // The database over every directory (the newer FORMAT.OBJ), and the
    // defaults the demo's README.TXT suggests.
    HostConfig config;
    config.drives = "C=" + dir.path().string();
    config.start_dir = dir.path().string();
    config.getenv = [](const std::string&) { return std::optional<std::string>(); };
    HostScope scope(config, std::make_unique<ScriptConsole>(std::vector<std::string>{"F10", "Esc", "1", "Enter"}));
    reset_tag_direction();
    IndexTable table{};
    ASSERT_EQ(run_call([&] { TMLBMAKE(table); }), Outcome::Returned);
    FixtureDefaults d;
    d.directory = "\\";
    d.link_libraries = ",C:\\QB\\BQLB40.LIB";
    ASSERT_EQ(write_defaults_file(make_defaults(d)), 0);
  }

  Tmux t;
  ASSERT_TRUE(t.start(shell_command("tmux-256color"), 80, 25, dir.path().string()));
  ASSERT_TRUE(t.wait_for_text("$"));
  t.type("env -u COMSPEC -u TALMOREX_BIN " + shell_quote(program_path()));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("Please make a selection:")) << t.screen_text();
  t.type("4");
  ASSERT_TRUE(t.wait_for_text("SELECT A OBJECT FILE")) << t.screen_text();
  t.keys({"Enter"});  // into \APP
  ASSERT_TRUE(t.wait_for_text("orders.obj")) << t.screen_text();
  t.keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for_text("Would you like to create a LIB?")) << t.screen_text();
  t.keys({"Enter", "Enter"});  // yes, under the name offered
  ASSERT_TRUE(t.wait_for_text("Would you like to create a QUICKLIB?")) << t.screen_text();
  t.type("N");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("Would you like to use the DEFAULTS?")) << t.screen_text();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for([&](const std::vector<std::string>& rows) {
    return shows(rows, "Please make a selection:") && dir.exists("LIBLIB.ERS");
  })) << t.screen_text();

  EXPECT_EQ(dir.read("LIBLIB.ERS"), "C:\\APP\\ORDERS.LIB: 11 modules, 21 PUBLIC names\n");
  const std::string bytes = dir.read("APP/ORDERS.LIB");  // offered as orders.LIB, made upper case as DOS does
  Library lib;
  std::string why;
  ASSERT_TRUE(read_library(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), lib, why)) << why;
  EXPECT_EQ(lib.members.size(), 11u);
  EXPECT_EQ(library_warnings(lib), std::vector<std::string>{});

  t.keys({"Escape"});
  EXPECT_TRUE(t.wait_for_text("Thank you for using TALMOREX 3.0")) << t.screen_text();
}

}  // namespace
}  // namespace tx::test
