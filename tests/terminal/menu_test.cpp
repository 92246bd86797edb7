// The program itself in a terminal: the main menu as a person sees it, and
// the farewell screen left behind with the shell prompt after it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/support.h"
#include "terminal/tmux.h"

namespace tx::test {
namespace {

// A drive on which start-up goes straight to the menu: the index and the
// defaults file are there.
void prepare_drive(const TempDir& dir) {
  dir.write("TALMOREX.HDR", "");
  dir.write("TALMOREX.IDX", "");
  dir.write("TALMOREX.DEF", std::string(675, ' '));
}

class TerminalMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    prepare_drive(dir_);
    ASSERT_TRUE(t_.run_to_menu(dir_.path().string(),
                               "stty -g >before; " + shell_quote(program_path()) + "; stty -g >after"))
        << t_.screen_text();
  }

  std::string wait_for_file(const std::string& name) {
    for (int i = 0; i < 300; ++i) {
      if (dir_.exists(name)) {
        std::string s = dir_.read(name);
        if (!s.empty()) return s;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
  }

  TempDir dir_;
  Tmux t_;
};

TEST_F(TerminalMenu, MainMenuAsAPersonSeesIt) {
  const auto rows = t_.screen_escaped();
  ASSERT_GE(rows.size(), 25u);
  Style title;
  ASSERT_TRUE(style_of(rows[0], " MAIN MENU ", title)) << rows[0];
  EXPECT_TRUE(title.bright_white());
  Style prompt;
  ASSERT_TRUE(style_of(rows[2], "Please make a selection:", prompt)) << rows[2];
  EXPECT_TRUE(prompt.bright_white());
  const auto text = t_.screen_text();
  EXPECT_NE(text.find("6 = EXIT"), std::string::npos) << text;
  EXPECT_EQ(t_.format("#{alternate_on} #{cursor_flag}"), "1 0") << "full screen, no cursor";
}

TEST_F(TerminalMenu, EscLeavesTheFarewellAndTheShellPromptBelowIt) {
  t_.keys({"Escape"});
  ASSERT_TRUE(t_.wait_for_text("Thank you for using TALMOREX 3.0")) << t_.screen_text();
  EXPECT_EQ(wait_for_file("after"), dir_.read("before")) << "terminal modes";
  ASSERT_TRUE(t_.wait_for([](const std::vector<std::string>& rows) {
    return rows.size() >= 17 && rows[16] == "    $";
  })) << t_.screen_text();
  const auto rows = t_.screen();
  EXPECT_EQ(rows[12].find("Thank you for using TALMOREX 3.0"), 4u) << "row 13, column 5";
  EXPECT_EQ(t_.format("#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}"), "0 1 6 16");
}

}  // namespace
}  // namespace tx::test
