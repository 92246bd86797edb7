// TMSLPBLC: the SELECT ROUTINES screen, its page hints for short lists, the
// tagging list's placement, and the compaction of the marked names.
#include <gtest/gtest.h>

#include "libbuild/choice1_db.h"
#include "libbuild/libbuild.h"

namespace tx {
namespace {

using test::ScriptedHost;

class Tmslpblc : public ::testing::Test {
 protected:
  // Runs the selection over the first n Greek names with the keys.
  void select(int n, const std::vector<std::string>& keys) {
    names = make_list(n);
    for (int i = 1; i <= n; ++i) names[static_cast<std::size_t>(i)] = test::greek_names()[static_cast<std::size_t>(i - 1)];
    if (flags.empty()) flags.assign(static_cast<std::size_t>(n) + 1, 0);
    count = n;
    reset_tag_direction();
    host.con().add_keys(keys);
    TMSLPBLC(names, count, flags);
  }
  std::vector<std::string> kept() const {
    return std::vector<std::string>(names.begin() + 1, names.begin() + 1 + count);
  }
  const ScreenCells& first_screen() { return host.con().snapshot(0); }

  ScriptedHost host;
  TextList names;
  std::vector<int> flags;
  int count = 0;
};

TEST_F(Tmslpblc, MarkingTwoFiveAndNineKeepsThoseThree) {
  // A toggle moves on by one, as the arrows last moved.
  select(12, {"Down", "Space", "Down", "Down", "Enter", "Down", "Down", "Down", "Space", "Esc"});
  EXPECT_EQ(count, 3);
  EXPECT_EQ(kept(), (std::vector<std::string>{"beta", "eta", "lambda"}));
  // The flags stay as the user left them.
  std::vector<int> expected(13, 0);
  expected[2] = expected[5] = expected[9] = 1;
  EXPECT_EQ(flags, expected);
}

TEST_F(Tmslpblc, F10ThenEscSelectsEveryName) {
  select(12, {"F10", "Esc"});
  EXPECT_EQ(count, 12);
  EXPECT_EQ(kept(), test::greek_names());
}

TEST_F(Tmslpblc, EscWithNothingMarkedLeavesNone) {
  select(12, {"Esc"});
  EXPECT_EQ(count, 0);
}

TEST_F(Tmslpblc, TheBoxAndItsMarks) {
  flags.assign(13, 0);
  flags[3] = 1;  // marked beforehand, as a loaded list does
  select(12, {"Esc"});
  const ScreenCells& cells = first_screen();
  EXPECT_TRUE(test::screen_contains(cells, "SELECT ROUTINES"));
  // Frame from column 7 to 74, rows 2 to 14; items from row 3, column 8.
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(cells, 2, 7)), 0xDA);
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(cells, 2, 74)), 0xBF);
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(cells, 14, 7)), 0xC0);
  EXPECT_EQ(test::screen_row(cells, 3).substr(7, 7), "  alpha");
  EXPECT_EQ(test::screen_row(cells, 13).substr(7, 7), "  theta");  // 11 rows
  EXPECT_EQ(test::char_at(cells, 5, 8), 15);  // the mark of "delta"
  EXPECT_EQ(test::screen_row(cells, 5).substr(9, 5), "delta");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(names[1], "delta");
}

TEST_F(Tmslpblc, FewerThanElevenNamesRewriteThePageHints) {
  select(5, {"Esc"});
  const std::string row = test::screen_row(first_screen(), 18);
  // The new texts are one shorter; the frame's last letter stays.
  EXPECT_EQ(row.substr(9, 23), "PG DOWN - Down 5 filess");
  EXPECT_EQ(row.substr(47, 23), "PG UP     - Up  5filess");
  EXPECT_EQ(test::attr_at(first_screen(), 18, 10), 15);
}

TEST_F(Tmslpblc, ElevenNamesKeepTheFrameHints) {
  select(11, {"Esc"});
  const std::string row = test::screen_row(first_screen(), 18);
  EXPECT_EQ(row.substr(9, 23), "PG DOWN - Down 11 files");
  EXPECT_EQ(row.substr(47, 23), "PG UP     - Up 11 files");
}

TEST_F(Tmslpblc, TheScreenUnderTheBoxComesBack) {
  select(3, {"Space", "Esc"});
  // Saved and restored: the frame's empty interior is back.
  EXPECT_EQ(test::screen_row(host.con().cells, 3).substr(6, 68), std::string(68, ' '));
  EXPECT_EQ(kept(), (std::vector<std::string>{"alpha"}));
}

}  // namespace
}  // namespace tx
