// The key select box over an index built by the index modules: geometry,
// fills from the first and the last key and from a search, the keys of its
// loop, the screen put back, the empty index and the internal error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "ui/ui.h"
#include "xrefview/xrefview.h"

namespace tx {
namespace {

using test::attr_at;
using test::byte_at;
using test::char_at;
using test::screen_row;
using test::ScriptedHost;

constexpr int kHandle = 1;
constexpr int kK = 8;  // key length of the test index

// The box of these tests: top 3, left 5, key width 8, so W = 36 (the help
// line) and the box covers columns 5 to 42.
KeySelectParams params(int rows, int function_keys = 0) {
  KeySelectParams rec;
  rec.top = 3;
  rec.left = 5;
  rec.rows = rows;
  rec.function_keys = function_keys;
  rec.search_line1 = "  Search for:";
  rec.search_line2 = "Nearest key shown";
  rec.key_width = kK;
  rec.result = 99;
  rec.frame_style = 1;
  rec.text_fg = 7, rec.text_bg = 0;
  rec.highlight_fg = 0, rec.highlight_bg = 7;
  rec.frame_fg = 7, rec.frame_bg = 0;
  return rec;
}

std::string padded(const std::string& key) {
  std::string s = key;
  s.resize(kK, ' ');
  return s;
}

// Something in every cell, to see what the box covers and puts back.
class KeySelect : public ::testing::Test {
 protected:
  void SetUp() override {
    KEYFCRET(kHandle, "KX", kK);
    KEYFOPEN(kHandle, "KX", table);
    test::fill_screen(0x1E);
  }
  // Inserted in this order with data 1, 2, 3...
  void insert(const std::vector<std::string>& keys) {
    int next = 1;
    for (const auto& k : keys) ASSERT_EQ(KEYFINST(kHandle, table, k, next++), keyins::kInserted);
  }
  void run(const std::vector<std::string>& keys) {
    host.con().add_keys(keys);
    KeySelectBox(rec, kHandle, key, data, table, position);
  }
  // The text of list row i (1..rows) on the screen at key request n, trimmed.
  std::string row_text(std::size_t n, int i) {
    std::string s = screen_row(host.con().snapshot(n), rec.top + i).substr(rec.left, 36);
    TRIMSTRG(s);
    return s;
  }
  std::vector<std::string> rows_at(std::size_t n) {
    std::vector<std::string> out;
    for (int i = 1; i <= rec.rows; ++i) out.push_back(row_text(n, i));
    return out;
  }
  // The highlighted list row at key request n (0 when none).
  int highlighted(std::size_t n) {
    int found = 0;
    for (int i = 1; i <= rec.rows; ++i) {
      if (attr_at(host.con().snapshot(n), rec.top + i, rec.left + 1) == 0x70) found = found ? -1 : i;
    }
    return found;
  }

  ScriptedHost host;
  IndexTable table{};
  KeySelectParams rec = params(12);
  std::string key = "previous";
  int data = -5;
  int position = -5;
};

std::vector<std::string> with_blanks(std::vector<std::string> rows, std::size_t total) {
  rows.resize(total, "");
  return rows;
}

TEST_F(KeySelect, FrameRowsSeparatorAndHelpLine) {
  insert({"delta", "alpha", "echo", "bravo", "charlie"});
  rec = params(12, 2);
  rec.function_lines[0] = "F1 = one";
  rec.function_lines[1] = "   F2 = two   ";
  // Inactive lines count too; the field holds 40 characters: W = 40.
  rec.function_lines[5] = "F6 = inactive, and wider than the help line";
  rec.frame_fg = 3, rec.frame_bg = 1;   // 0x13
  rec.text_fg = 6, rec.text_bg = 0;     // 0x06
  rec.highlight_fg = 2, rec.highlight_bg = 4;  // 0x42
  run({"Esc"});
  const ScreenCells& s = host.con().snapshot(0);
  // Height 12 + 2 + 4 = 18: rows 3 to 20; width 42: columns 5 to 46.
  EXPECT_EQ(byte_at(s, 3, 5), 0xDA);
  EXPECT_EQ(byte_at(s, 3, 46), 0xBF);
  EXPECT_EQ(byte_at(s, 20, 5), 0xC0);
  EXPECT_EQ(byte_at(s, 20, 46), 0xD9);
  EXPECT_EQ(char_at(s, 3, 47), 'c');
  EXPECT_EQ(char_at(s, 21, 5), 'u');
  EXPECT_EQ(attr_at(s, 3, 5), 0x13);
  // Keys in key order, the first highlighted, the rest in the frame colours.
  EXPECT_EQ(screen_row(s, 4).substr(5, 40), padded("alpha") + std::string(32, ' '));
  EXPECT_EQ(attr_at(s, 4, 6), 0x42);
  EXPECT_EQ(attr_at(s, 4, 45), 0x42);
  EXPECT_EQ(screen_row(s, 8).substr(5, 8), padded("echo"));
  EXPECT_EQ(attr_at(s, 5, 6), 0x13);
  EXPECT_EQ(screen_row(s, 9).substr(5, 40), std::string(40, ' '));  // an empty row
  EXPECT_EQ(attr_at(s, 9, 6), 0x13);
  EXPECT_EQ(screen_row(s, 16).substr(5, 40), std::string(40, '\xC4'));
  EXPECT_EQ(attr_at(s, 16, 6), 0x13);
  EXPECT_EQ(screen_row(s, 17).substr(5, 40), "ESC = Exit  ENTER = Select  ? = Find    ");
  EXPECT_EQ(attr_at(s, 17, 6), 0x13);
  // The two active function key lines, trimmed, in the text colours.
  EXPECT_EQ(screen_row(s, 18).substr(5, 10), "F1 = one  ");
  EXPECT_EQ(screen_row(s, 19).substr(5, 10), "F2 = two  ");
  EXPECT_EQ(attr_at(s, 18, 6), 0x06);
}

TEST_F(KeySelect, CrossReferenceGeometry) {
  insert({"alpha"});
  rec = params(12);
  rec.top = 2, rec.left = 8, rec.key_width = 64;
  run({"Esc"});
  const ScreenCells& s = host.con().snapshot(0);
  // Rows 2 to 17, columns 8 to 73: keys on 3..14, separator 15, help 16.
  EXPECT_EQ(byte_at(s, 2, 8), 0xDA);
  EXPECT_EQ(byte_at(s, 17, 73), 0xD9);
  EXPECT_EQ(char_at(s, 2, 74), 'b');
  EXPECT_EQ(char_at(s, 18, 8), 'r');
  EXPECT_EQ(screen_row(s, 3).substr(8, 64), padded("alpha") + std::string(56, ' '));
  EXPECT_EQ(byte_at(s, 15, 9), 0xC4);
  EXPECT_EQ(screen_row(s, 16).substr(8, 36), "ESC = Exit  ENTER = Select  ? = Find");
}

// 12 rows and 5 keys: Home shows them in rows 1 to 5 over blank rows, Down
// stops at row 5, End shows the same list with row 5 highlighted.
TEST_F(KeySelect, FewerKeysThanRows) {
  insert({"delta", "alpha", "echo", "bravo", "charlie"});
  run({"End", "Home", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Enter"});
  const auto five = with_blanks({"alpha", "bravo", "charlie", "delta", "echo"}, 12);
  EXPECT_EQ(rows_at(0), five);
  EXPECT_EQ(highlighted(0), 1);
  EXPECT_EQ(rows_at(1), five);  // after End
  EXPECT_EQ(highlighted(1), 5);
  EXPECT_EQ(highlighted(2), 1);  // after Home
  EXPECT_EQ(highlighted(6), 5);
  EXPECT_EQ(highlighted(9), 5);  // Down on row 5 went no further
  EXPECT_EQ(rows_at(9), five);
  EXPECT_EQ(rec.result, 12);
  EXPECT_EQ(key, padded("echo"));
  EXPECT_EQ(data, 3);
  EXPECT_GT(position, 0);
}

// A box smaller than the index scrolls at its ends and stops at the ends of
// the index.
TEST_F(KeySelect, ScrollsAtTheEndsAndStopsAtTheEndsOfTheIndex) {
  insert({"delta", "alpha", "echo", "bravo", "charlie"});
  rec = params(3);
  run({"Down", "Down", "Down", "Down", "Down", "Up", "Up", "Up", "Up", "Up", "Up", "End", "Down",
       "Home", "Up", "Enter"});
  EXPECT_EQ(rows_at(0), (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  EXPECT_EQ(highlighted(2), 3);
  EXPECT_EQ(rows_at(3), (std::vector<std::string>{"bravo", "charlie", "delta"}));
  EXPECT_EQ(highlighted(3), 3);
  EXPECT_EQ(rows_at(4), (std::vector<std::string>{"charlie", "delta", "echo"}));
  EXPECT_EQ(rows_at(5), rows_at(4));  // Down at the last key: nothing
  EXPECT_EQ(highlighted(5), 3);
  EXPECT_EQ(highlighted(7), 1);
  EXPECT_EQ(rows_at(8), (std::vector<std::string>{"bravo", "charlie", "delta"}));
  EXPECT_EQ(rows_at(9), (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  EXPECT_EQ(rows_at(10), rows_at(9));  // Up at the first key: nothing
  EXPECT_EQ(highlighted(10), 1);
  // End fills from the last key with it on the last row.
  EXPECT_EQ(rows_at(12), (std::vector<std::string>{"charlie", "delta", "echo"}));
  EXPECT_EQ(highlighted(12), 3);
  EXPECT_EQ(rows_at(13), rows_at(12));
  EXPECT_EQ(rows_at(15), (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  EXPECT_EQ(rec.result, 12);
  EXPECT_EQ(key, padded("alpha"));
  EXPECT_EQ(data, 2);
}

// Two entries of one key (and one data number) are two rows: the walk goes
// by position.
TEST_F(KeySelect, EqualKeysAreSeparateRows) {
  insert({"bravo", "alpha", "bravo"});
  rec = params(2);
  run({"Down", "Down", "Enter"});
  EXPECT_EQ(rows_at(2), (std::vector<std::string>{"bravo", "bravo"}));
  EXPECT_EQ(key, padded("bravo"));
  EXPECT_EQ(data, 3);
  EXPECT_EQ(position, 3);
}

// The tree: m at the root, c left of it, x right, e right of c. A search
// ends on the last record of its path.
class KeySearch : public KeySelect {
 protected:
  void SetUp() override {
    KeySelect::SetUp();
    insert({"m", "c", "x", "e", "p"});
  }
};

TEST_F(KeySearch, TextThatIsNotAKeyStartsAtTheNearestOnThePath) {
  // "f": m, left to c, right to e, right is empty: e, below the text.
  run({"?", "f", "Enter", "Enter"});
  EXPECT_EQ(rows_at(3), with_blanks({"e", "m", "p", "x"}, 12));
  EXPECT_EQ(highlighted(3), 1);
  EXPECT_EQ(rec.result, 12);
  EXPECT_EQ(key, padded("e"));
  EXPECT_EQ(data, 4);  // positive, although the search did not find "f"
  EXPECT_EQ(position, 4);
}

TEST_F(KeySearch, NearestAboveTheText) {
  // "d": m, c, e, whose left is empty: e, above the text.
  run({"?", "d", "Esc", "Down", "Enter"});
  EXPECT_EQ(rows_at(3), with_blanks({"e", "m", "p", "x"}, 12));
  EXPECT_EQ(key, padded("m"));
  EXPECT_EQ(data, 1);
}

TEST_F(KeySearch, BlanksStartAtTheSmallestKey) {
  run({"End", "?", "Enter", "Enter"});
  EXPECT_EQ(rows_at(3), with_blanks({"c", "e", "m", "p", "x"}, 12));
  EXPECT_EQ(key, padded("c"));
  EXPECT_EQ(data, 2);
}

TEST_F(KeySearch, TheGreatestKeyShowsOnceOverBlankRows) {
  run({"?", "x", "Enter", "Down", "Enter"});
  EXPECT_EQ(rows_at(3), with_blanks({"x"}, 12));
  EXPECT_EQ(highlighted(4), 1);
  EXPECT_EQ(key, padded("x"));
  EXPECT_EQ(data, 3);
}

TEST_F(KeySearch, TheDialogIsCentredInTheRecordsColoursAndKeepsTheLastText) {
  rec.frame_fg = 3, rec.frame_bg = 1;
  rec.text_fg = 6, rec.text_bg = 0;
  run({"?", "p", "Enter", "?", "Enter", "Enter"});
  // Height 7 from row ROUNDEVEN(9) = 9; w = 17, the box from column 30.
  const ScreenCells& s = host.con().snapshot(1);  // the first key in the field
  EXPECT_EQ(screen_row(s, 10).substr(31, 11), "Search for:");
  EXPECT_EQ(attr_at(s, 10, 32), 0x06);
  EXPECT_EQ(screen_row(s, 14).substr(31, 17), "Nearest key shown");
  EXPECT_EQ(byte_at(s, 9, 30), 0xDC);
  EXPECT_EQ(attr_at(s, 9, 30), 0x13);
  // The field at row 12, column ROUNDEVEN(36) = 36, in the frame colours.
  EXPECT_EQ(screen_row(s, 12).substr(35, 8), std::string(8, ' '));
  EXPECT_EQ(attr_at(s, 12, 36), 0x13);
  // The second search opens with the text entered the first time.
  EXPECT_EQ(screen_row(host.con().snapshot(4), 12).substr(35, 8), padded("p"));
  EXPECT_EQ(key, padded("p"));
  EXPECT_EQ(data, 5);
}

TEST_F(KeySelect, EscGivesAnEmptyCursorAndPutsTheScreenBack) {
  insert({"delta", "alpha", "echo"});
  const ScreenCells before = host.con().cells;
  const CursorState cursor_before = host.con().cursor;
  run({"Down", "?", "e", "Enter", "End", "Esc"});
  EXPECT_NE(host.con().snapshot(0), before);
  EXPECT_EQ(host.con().cells, before);
  EXPECT_EQ(host.con().cursor.visible, cursor_before.visible);
  EXPECT_EQ(rec.result, 11);
  EXPECT_EQ(key, "");
  EXPECT_EQ(data, 0);
  EXPECT_EQ(position, 0);
}

TEST_F(KeySelect, FunctionKeysUpToTheCount) {
  insert({"delta", "alpha", "echo"});
  rec = params(12, 2);
  const ScreenCells before = host.con().cells;
  run({"Down", "F3", "F10", "PgDn", "PgUp", "x", "F2"});
  EXPECT_EQ(host.con().keys_read(), 7u);  // F3, F10 and the others did not end it
  EXPECT_EQ(rec.result, 2);
  EXPECT_EQ(key, padded("delta"));
  EXPECT_EQ(data, 1);
  EXPECT_EQ(host.con().cells, before);
}

TEST_F(KeySelect, EmptyIndexDrawsNothing) {
  const ScreenCells before = host.con().cells;
  run({});
  EXPECT_EQ(rec.result, -1);
  EXPECT_EQ(key, "previous");
  EXPECT_EQ(data, -5);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(host.con().cells, before);
  EXPECT_EQ(host.con().keys_read(), 0u);
}

struct FitCase {
  const char* name;
  int top, left, rows, function_keys, key_width;
  bool fits;
};

class KeySelectFit : public KeySelect, public ::testing::WithParamInterface<FitCase> {};

// Bottom border at top + rows + keys + 3, right border at left + W + 1.
TEST_P(KeySelectFit, BoxOffTheScreenDrawsNothing) {
  const FitCase& c = GetParam();
  insert({"alpha"});
  rec = params(c.rows, c.function_keys);
  rec.top = c.top, rec.left = c.left, rec.key_width = c.key_width;
  const ScreenCells before = host.con().cells;
  if (c.fits) {
    run({"Enter"});
    EXPECT_EQ(rec.result, 12);
    EXPECT_EQ(data, 1);
  } else {
    run({});
    EXPECT_EQ(rec.result, 99);
    EXPECT_EQ(key, "previous");
    EXPECT_EQ(data, -5);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(host.con().keys_read(), 0u);
  }
  EXPECT_EQ(host.con().cells, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeySelectFit,
    ::testing::Values(FitCase{"BottomOnRow25", 1, 1, 21, 0, 8, true},
                      FitCase{"BottomOnRow26", 2, 1, 21, 0, 8, false},
                      FitCase{"FunctionKeysCount", 1, 1, 11, 10, 8, true},
                      FitCase{"FunctionKeysPushItDown", 2, 1, 11, 10, 8, false},
                      FitCase{"RightOnColumn80", 1, 43, 5, 0, 8, true},
                      FitCase{"RightOnColumn81", 1, 44, 5, 0, 8, false},
                      FitCase{"WideKeys", 1, 1, 5, 0, 78, true},
                      FitCase{"TooWideKeys", 1, 1, 5, 0, 79, false},
                      FitCase{"NoRows", 1, 1, 0, 0, 8, false},
                      FitCase{"ElevenFunctionKeys", 1, 1, 5, 11, 8, false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// First, last and find never give position 0 on an open index; on an index
// that is not open they do, and the box stops the program.
TEST_F(KeySelect, CorruptIndexEndsTheProgramWithTheInternalError) {
  insert({"alpha"});
  close_file(kHandle);  // the node file gone from under the open index
  table[kHandle].open = false;
  LOCATE(7, 1);
  try {
    run({"Enter"});
    FAIL() << "the box returned";
  } catch (const EndSignal& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_EQ(screen_row(host.con().cells, 7).substr(0, 42), "Error:Internal, KeySelectBox Index Corrupt");
  // The box's frame stays: the screen is not put back.
  EXPECT_EQ(static_cast<std::uint8_t>(char_at(host.con().cells, 3, 5)), 0xDA);
}

}  // namespace
}  // namespace tx
