// Choice 2 in a terminal: Individual mode, a search typed into the key select
// box, and the page of the picked PUBLIC as a person sees it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/scriptcon.h"
#include "support/support.h"
#include "terminal/tmux.h"
#include "xrefview/xref_common.h"

namespace tx::test {
namespace {

TEST(TerminalCrossReference, IndividualModeSearchAndPage) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  {
    HostConfig config;
    config.drives = "C=" + dir.path().string();
    config.start_dir = dir.path().string();
    config.getenv = [](const std::string&) { return std::optional<std::string>(); };
    HostScope scope(config, std::make_unique<ScriptConsole>());
    write_database({{"\\LIB\\PRINTIT.OBJ", {"printit", "printat"}, {2, 3}},
                    {"\\LIB\\FORMAT.OBJ", {"format"}, {}},
                    {"\\QB\\SCREEN.OBJ", {"cls", "screen"}, {}}});
  }
  dir.write("TALMOREX.DEF", std::string(675, ' '));

  Tmux t;
  ASSERT_TRUE(t.run_to_menu(dir.path().string(), shell_quote(program_path()))) << t.screen_text();

  t.type("2");
  ASSERT_TRUE(t.wait_for_text("Send output to (F)ile or (S)creen?")) << t.screen_text();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("Display (A)ll or (I)ndividual?")) << t.screen_text();
  t.keys({"Enter"});

  // The box over the instructions, the smallest name first and highlighted.
  ASSERT_TRUE(t.wait_for_text("ESC = Exit  ENTER = Select  ? = Find")) << t.screen_text();
  auto rows = t.screen();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[2].find("\u2592      \u2502cls "), 0u) << rows[2];
  EXPECT_NE(rows[3].find("format"), std::string::npos) << rows[3];
  EXPECT_NE(rows[6].find("screen"), std::string::npos) << rows[6];
  EXPECT_TRUE(shows(rows, "**  INSTRUCTIONS  **"));
  Style first;
  ASSERT_TRUE(style_of(t.screen_escaped().at(2), "cls", first));
  EXPECT_EQ(first.fg, 30);  // black on grey
  EXPECT_EQ(first.bg, 47);

  t.type("?");
  ASSERT_TRUE(t.wait_for_text("Type initial search key for the public.")) << t.screen_text();
  EXPECT_TRUE(shows(t.screen(), "An exact match is not needed."));
  t.type("printi");
  ASSERT_TRUE(t.wait_for([](const std::vector<std::string>& r) {
    return r.size() > 11 && r[11].find("printi ") != std::string::npos;  // the search field
  })) << t.screen_text();
  t.keys({"Enter"});
  // Not a key: the list starts at the nearest key on the search path and
  // goes on in key order.
  ASSERT_TRUE(t.wait_for([](const std::vector<std::string>& r) {
    return r.size() > 4 && r[2].find("printat") != std::string::npos &&
           r[3].find("printit") != std::string::npos && r[4].find("screen") != std::string::npos;
  })) << t.screen_text();
  EXPECT_FALSE(shows(t.screen(), "Type initial search key"));
  t.keys({"Down"});
  ASSERT_TRUE(t.wait_for([&t](const std::vector<std::string>&) {
    Style s;
    return style_of(t.screen_escaped().at(3), "printit", s) && s.bg == 47;
  })) << t.screen_text();
  t.keys({"Enter"});

  ASSERT_TRUE(t.wait_for_text("PUBLIC: printit")) << t.screen_text();
  rows = t.screen();
  EXPECT_NE(rows[0].find(" DISPLAY X-REFERENCE "), std::string::npos) << rows[0];
  EXPECT_EQ(rows[1].find("\u2592 PUBLIC: printit"), 0u) << rows[1];
  EXPECT_EQ(rows[2].find("\u2592 Found in object file: \\LIB\\PRINTIT.OBJ"), 0u) << rows[2];
  EXPECT_EQ(rows[3], "\u2592" + std::string(78, ' ') + "\u2592");
  EXPECT_EQ(rows[4].find("\u2592 EXTERNALS:"), 0u) << rows[4];
  EXPECT_EQ(rows[5].find("\u2592   \\LIB\\FORMAT.OBJ"), 0u) << rows[5];
  EXPECT_EQ(rows[6].find("\u2592   \\QB\\SCREEN.OBJ"), 0u) << rows[6];
  EXPECT_EQ(rows[7].find("\\"), std::string::npos) << rows[7];
  EXPECT_EQ(rows[22].find("\u2592 Press any key to continue"), 0u) << rows[22];
  Style prompt;
  ASSERT_TRUE(style_of(t.screen_escaped().at(22), "Press any key", prompt));
  EXPECT_TRUE(prompt.blink);
  EXPECT_TRUE(prompt.bright_white());

  t.type("x");
  ASSERT_TRUE(t.wait_for_text("Please make a selection:")) << t.screen_text();
  t.keys({"Escape"});
  EXPECT_TRUE(t.wait_for_text("Thank you for using TALMOREX 3.0")) << t.screen_text();
}

}  // namespace
}  // namespace tx::test
