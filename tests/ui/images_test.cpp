// The run-length image form, its painting, and the cells of every image.
#include <gtest/gtest.h>

#include <random>

#include "support/support.h"
#include "ui/ui.h"

namespace tx {
namespace {

using test::ScriptedHost;

constexpr Cell kSentinel{'~', 0x5A};
constexpr std::uint8_t kShade = 0xB1;

ScreenCells sentinel_screen() {
  ScreenCells cells;
  cells.fill(kSentinel);
  return cells;
}

// The image painted on a sentinel screen; rows and columns from 0.
ScreenCells painted(const Image& image, bool placed, int row = 0, int col = 0) {
  ScreenCells cells = sentinel_screen();
  paint_image(image, placed, row * 160 + col * 2, cells);
  return cells;
}

const Cell& at(const ScreenCells& cells, int row, int col) { return cells[row * 80 + col]; }

std::string text_at(const ScreenCells& cells, int row, int col, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(at(cells, row, col + static_cast<int>(i)).ch);
  return s;
}

// Every cell of the text has its character and the attribute.
::testing::AssertionResult has_text(const ScreenCells& cells, int row, int col,
                                    const std::string& text, int attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Cell& c = at(cells, row, col + static_cast<int>(i));
    if (c.ch != static_cast<std::uint8_t>(text[i]) || c.attr != attr) {
      return ::testing::AssertionFailure()
             << "row " << row << " col " << col + static_cast<int>(i) << ": got '"
             << text_at(cells, row, col, text.size()) << "' attr " << int(c.attr) << ", want '"
             << text << "' attr " << attr;
    }
  }
  return ::testing::AssertionSuccess();
}

// Exactly the rectangle is written: no sentinel inside, only sentinel outside.
::testing::AssertionResult covers(const ScreenCells& cells, int top, int left, int rows, int cols) {
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      bool inside = r >= top && r < top + rows && c >= left && c < left + cols;
      if (inside == (at(cells, r, c) == kSentinel)) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c
                                             << (inside ? " not written" : " written");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string shade(int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(kShade)); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

ImageRect rect_of(int top, int left, int rows, int cols, const std::string& chars) {
  ImageRect rect{top, left, rows, cols, {}};
  for (char ch : chars) rect.cells.push_back(Cell{static_cast<std::uint8_t>(ch), 7});
  return rect;
}

// ---- The byte form -----------------------------------------------------------

TEST(ImageEncoding, RepeatAndLiteralRecords) {
  // Row 1, column 2 is screen offset 164.
  Image image = encode_image(rect_of(1, 2, 1, 7, "AAAABCD"), false);
  Image expected = {0x84, 164, 0, 'A', 7,                    // repeat: 4 bytes after the count
                    0x03, 172, 0, 'B', 7, 'C', 7, 'D', 7,    // literal: 2 + 2n bytes
                    0};
  EXPECT_EQ(image, expected);
}

TEST(ImageEncoding, PlacedImagesStartWithBaseAndUseOwnOffsets) {
  Image image = encode_image(rect_of(5, 9, 2, 3, "xxxyzy"), true);
  Image expected = {0, 0,                               // base, filled at display time
                    0x83, 0, 0, 'x', 7,                 // row 0
                    0x03, 160, 0, 'y', 7, 'z', 7, 'y', 7,  // row 1 starts one screen row on
                    0};
  EXPECT_EQ(image, expected);
}

TEST(ImageEncoding, RecordsHoldAtMost127Cells) {
  // Two full-width rows are one run of 160 cells on the screen.
  Image image = encode_image(rect_of(0, 0, 2, 80, std::string(160, '#')), false);
  Image expected = {0xFF, 0, 0, '#', 7, 0xA1, 254, 0, '#', 7, 0};
  EXPECT_EQ(image, expected);

  ImageRect mixed{0, 0, 1, 80, {}};
  for (int i = 0; i < 80; ++i) mixed.cells.push_back(Cell{static_cast<std::uint8_t>('a' + i % 2), 7});
  Image lit = encode_image(mixed, false);
  ASSERT_EQ(lit.size(), 1u + 2 + 2 * 80 + 1);
  EXPECT_EQ(lit[0], 80);
}

TEST(ImageEncoding, RoundTripsAnyRectangle) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    int rows = 1 + static_cast<int>(rng() % 24);
    int cols = trial % 5 == 0 ? 80 : 1 + static_cast<int>(rng() % 80);
    int top = static_cast<int>(rng() % (25 - rows));
    int left = static_cast<int>(rng() % (81 - cols));
    bool placed = trial % 2 == 1;
    ImageRect rect{top, left, rows, cols, {}};
    for (int i = 0; i < rows * cols; ++i) {
      // A small alphabet makes runs of every length.
      rect.cells.push_back(Cell{static_cast<std::uint8_t>("ab "[rng() % 3]),
                                static_cast<std::uint8_t>(rng() % 4 == 0 ? 0x0F : 0x07)});
    }
    Image image = encode_image(rect, placed);
    ScreenCells cells = sentinel_screen();
    paint_image(image, placed, placed ? top * 160 + left * 2 : 0, cells);
    ASSERT_TRUE(covers(cells, top, left, rows, cols)) << "trial " << trial;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        ASSERT_EQ(at(cells, top + r, left + c), rect.cells[static_cast<std::size_t>(r * cols + c)])
            << "trial " << trial;
      }
    }
  }
}

TEST(ImagePainting, StaysInsideTheScreenAndTheImage) {
  // A literal of three cells at offset 3998: only the last screen cell exists.
  ScreenCells cells = sentinel_screen();
  paint_image({0x03, 0x9E, 0x0F, 'a', 7, 'b', 7, 'c', 7, 0}, false, 0, cells);
  EXPECT_EQ(cells[1999], (Cell{'a', 7}));
  EXPECT_TRUE(covers(cells, 24, 79, 1, 1));

  // Cut off in the middle of a record: the complete cells are painted.
  cells = sentinel_screen();
  paint_image({0x05, 0, 0, 'a', 7, 'b'}, false, 0, cells);
  EXPECT_TRUE(covers(cells, 0, 0, 1, 1));
  cells = sentinel_screen();
  paint_image({0x85, 0, 0, 'a'}, false, 0, cells);
  EXPECT_TRUE(covers(cells, 0, 0, 0, 0));
  paint_image({}, true, 0, cells);
  paint_image({0x7F}, true, 0, cells);
  EXPECT_TRUE(covers(cells, 0, 0, 0, 0));

  // Arbitrary bytes at arbitrary bases never reach past the cell array.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 2000; ++trial) {
    Image junk(rng() % 64);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    paint_image(junk, trial % 2 == 0, static_cast<int>(rng() % 8000) - 2000, cells);
  }
}

// ---- SHOWSCRN and SHOWAT ----------------------------------------------------

TEST(ShowScreen, FullScreenImagesLeaveTheLastLine) {
  for (const Image* image : {&XREFSCRN(), &SELROUT(), &DBWARN()}) {
    ScriptedHost h;
    h.con().cells.fill(kSentinel);
    h.con().cursor = CursorState{7, 9, false, CursorShape::Line};
    SHOWSCRN(*image);
    EXPECT_TRUE(covers(h.con().cells, 0, 0, 24, 80));
    EXPECT_EQ(h.con().cursor.row, 7);
    EXPECT_EQ(h.con().cursor.col, 9);
  }
  // Even an image that reaches into the 25th line leaves it alone.
  ScriptedHost h;
  h.con().cells.fill(kSentinel);
  SHOWSCRN(encode_image(rect_of(0, 0, 25, 80, std::string(2000, '#')), false));
  EXPECT_TRUE(covers(h.con().cells, 0, 0, 24, 80));
}

TEST(ShowScreen, ShowAtPlacesAndSkipsCellsOffTheScreen) {
  ScriptedHost h;
  h.con().cells.fill(kSentinel);
  SHOWAT(DESCBOX(), 3, 20);
  EXPECT_TRUE(covers(h.con().cells, 3, 20, 12, 40));
  EXPECT_TRUE(has_text(h.con().cells, 4, 22, "TALMOREX 3.0 -", 7));

  // Placed low, the rows below the screen are dropped.
  h.con().cells.fill(kSentinel);
  SHOWAT(PUBBOX(), 20, 39);
  EXPECT_TRUE(covers(h.con().cells, 20, 39, 5, 41));
}

// ---- The images' cells --------------------------------------------------------

// The shaded frame of the full screens, with the title in place of the shade.
void expect_full_frame(const ScreenCells& cells, const std::string& title, int title_col) {
  EXPECT_TRUE(has_text(cells, 0, 0, shade(title_col), 7));
  EXPECT_TRUE(has_text(cells, 0, title_col, title, 0x0F));
  int after = title_col + static_cast<int>(title.size());
  EXPECT_TRUE(has_text(cells, 0, after, shade(80 - after), 7));
  for (int r = 1; r <= 22; ++r) {
    EXPECT_TRUE(has_text(cells, r, 0, shade(1), 7)) << r;
    EXPECT_TRUE(has_text(cells, r, 79, shade(1), 7)) << r;
  }
  EXPECT_TRUE(has_text(cells, 23, 0, shade(80), 7));
}

void expect_instruction_box(const ScreenCells& cells, int top, int bottom) {
  const std::string line(70, '\xCD');
  EXPECT_TRUE(has_text(cells, top, 4, "\xC9" + line + "\xBB", 7));
  EXPECT_TRUE(has_text(cells, bottom, 4, "\xC8" + line + "\xBC", 7));
  for (int r = top + 1; r < bottom; ++r) {
    EXPECT_TRUE(has_text(cells, r, 4, "\xBA", 7)) << r;
    EXPECT_TRUE(has_text(cells, r, 75, "\xBA", 7)) << r;
  }
}

struct TextCase {
  int row, col;
  std::string text;
};

TEST(Images, CrossReferenceScreen) {
  ScreenCells cells = painted(XREFSCRN(), false);
  expect_full_frame(cells, " DISPLAY X-REFERENCE ", 29);
  expect_instruction_box(cells, 17, 22);
  for (int r = 1; r <= 16; ++r) EXPECT_TRUE(has_text(cells, r, 1, blanks(78), 7)) << r;
  for (const TextCase& t : std::vector<TextCase>{
           {18, 29, "**  INSTRUCTIONS  **"},
           {19, 9, "DN ARRW - Down 1 file"}, {19, 47, "UP ARRW   - Up 1 file"},
           {20, 9, "HOME    - Top of list"}, {20, 47, "END       - Bottom of list"},
           {21, 9, "ENTER   - Select file"}, {21, 47, "ESC       - Give up & Quit"}}) {
    EXPECT_TRUE(has_text(cells, t.row, t.col, t.text, 0x0F));
  }
  EXPECT_TRUE(has_text(cells, 19, 5, blanks(4), 7));
  EXPECT_TRUE(has_text(cells, 19, 30, blanks(17), 7));
}

TEST(Images, SelectRoutinesScreen) {
  ScreenCells cells = painted(SELROUT(), false);
  expect_full_frame(cells, " SELECT ROUTINES ", 31);
  expect_instruction_box(cells, 15, 22);
  EXPECT_TRUE(has_text(cells, 14, 29, "**  INSTRUCTIONS  **", 0x0F));
  EXPECT_TRUE(has_text(cells, 14, 1, blanks(28), 7));
  for (const TextCase& t : std::vector<TextCase>{
           {16, 9, "DN ARRW - Down 1 file"}, {16, 47, "UP ARRW   - Up 1 file"},
           {17, 9, "PG DOWN - Down 11 files"}, {17, 47, "PG UP     - Up 11 files"},
           {18, 9, "HOME    - Top of list"}, {18, 47, "END       - Bottom of list"},
           {19, 9, "ENTER   - Select file"}, {19, 47, "SPACE BAR - Select file"},
           {20, 9, "ESC     - Done"}, {20, 47, "F10       - Select ALL"},
           {21, 9, "SINGLE CHARACTER - Files beginning w/ that letter"}}) {
    EXPECT_TRUE(has_text(cells, t.row, t.col, t.text, 0x0F));
  }
  EXPECT_TRUE(has_text(cells, 21, 58, blanks(17), 7));
}

TEST(Images, DatabaseWarningScreen) {
  ScreenCells cells = painted(DBWARN(), false);
  expect_full_frame(cells, " DATABASE BUILDER & X-REFERENCE ", 23);
  EXPECT_TRUE(has_text(cells, 4, 11, "This option is ", 7));
  EXPECT_TRUE(has_text(cells, 4, 26, "disk intensive", 0x8F));
  EXPECT_TRUE(has_text(cells, 4, 40, " & may take some time to", 7));
  for (const TextCase& t : std::vector<TextCase>{
           {5, 11, "complete.  Aborting this option while it is working"},
           {6, 11, "will corrupt the data files critical to the operation"},
           {7, 11, "of the entire program. If you go on, there is no turning"},
           {8, 11, "back."},
           {11, 11, "Press Alt-F5 to create your DATABASE & CROSS-REFERENCE."},
           {12, 11, "Press any other key to return to the MAIN MENU."}}) {
    EXPECT_TRUE(has_text(cells, t.row, t.col, t.text, 7));
    EXPECT_TRUE(has_text(cells, t.row, 1, blanks(10), 7));
  }
  for (int r : {1, 2, 3, 9, 10, 13, 22}) EXPECT_TRUE(has_text(cells, r, 1, blanks(78), 7)) << r;
}

TEST(Images, MainMenuHalvesMakeOneMenu) {
  EXPECT_TRUE(covers(painted(MENULEFT(), true), 0, 0, 13, 39));
  EXPECT_TRUE(covers(painted(MENURGHT(), true, 0, 39), 0, 39, 13, 41));

  ScreenCells cells = sentinel_screen();
  paint_image(MENULEFT(), true, 0, cells);
  paint_image(MENURGHT(), true, 39 * 2, cells);
  EXPECT_TRUE(has_text(cells, 0, 0, shade(33), 7));
  EXPECT_TRUE(has_text(cells, 0, 33, " MAIN MENU ", 0x0F));
  EXPECT_TRUE(has_text(cells, 0, 44, shade(36), 7));
  EXPECT_TRUE(has_text(cells, 12, 0, shade(80), 7));
  const std::string line(46, '\xCD');
  EXPECT_TRUE(has_text(cells, 1, 15, "\xC9" + line + "\xBB", 7));
  EXPECT_TRUE(has_text(cells, 11, 15, "\xC8" + line + "\xBC", 7));
  for (int r = 1; r <= 11; ++r) {
    EXPECT_TRUE(has_text(cells, r, 0, shade(1) + blanks(14), 7)) << r;
    EXPECT_TRUE(has_text(cells, r, 63, blanks(16) + shade(1), 7)) << r;
    if (r >= 2 && r <= 10) {
      EXPECT_TRUE(has_text(cells, r, 15, "\xBA", 7));
      EXPECT_TRUE(has_text(cells, r, 62, "\xBA", 7));
    }
  }
  EXPECT_TRUE(has_text(cells, 2, 18, "Please make a selection:", 0x0F));
  const TextCase options[] = {
      {4, 18, "1 = CREATE LIBRARY"},
      {5, 18, "2 = DISPLAY PUBLIC/EXTERNAL CROSS REFERENCE"},
      {6, 18, "3 = ENTER/EDIT DEFAULTS"},
      {7, 18, "4 = CREATE A LIBRARY FOR AN OBJECT FILE"},
      {8, 18, "5 = CREATE CROSS REFERENCE DATABASE"},
      {10, 18, "6 = EXIT"},
  };
  for (const auto& o : options) {
    EXPECT_TRUE(has_text(cells, o.row, 18, o.text.substr(0, 1), 0x0F));
    EXPECT_TRUE(has_text(cells, o.row, 19, o.text.substr(1), 7));
    int end = 18 + static_cast<int>(o.text.size());
    EXPECT_TRUE(has_text(cells, o.row, end, blanks(62 - end), 7)) << o.row;
  }
  for (int r : {3, 9}) EXPECT_TRUE(has_text(cells, r, 16, blanks(46), 7));
}

TEST(Images, DescriptionBox) {
  ScreenCells cells = painted(DESCBOX(), true, 12, 0);
  EXPECT_TRUE(covers(cells, 12, 0, 12, 40));
  EXPECT_TRUE(has_text(cells, 12, 0, shade(40), 7));
  EXPECT_TRUE(has_text(cells, 23, 0, shade(40), 7));
  for (const TextCase& t : std::vector<TextCase>{
           {1, 2, "TALMOREX 3.0 -"},
           {2, 2, "A complete library management system"},
           {3, 2, "for:"},
           {4, 8, "\xEC Object files"},
           {5, 8, "\xEC Libraries"},
           {6, 8, "\xEC Quick Libraries"},
           {7, 1, blanks(38)},
           {8, 2, "in use with BASCOM 6.0 & QUICKBASIC"},
           {9, 2, "4.0"},
           {10, 2, "BASCOM & QUICKBASIC by MicroSoft (R)"}}) {
    EXPECT_TRUE(has_text(cells, 12 + t.row, t.col, t.text, 7)) << t.row;
    EXPECT_TRUE(has_text(cells, 12 + t.row, 0, shade(1), 7));
    EXPECT_TRUE(has_text(cells, 12 + t.row, 39, shade(1), 7));
  }
  EXPECT_TRUE(has_text(cells, 16, 1, blanks(7), 7));
}

TEST(Images, PublisherBoxHoldsThePanel) {
  ScreenCells panel = painted(PUBPANEL(), true, 1, 1);
  EXPECT_TRUE(covers(panel, 1, 1, 10, 38));
  EXPECT_TRUE(has_text(panel, 1, 1, std::string(38, '\xCD'), 7));
  EXPECT_TRUE(has_text(panel, 10, 1, std::string(38, '\xCD'), 7));

  ScreenCells box = painted(PUBBOX(), true, 12, 39);
  EXPECT_TRUE(covers(box, 12, 39, 12, 41));
  EXPECT_TRUE(has_text(box, 12, 39, shade(41), 7));
  EXPECT_TRUE(has_text(box, 23, 39, shade(41), 7));
  for (int r = 13; r <= 22; ++r) {
    EXPECT_TRUE(has_text(box, r, 39, shade(1) + " ", 7)) << r;
    EXPECT_TRUE(has_text(box, r, 79, shade(1), 7)) << r;
    for (int c = 0; c < 38; ++c) {
      // Panel row r - 12 of the box, column c: the panel shown at (1, 1).
      EXPECT_EQ(at(box, r, 41 + c), at(panel, r - 12, 1 + c)) << r << "," << c;
    }
  }
}

TEST(Images, BannerFillsTheLine) { EXPECT_EQ(banner_line().size(), 80u); }

}  // namespace
}  // namespace tx
