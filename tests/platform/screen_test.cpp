// Screen services: cells, attributes, printing at the cursor, rectangles.
#include <gtest/gtest.h>

#include "support/support.h"

namespace tx {
namespace {

using test::ScriptedHost;
using test::screen_row;

TEST(Screen, MakeAttr) {
  struct Case {
    int fg, bg, bright, blink, attr;
  } cases[] = {{7, 0, 0, 0, 7}, {0, 7, 0, 0, 112}, {7, 0, 1, 1, 143}, {15, 0, 0, 0, 7}, {1, 9, 0, 0, 0x11}};
  for (const auto& c : cases) EXPECT_EQ(MAKEATTR(c.fg, c.bg, c.bright, c.blink), c.attr);
}

TEST(Screen, VidtextWritesCellsWithoutMovingTheCursor) {
  ScriptedHost h;
  LOCATE(5, 5);
  VIDTEXT("AB", 1, 79, 15);  // runs on into the next row
  auto& cells = h.con().cells;
  EXPECT_EQ(test::char_at(cells, 1, 80), 'B');
  EXPECT_EQ(test::attr_at(cells, 1, 79), 15);
  VIDTEXT("XYZ", 25, 79, 7);  // nothing beyond the screen
  EXPECT_EQ(test::char_at(cells, 25, 80), 'Y');
  EXPECT_EQ(h.con().cursor.row, 5);
}

TEST(Screen, PrintWrapsAndScrollsRowsOneToTwentyFour) {
  ScriptedHost h;
  VIDTEXT("banner", 25, 1, 15);
  LOCATE(24, 1);
  print_line("last");
  EXPECT_EQ(screen_row(h.con().cells, 23).substr(0, 4), "last");
  EXPECT_EQ(screen_row(h.con().cells, 25).substr(0, 6), "banner");
  EXPECT_EQ(h.con().cursor.row, 24);
  LOCATE(2, 1);
  print_line(std::string(80, 'x'));  // exactly one line: no empty line after it
  EXPECT_EQ(h.con().cursor.row, 3);
  print_line(std::string(85, 'y'));
  EXPECT_EQ(screen_row(h.con().cells, 4).substr(0, 6), "yyyyy ");
  EXPECT_EQ(h.con().cursor.row, 5);
}

TEST(Screen, SaveAndRestoreRectangles) {
  ScriptedHost h;
  VIDTEXT("HELLO", 3, 3, 7);
  RectBuffer buf;
  SAVERECT(buf, 3, 3, 3, 7);
  EXPECT_EQ(buf.size(), 5u);
  VIDTEXT("XXXXX", 3, 3, 112);
  RESTRECT(buf, 3, 3, 3, 7);
  EXPECT_EQ(screen_row(h.con().cells, 3).substr(2, 5), "HELLO");
  EXPECT_EQ(test::attr_at(h.con().cells, 3, 3), 7);
  ScreenCells whole;
  SAVESCRN(whole);
  CLS();
  RESTSCRN(whole);
  EXPECT_EQ(screen_row(h.con().cells, 3).substr(2, 5), "HELLO");
}

TEST(Screen, BellCounts) {
  ScriptedHost h;
  SWEEPSND(1);
  SWEEPSND(0);
  EXPECT_EQ(h.con().bells, 2);
}

TEST(KeyScript, Names) {
  auto keys = parse_key_script({"Enter", "Alt-F5", "F10", "Down", "ab", "Alt-C", "Esc", "Shift-F1"});
  std::vector<std::string> want = {"\r", key::ext(108), key::ext(68), key::ext(80), "a", "b",
                                   key::ext(46), "\x1b", key::ext(84)};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(key_name(key::ext(108)), "Alt-F5");
}

}  // namespace
}  // namespace tx
