// Boxes, the message box, the rectangle stack and the keyboard routines.
#include <gtest/gtest.h>

#include "support/support.h"
#include "ui/ui.h"

namespace tx {
namespace {

using test::attr_at;
using test::byte_at;
using test::ScriptedHost;
using test::screen_row;

TEST(DrawBox, StylesAndCorners) {
  struct Case {
    int style;
    std::uint8_t tl, tr, bl, br, top, bottom, left, right;
  } cases[] = {
      {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
      {3, 0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDD, 0xDE},
      {4, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
      {6, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
      {9, '+', '+', '+', '+', '-', '-', '|', '|'},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    auto& cells = h.con().cells;
    VIDTEXT("inside", 4, 4, 7);
    DRAWBOX(3, 3, 10, 4, c.style, 7, 1, 0, 0, 0);
    auto at = [&](int r, int col) { return byte_at(cells, r, col); };
    EXPECT_EQ(at(3, 3), c.tl) << c.style;
    EXPECT_EQ(at(3, 12), c.tr);
    EXPECT_EQ(at(6, 3), c.bl);
    EXPECT_EQ(at(6, 12), c.br);
    EXPECT_EQ(at(3, 4), c.top);
    EXPECT_EQ(at(6, 11), c.bottom);
    EXPECT_EQ(at(5, 3), c.left);
    EXPECT_EQ(at(5, 12), c.right);
    EXPECT_EQ(attr_at(cells, 3, 3), 0x17);
    EXPECT_EQ(screen_row(cells, 4).substr(3, 6), "inside");  // not filled
  }
}

TEST(DrawBox, SizesAndFill) {
  ScriptedHost h;
  auto& cells = h.con().cells;
  DRAWBOX(2, 2, 1, 5, 1, 7, 0, 1, 7, 0);
  DRAWBOX(2, 2, 5, 1, 1, 7, 0, 1, 7, 0);
  EXPECT_EQ(screen_row(cells, 2), std::string(80, ' '));  // nothing drawn
  DRAWBOX(2, 2, 2, 2, 2, 7, 0, 1, 7, 0);
  EXPECT_EQ(screen_row(cells, 2).substr(1, 3), "\xC9\xBB ");
  EXPECT_EQ(screen_row(cells, 3).substr(1, 3), "\xC8\xBC ");
  VIDTEXT("XXXX", 11, 11, 7);
  DRAWBOX(10, 10, 6, 3, 1, 7, 0, 1, 0, 7);
  EXPECT_EQ(screen_row(cells, 11).substr(10, 4), "    ");
  EXPECT_EQ(attr_at(cells, 11, 11), 0x70);
}

TEST(Message, GeometryOfThreeLines) {
  ScriptedHost h({"x"});
  auto& con = h.con();
  TextList lines = {"", std::string(10, 'A'), "  " + std::string(20, 'B') + " ", ""};
  MESSAGE(lines, 3, 1, 7, 0, 0, 7);
  ASSERT_EQ(con.snapshots.size(), 1u);
  const auto& shot = con.snapshot(0);
  // 24 wide, 7 high at row 8 (ROUNDEVEN(8.5)), column 28.
  EXPECT_EQ(byte_at(shot, 8, 28), 0xDA);
  EXPECT_EQ(byte_at(shot, 8, 51), 0xBF);
  EXPECT_EQ(byte_at(shot, 14, 28), 0xC0);
  EXPECT_EQ(screen_row(shot, 10).substr(34, 10), std::string(10, 'A'));  // 28 + 7 - 1
  EXPECT_EQ(screen_row(shot, 11).substr(28, 22), " " + std::string(20, 'B') + " ");
  EXPECT_EQ(screen_row(shot, 12).substr(28, 22), std::string(22, ' '));
  EXPECT_EQ(attr_at(shot, 10, 35), 0x70);
  EXPECT_EQ(lines[2], std::string(20, 'B'));  // trimmed in place
  EXPECT_EQ(screen_row(con.cells, 8), std::string(80, ' '));  // screen put back
}

TEST(Message, TooWideShowsNothingAndDoesNotWait) {
  ScriptedHost h;
  TextList lines = {"", std::string(77, 'W')};
  MESSAGE(lines, 1, 1, 7, 0, 0, 7);
  EXPECT_TRUE(h.con().snapshots.empty());
  TextList short_list = {"", "a"};
  MESSAGE(short_list, 2, 1, 7, 0, 0, 7);  // count beyond the array
  EXPECT_TRUE(h.con().snapshots.empty());
}

TEST(Message, TheProgramsAlertShowsTheEndOfALineTooWideForTheBox) {
  ScriptedHost h({"x"});
  std::string path = "\\" + std::string(70, 'D') + "\\APP.OBJ";
  alert_message({"The amount of externals found in " + path, "", "Press any key to continue"});
  ASSERT_EQ(h.con().snapshots.size(), 1u);  // the box is shown and waits
  EXPECT_EQ(h.con().bells, 1);
  const auto& shot = h.con().snapshot(0);
  const std::string full = "The amount of externals found in " + path;
  const std::string shown = "..." + full.substr(full.size() - 71);
  // 74 characters: the box is 78 wide from column 1, the line from column 3.
  EXPECT_EQ(byte_at(shot, 8, 1), 0xDA);
  EXPECT_EQ(screen_row(shot, 10).substr(2, 74), shown);
  EXPECT_TRUE(test::screen_contains(shot, "Press any key to continue"));
}

TEST(RectStack, LastInFirstOut) {
  ScriptedHost h;
  auto& cells = h.con().cells;
  RectStack stack(100, 0);
  stack[1] = 0;
  VIDTEXT("ABC", 1, 1, 7);
  ASSERT_EQ(PUSHRECT(stack, 1, 1, 1, 3), 0);
  VIDTEXT("DEF", 1, 1, 7);
  ASSERT_EQ(PUSHRECT(stack, 1, 2, 1, 3), 0);
  VIDTEXT("XYZ", 1, 1, 7);
  EXPECT_EQ(stack[1], 2);
  EXPECT_EQ(stack[2], 8);  // 3 cells + 5
  ASSERT_EQ(POPRECT(stack), 0);
  EXPECT_EQ(screen_row(cells, 1).substr(0, 3), "XEF");
  ASSERT_EQ(POPRECT(stack), 0);
  EXPECT_EQ(screen_row(cells, 1).substr(0, 3), "ABC");
  EXPECT_EQ(POPRECT(stack), 1);
}

TEST(RectStack, FullStackChangesNothing) {
  ScriptedHost h;
  RectStack stack(339, 0);  // the tool search's rectangle of 3 x 19 fits
  ASSERT_EQ(PUSHRECT(stack, 11, 30, 13, 48), 0);
  EXPECT_EQ(PUSHRECT(stack, 1, 1, 24, 80), 1);
  EXPECT_EQ(stack[1], 1);
  RectStack tiny(5, 0);
  EXPECT_EQ(PUSHRECT(tiny, 1, 1, 1, 1), 1);
  RectStack corrupt(20, 0);
  corrupt[1] = 3;  // counts entries that are not there
  EXPECT_EQ(PUSHRECT(corrupt, 1, 1, 1, 1), 1);
  EXPECT_EQ(POPRECT(corrupt), 1);
}

TEST(Keys, FunctionKeyNumbers) {
  struct Case {
    int scan, n;
  } cases[] = {{59, 1}, {68, 10}, {84, 11}, {93, 20}, {94, 21}, {104, 31}, {108, 35}, {113, 40},
               {69, 0},  {83, 0},  {114, 0}, {58, 0}};
  for (const auto& c : cases) EXPECT_EQ(CHKFUNC(c.scan), c.n) << c.scan;
}

TEST(Keys, WaitCharIgnoresOtherKeys) {
  ScriptedHost h({"a", "F1", "0", "7", "x", "3"});
  EXPECT_EQ(WAITCHAR("123456\x1b"), "3");
  h.con().add_keys({"Q", "Esc"});
  EXPECT_EQ(WAITCHAR("123456\x1b"), "\x1b");
  h.con().add_keys({"y"});
  EXPECT_EQ(WAITCHAR("YN"), "Y");  // upper-cased
  h.con().add_keys({"F5", "Alt-F5"});
  EXPECT_EQ(WAITCHAR(key::ext(108)), key::ext(108));
}

}  // namespace
}  // namespace tx
