// The text entry field and TMTEXTIN, through the scripted console and
// through the plain editing function.
#include <gtest/gtest.h>

#include "support/support.h"
#include "ui/ui.h"

namespace tx {
namespace {

using test::attr_at;
using test::screen_row;
using test::ScriptedHost;

constexpr int kRow = 5;
constexpr int kCol = 10;

// A field of `length` cells at (5, 10), black on grey, Enter and Esc enabled.
struct Field {
  ScriptedHost host;
  std::string text;
  int exit_code = -1;
  std::string run(const std::string& initial, int length, const std::vector<std::string>& keys,
                  int case_mode = 0) {
    host.con().add_keys(keys);
    text = initial;
    TXTINPUT(0, 0, 0, 0, 1, 0, 1, length, text, kCol, kRow, 0, 7, case_mode, exit_code);
    return text;
  }
  std::string cells(std::size_t shot, int length) {
    return screen_row(host.con().snapshot(shot), kRow).substr(kCol - 1, static_cast<std::size_t>(length));
  }
  // The cursor's position in the field when key i was asked for.
  int position(std::size_t i) { return host.con().cursors.at(i).col - kCol + 1; }
};

TEST(TextInput, LongTextIsCut) {
  Field f;
  EXPECT_EQ(f.run("ABCDEFGH", 5, {"Enter"}), "ABCDE");
  EXPECT_EQ(f.exit_code, 5);
  EXPECT_EQ(f.cells(0, 6), "ABCDE ");  // nothing beyond the field
  EXPECT_EQ(attr_at(f.host.con().snapshot(0), kRow, kCol), 0x70);
  EXPECT_EQ(attr_at(f.host.con().snapshot(0), kRow, kCol + 5), 7);
}

TEST(TextInput, EndGoesAfterTheText) {
  Field f;
  EXPECT_EQ(f.run("AB", 5, {"End", "Enter"}), "AB   ");
  const auto& cur = f.host.con().cursors;
  ASSERT_EQ(cur.size(), 2u);
  EXPECT_EQ(f.position(0), 1);
  EXPECT_EQ(cur[0].row, kRow);
  EXPECT_TRUE(cur[0].visible);
  EXPECT_EQ(cur[0].shape, CursorShape::Line);  // overwrite mode at the start
  EXPECT_EQ(f.position(1), 3);
  EXPECT_FALSE(f.host.con().cursor.visible);  // hidden on return
}

TEST(TextInput, InsertShiftsAndDropsTheLastCharacter) {
  Field f;
  EXPECT_EQ(f.run("ABCDE", 5, {"Right", "Ins", "X", "Enter"}), "AXBCD");
  const auto& cur = f.host.con().cursors;
  EXPECT_EQ(cur[1].shape, CursorShape::Line);
  EXPECT_EQ(cur[2].shape, CursorShape::Block);  // the shape follows on the next turn
  EXPECT_EQ(f.position(3), 3);
  EXPECT_EQ(f.cells(3, 5), "AXBCD");
}

TEST(TextInput, BackspaceAndDel) {
  struct Case {
    std::vector<std::string> keys;
    std::string result;
    int position;  // before the final Enter
  } cases[] = {
      {{"Backspace", "Enter"}, "ABCDE", 1},
      {{"Right", "Right", "Backspace", "Enter"}, "A CDE", 2},
      {{"Right", "Del", "Enter"}, "ACDE ", 2},
  };
  for (const auto& c : cases) {
    Field f;
    EXPECT_EQ(f.run("ABCDE", 5, c.keys), c.result);
    EXPECT_EQ(f.position(c.keys.size() - 1), c.position) << c.result;
  }
}

TEST(TextInput, AltCCentres) {
  Field f;
  EXPECT_EQ(f.run("AB", 5, {"Alt-C", "Enter"}), "  AB ");  // ROUNDEVEN(1.5) = 2
  EXPECT_EQ(f.position(1), 4);
}

TEST(TextInput, EndingKeyLeavesTheFieldAsBefore) {
  // The field is drawn at the top of each turn only: the screen shows the
  // last text drawn, the one before the ending key.
  Field f;
  EXPECT_EQ(f.run("abc", 3, {"x", "Esc"}), "xbc");
  EXPECT_EQ(f.exit_code, 7);
  EXPECT_EQ(screen_row(f.host.con().cells, kRow).substr(kCol - 1, 3), "xbc");
  EXPECT_FALSE(f.host.con().cursor.visible);
}

TEST(TextInput, EachEndingKeyOnlyWhenEnabled) {
  const char* names[] = {"Up", "PgUp", "Down", "PgDn", "Enter", "Tab", "Esc"};
  for (int code = 1; code <= 7; ++code) {
    ScriptedHost h;
    int flags[8] = {};
    flags[code] = 1;
    // Every other ending key first: all ignored.
    for (int other = 1; other <= 7; ++other) {
      if (other != code) h.con().add_keys({names[other - 1]});
    }
    h.con().add_keys({names[code - 1]});
    std::string text = "AB";
    int exit_code = -1;
    TXTINPUT(flags[1], flags[2], flags[3], flags[4], flags[5], flags[6], flags[7], 4, text, 1, 1, 7,
             0, 0, exit_code);
    EXPECT_EQ(exit_code, code);
    EXPECT_EQ(h.con().keys_read(), 7u) << names[code - 1];
    EXPECT_EQ(text, "AB  ");
  }
  // A flag of 2 does not enable its key.
  ScriptedHost h({"Tab", "Enter"});
  std::string text;
  int exit_code = -1;
  TXTINPUT(0, 0, 0, 0, 1, 2, 0, 3, text, 1, 1, 7, 0, 0, exit_code);
  EXPECT_EQ(exit_code, 5);
  EXPECT_EQ(h.con().keys_read(), 2u);
}

TEST(TextInput, CaseModes) {
  struct Case {
    int mode;
    std::string result;
  } cases[] = {{1, "AZ1 "}, {2, "az1 "}, {0, "aZ1 "}, {3, "aZ1 "}};
  for (const auto& c : cases) {
    Field f;
    // A code page 437 byte above 127 is not a typed character.
    EXPECT_EQ(f.run("    ", 4, {"a", "Z", "1", "\xE4", "Enter"}, c.mode), c.result) << c.mode;
  }
}

TEST(TextInput, EditingTable) {
  const std::string F1 = key::ext(59);
  struct Case {
    const char* name;
    std::string text;
    int position;
    bool insert;
    std::string key;
    std::string want_text;
    int want_position;
  } cases[] = {
      {"overwrite at last", "ABCDE", 5, false, "x", "ABCDx", 5},
      {"insert at last replaces", "ABCDE", 5, true, "X", "ABCDX", 5},
      {"Del at last", "ABCDE", 5, false, key::ext(83), "ABCD ", 5},
      {"Left at 1", "ABCDE", 1, false, key::ext(75), "ABCDE", 1},
      {"Right at last", "ABCDE", 5, false, key::ext(77), "ABCDE", 5},
      {"Home", "ABCDE", 4, false, key::ext(71), "ABCDE", 1},
      {"End all blank", "     ", 3, false, key::ext(79), "     ", 1},
      {"End full", "ABCDE", 1, false, key::ext(79), "ABCDE", 5},
      {"End inner blank", "A B  ", 1, false, key::ext(79), "A B  ", 4},
      {"Alt-D", " AB  ", 4, false, key::ext(32), "     ", 1},
      {"Alt-L", "  AB ", 1, false, key::ext(38), "AB   ", 2},
      {"Alt-L empty", "     ", 4, false, key::ext(38), "     ", 1},
      {"Alt-R", " AB  ", 1, false, key::ext(19), "   AB", 5},
      {"Alt-C half to even", "ABCD ", 1, false, key::ext(46), "ABCD ", 4},
      {"Alt-C one letter", "A    ", 1, false, key::ext(46), "  A  ", 3},
      {"code 127", "ABC  ", 3, false, "\x7f", "A C  ", 2},
      {"F1 ignored", "ABCDE", 2, false, F1, "ABCDE", 2},
      {"control character ignored", "ABCDE", 2, false, "\x01", "ABCDE", 2},
      {"position forced into the field", "ABCDE", 9, false, "x", "ABCDx", 5},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    int position = c.position;
    bool insert = c.insert;
    EXPECT_EQ(edit_field_key(c.key, text, 5, position, insert, 0), 0) << c.name;
    EXPECT_EQ(text, c.want_text) << c.name;
    EXPECT_EQ(position, c.want_position) << c.name;
    EXPECT_EQ(insert, c.insert) << c.name;
  }
  std::string text = "AB";
  int position = 1;
  bool insert = false;
  EXPECT_EQ(edit_field_key(key::ext(82), text, 5, position, insert, 0), 0);
  EXPECT_TRUE(insert);
  EXPECT_EQ(text, "AB   ");
}

TEST(TextInput, FieldWithoutCells) {
  Field f;
  EXPECT_EQ(f.run("ABC", 0, {"x", "Del", "Backspace", "Alt-R", "Enter"}), "");
  EXPECT_EQ(f.exit_code, 5);
}

TEST(TmTextIn, UpperCaseAndOnlyEnterEnds) {
  ScriptedHost h({"ab", "Tab", "Up", "Down", "PgUp", "c", "Enter"});
  EXPECT_EQ(TMTEXTIN("", 4, 3, 20), "ABC ");
  EXPECT_EQ(h.con().keys_read(), 8u);
  const auto& shot = h.con().snapshot(7);
  EXPECT_EQ(screen_row(shot, 3).substr(19, 4), "ABC ");
  EXPECT_EQ(attr_at(shot, 3, 20), 0x70);
}

TEST(TmTextIn, EscClearsTheScreenAndRestarts) {
  ScriptedHost h({"x", "Esc"});
  VIDTEXT("keep?", 10, 1, 0x1F);
  EXPECT_THROW(TMTEXTIN("abc", 5, 3, 20), RestartSignal);
  EXPECT_EQ(screen_row(h.con().cells, 10), std::string(80, ' '));
  EXPECT_EQ(screen_row(h.con().cells, 3), std::string(80, ' '));
  EXPECT_EQ(attr_at(h.con().cells, 10, 1), 7);
}

}  // namespace
}  // namespace tx
