// The whole program through the scripted console: start-up checks and their
// messages, the main menu and its keys, choice 5's confirmation, the restart
// and the farewell screen; and the counts of the pointer file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/scriptcon.h"
#include "shell/shell.h"
#include "support/support.h"

namespace tx {
namespace {

using test::attr_at;
using test::byte_at;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;

const std::vector<std::string> kBuildMessage = {
    "The cross reference database file was not found",
    "in your directory. You will be taken immediately",
    "to complete this task.",
    "You may change these at anytime by choosing the",
    "CROSS REFERENCE DATABASE option from the MAIN MENU",
    "Press any key to continue to the default screen"};

const std::vector<std::string> kDefaultsMessage = {
    "The default file was not found in your directory",
    "You will be taken immediately to complete this",
    "information.",
    "You may change these at anytime by choosing the",
    "UPDATE DEFAULTS option from the MAIN MENU",
    "Press any key to continue to the default screen"};

bool shows_all(const ScreenCells& cells, const std::vector<std::string>& lines) {
  return std::all_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return screen_contains(cells, line); });
}

// The finished main menu: both halves and both boxes in place, the banner.
ScreenCells menu_screen() {
  ScreenCells cells;
  cells.fill(Cell{});
  paint_image(MENULEFT(), true, 0, cells);
  paint_image(MENURGHT(), true, 39 * 2, cells);
  paint_image(DESCBOX(), true, 12 * 160, cells);
  paint_image(PUBBOX(), true, 12 * 160 + 39 * 2, cells);
  for (int c = 0; c < 80; ++c) {
    cells[24 * 80 + c] = Cell{static_cast<std::uint8_t>(banner_line()[static_cast<std::size_t>(c)]), 15};
  }
  return cells;
}

std::vector<std::string> drive_listing(ScriptedHost& h) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(h.drive().path())) {
    names.push_back(entry.path().filename().string() + ":" + std::to_string(entry.file_size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Program : public ::testing::Test {
 protected:
  void write_database() { host.drive().write("TALMOREX.IDX", std::string(16, '\0')); }
  void write_defaults() { host.drive().write("TALMOREX.DEF", std::string(675, ' ')); }
  void to_menu() {
    write_database();
    write_defaults();
  }
  ScriptedHost host;
};

// ---- Start-up ------------------------------------------------------------------

TEST_F(Program, WithItsFilesStartsAtTheMenu) {
  to_menu();
  EXPECT_EQ(run_program(host, {"6"}), 0);
  EXPECT_EQ(host.con().snapshot(0), menu_screen());
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(Program, MissingIndexShowsTheBuildMessage) {
  write_defaults();
  EXPECT_EQ(run_program(host, {}), std::nullopt);
  const auto& shot = host.con().snapshot(0);
  EXPECT_EQ(screen_row(shot, 1).substr(29, 19), " BUILD X-REFERENCE ");
  EXPECT_TRUE(shows_all(shot, kBuildMessage));
  EXPECT_FALSE(screen_contains(shot, "Press F1 for help"));
  EXPECT_EQ(screen_row(shot, 25), banner_line());
  EXPECT_EQ(host.con().bells, 1);
}

TEST_F(Program, MissingDefaultsShowsTheDefaultsMessage) {
  write_database();
  EXPECT_EQ(run_program(host, {}), std::nullopt);
  const auto& shot = host.con().snapshot(0);
  EXPECT_EQ(screen_row(shot, 1).substr(34, 10), " DEFAULTS ");
  EXPECT_TRUE(shows_all(shot, kDefaultsMessage));
  EXPECT_FALSE(screen_contains(shot, "Press F1 for help"));
  EXPECT_EQ(host.con().bells, 1);
}

// The builder asks for its directories (F10 tags the root, Esc ends the list:
// an empty database) before the defaults message comes.
TEST_F(Program, WithNeitherFileTheBuildComesBeforeTheDefaults) {
  EXPECT_EQ(run_program(host, {"x", "F10", "Esc"}), std::nullopt);
  ASSERT_EQ(host.con().snapshots.size(), 4u);
  EXPECT_TRUE(shows_all(host.con().snapshot(0), kBuildMessage));
  EXPECT_FALSE(screen_contains(host.con().snapshot(0), kDefaultsMessage[0]));
  EXPECT_TRUE(screen_contains(host.con().snapshot(1), "SELECT DIRECTORIES"));
  EXPECT_FALSE(screen_contains(host.con().snapshot(2), kDefaultsMessage[0]));
  EXPECT_TRUE(shows_all(host.con().snapshot(3), kDefaultsMessage));
  EXPECT_EQ(host.con().bells, 2);
}

// A first start on a drive without the tools: Esc in the defaults editor that
// start-up runs goes on to the main menu, wherever in the editor it comes, and
// writes nothing.
TEST(StartUpDefaults, EscInTheEditorGoesOnToTheMenu) {
  const std::vector<std::string> six_fields = {"Enter", "Enter", "Enter", "Enter", "Enter", "Enter"};
  auto after_fields = [&](std::vector<std::string> rest) {
    std::vector<std::string> keys = {"x"};
    keys.insert(keys.end(), six_fields.begin(), six_fields.end());
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
  };
  struct Case {
    const char* where;
    bool tools;
    std::vector<std::string> keys;  // from the start-up message to the Esc
  } cases[] = {
      {"compiler field", false, {"x", "Esc"}},
      {"after a tool was not found", false, {"x", "Enter", "x", "Esc"}},
      {"drive list", true, after_fields({"Esc"})},
      {"directory list", true, after_fields({"Enter", "Esc"})},
      {"map question", true, after_fields({"Enter", "Enter", "Alt-D", "Enter", "Esc"})},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    h.drive().write("TALMOREX.IDX", std::string(16, '\0'));
    h.drive().write("APP.OBJ", "x");
    if (c.tools) {
      for (const char* tool : {"BC.EXE", "LIB.EXE", "LINK.EXE"}) h.drive().write(std::string("BIN/") + tool, "MZ");
    }
    std::vector<std::string> keys = c.keys;
    keys.push_back("6");
    EXPECT_EQ(run_program(h, keys), 0) << c.where;
    ASSERT_EQ(h.con().keys_read(), keys.size()) << c.where;
    EXPECT_EQ(h.con().snapshot(keys.size() - 1), menu_screen()) << c.where;
    EXPECT_FALSE(h.drive().exists("TALMOREX.DEF")) << c.where;
  }
}

// Nothing was written, so the next start asks again; the editor of choice 3
// still restarts on Esc, into the start-up's question.
TEST(StartUpDefaults, TheNextStartAsksAgain) {
  ScriptedHost h;
  h.drive().write("TALMOREX.IDX", std::string(16, '\0'));
  EXPECT_EQ(run_program(h, {"x", "Esc", "3", "Esc"}), std::nullopt);
  ASSERT_EQ(h.con().snapshots.size(), 5u);
  EXPECT_EQ(h.con().snapshot(2), menu_screen());
  EXPECT_TRUE(screen_contains(h.con().snapshot(3), "COMPILER: "));
  EXPECT_TRUE(shows_all(h.con().snapshot(4), kDefaultsMessage));
  EXPECT_FALSE(h.drive().exists("TALMOREX.DEF"));
}

TEST_F(Program, DosVersionCheck) {
  struct Case {
    int version;
    const char* last_line;  // empty: the check passes
  } cases[] = {
      {211, "Press any key to return to DOS 2.11"},
      {200, "Press any key to return to DOS 2.0"},
      {299, "Press any key to return to DOS 2.99"},
      {300, ""},
      {500, ""},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    h.dos_version = c.version;
    h.reset();
    h.drive().write("TALMOREX.DEF", std::string(675, ' '));
    h.drive().write("TALMOREX.IDX", "x");
    if (*c.last_line != '\0') {
      // Refused before any file check: one message, one key, the end.
      EXPECT_EQ(run_program(h, {"x", "6"}), 0) << c.version;
      EXPECT_EQ(h.con().keys_read(), 1u);
      const auto& shot = h.con().snapshot(0);
      EXPECT_TRUE(screen_contains(shot, "Sorry but this program will not work reliably"));
      EXPECT_TRUE(screen_contains(shot, "with any versions of DOS earlier than 3.0"));
      bool found = false;
      for (int r = 1; r <= 25; ++r) {
        std::string row = screen_row(shot, r);
        auto at = row.find(c.last_line);
        // The number ends the line: a blank follows inside the box.
        if (at != std::string::npos && row[at + std::strlen(c.last_line)] == ' ') found = true;
      }
      EXPECT_TRUE(found) << c.version;
      EXPECT_EQ(h.con().bells, 1);
    } else {
      EXPECT_EQ(run_program(h, {"6"}), 0) << c.version;
      EXPECT_EQ(h.con().snapshot(0), menu_screen()) << c.version;
    }
  }
}

// Each start-up message box line by line: the order, the empty lines, the
// box where MESSAGE puts it (style 1, black on grey).
TEST(StartUpMessages, EveryLineInItsRow) {
  struct Case {
    const char* name;
    int version;
    bool index, defaults;
    int top, left, width;
    std::vector<std::string> lines;
  } cases[] = {
      {"old DOS", 211, true, true, 8, 16, 49,
       {"Sorry but this program will not work reliably",
        "with any versions of DOS earlier than 3.0", "", "Press any key to return to DOS 2.11"}},
      {"no index", 500, false, true, 6, 13, 54,
       {"The cross reference database file was not found",
        "in your directory. You will be taken immediately", "to complete this task.", "",
        "You may change these at anytime by choosing the",
        "CROSS REFERENCE DATABASE option from the MAIN MENU", "",
        "Press any key to continue to the default screen"}},
      {"no defaults", 500, true, false, 6, 14, 52,
       {"The default file was not found in your directory",
        "You will be taken immediately to complete this", "information.", "",
        "You may change these at anytime by choosing the",
        "UPDATE DEFAULTS option from the MAIN MENU", "",
        "Press any key to continue to the default screen"}},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    h.dos_version = c.version;
    h.reset();
    if (c.index) h.drive().write("TALMOREX.IDX", "x");
    if (c.defaults) h.drive().write("TALMOREX.DEF", std::string(675, ' '));
    EXPECT_EQ(run_program(h, {}), std::nullopt) << c.name;
    ASSERT_EQ(h.con().snapshots.size(), 1u) << c.name;
    const auto& shot = h.con().snapshot(0);
    const int height = static_cast<int>(c.lines.size()) + 4;
    EXPECT_EQ(byte_at(shot, c.top, c.left), 0xDA) << c.name;
    EXPECT_EQ(byte_at(shot, c.top + height - 1, c.left + c.width - 1), 0xD9)
        << c.name;
    for (int r = c.top + 1; r < c.top + height - 1; ++r) {
      std::string inside = screen_row(shot, r).substr(static_cast<std::size_t>(c.left), static_cast<std::size_t>(c.width - 2));
      const auto first = inside.find_first_not_of(' ');
      inside = first == std::string::npos ? "" : inside.substr(first, inside.find_last_not_of(' ') - first + 1);
      const int line = r - c.top - 1;  // 1-based line number
      const std::string want = line >= 1 && line <= static_cast<int>(c.lines.size())
                                   ? c.lines[static_cast<std::size_t>(line - 1)] : "";
      EXPECT_EQ(inside, want) << c.name << " row " << r;
      EXPECT_EQ(attr_at(shot, r, c.left + 1), 0x70) << c.name << " row " << r;
    }
  }
}

// ---- The main menu ---------------------------------------------------------------

TEST_F(Program, MenuIgnoresEveryOtherKey) {
  to_menu();
  const std::vector<std::string> ignored = {"a", "Z", "q", "0", "7", "8", "9", "Enter", "Space",
                                            "Tab", "F1", "F6", "Alt-F5", "Up", "Alt-X"};
  std::vector<std::string> keys = ignored;
  keys.push_back("6");
  EXPECT_EQ(run_program(host, keys), 0);
  ASSERT_EQ(host.con().keys_read(), keys.size());
  for (std::size_t i = 0; i < ignored.size(); ++i) {
    EXPECT_EQ(host.con().snapshot(i), menu_screen()) << ignored[i];
  }
}

TEST_F(Program, SixAndEscShowTheFarewell) {
  for (const char* exit_key : {"6", "Esc"}) {
    ScriptedHost h;
    h.drive().write("TALMOREX.DEF", std::string(675, ' '));
    h.drive().write("TALMOREX.IDX", "x");
    EXPECT_EQ(run_program(h, {exit_key}), 0) << exit_key;
    const auto& cells = h.con().cells;

    ScreenCells expected;
    expected.fill(Cell{});
    paint_image(PUBPANEL(), true, 160 + 2, expected);
    const std::string thanks = "Thank you for using TALMOREX 3.0";
    for (std::size_t i = 0; i < thanks.size(); ++i) {
      expected[12 * 80 + 4 + i] = Cell{static_cast<std::uint8_t>(thanks[i]), 7};
    }
    EXPECT_EQ(cells, expected) << exit_key;
    EXPECT_EQ(h.con().cursor.row, 17);
    EXPECT_EQ(h.con().cursor.col, 5);
  }
}

// ---- Choice 5 ---------------------------------------------------------------------

TEST(DatabaseChoice, AnyKeyButAltF5ReturnsToAFreshMenu) {
  for (const char* other : {"Enter", "5", "Esc", "F5", "Alt-F4", "Alt-F6", "Shift-F5", "Ctrl-F5", "y"}) {
    ScriptedHost h;
    h.drive().write("TALMOREX.DEF", std::string(675, ' '));
    h.drive().write("TALMOREX.IDX", std::string(16, '\0'));
    const auto before = drive_listing(h);
    EXPECT_EQ(run_program(h, {"5", other, "6"}), 0) << other;
    ASSERT_EQ(h.con().keys_read(), 3u);

    // The warning over the menu; the banner stays on line 25.
    ScreenCells warning = menu_screen();
    paint_image(DBWARN(), false, 0, warning);
    EXPECT_EQ(h.con().snapshot(1), warning) << other;
    EXPECT_EQ(h.con().snapshot(2), menu_screen()) << other;
    EXPECT_EQ(drive_listing(h), before) << other;  // nothing built
  }
}

TEST(DatabaseChoice, TheRestartRunsTheStartUpChecksAgain) {
  // The defaults file vanishes while the warning waits; the next cycle's
  // start-up must notice.
  ScriptedHost h;
  h.drive().write("TALMOREX.DEF", std::string(675, ' '));
  h.drive().write("TALMOREX.IDX", "x");
  h.con().on_key = [&](std::size_t i, ScriptConsole&) {
    if (i == 1) std::filesystem::remove(h.drive().path() / "TALMOREX.DEF");
  };
  EXPECT_EQ(run_program(h, {"5", "Enter"}), std::nullopt);
  ASSERT_EQ(h.con().snapshots.size(), 3u);
  EXPECT_TRUE(shows_all(h.con().snapshot(2), kDefaultsMessage));
}

TEST(Dispatch, ChoicesOneToFourLeaveTheMenuWithoutEnding) {
  for (const char* choice : {"1", "2", "3", "4"}) {
    ScriptedHost h;
    h.drive().write("TALMOREX.DEF", std::string(675, ' '));
    h.drive().write("TALMOREX.IDX", "x");
    EXPECT_EQ(run_program(h, {choice}), std::nullopt) << choice;
    EXPECT_EQ(h.con().keys_read(), 1u) << choice;
  }
}

// ---- The pointer file ---------------------------------------------------------------

TEST(PointerFile, CountsAndListSizes) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    int n, p;
  } cases[] = {
      {"12 modules, 140 publics", std::string("\x0C\x00\x8C\x00", 4), 12, 140},
      {"missing", std::nullopt, 0, 0},
      {"empty", std::string(), 0, 0},
      {"short", std::string("\x0C\x00\x8C", 3), 0, 0},
      {"negative modules", std::string("\xFF\xFF\x05\x00", 4), 0, 5},
      {"negative publics", std::string("\x03\x00\x00\x80", 4), 3, 0},
      {"only record 1 counts", std::string("\x02\x00\x01\x00\x09\x00\x09\x00", 8), 2, 1},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    if (c.bytes) h.drive().write("TALMOREX.PTR", *c.bytes);
    ProgramState state;
    read_pointer_file(state);
    EXPECT_EQ(state.N, c.n) << c.name;
    EXPECT_EQ(state.P, c.p) << c.name;
    EXPECT_EQ(state.module_flags, std::vector<int>(static_cast<std::size_t>(c.n) + 1, 0)) << c.name;
    EXPECT_EQ(state.name_flags, std::vector<int>(static_cast<std::size_t>(c.p) + 1, 0)) << c.name;
    EXPECT_EQ(state.names, TextList(static_cast<std::size_t>(c.p) + 1)) << c.name;
    EXPECT_EQ(h.drive().exists("TALMOREX.PTR"), c.bytes.has_value()) << c.name;
    EXPECT_FALSE(file_is_open(1)) << c.name;
  }
}

}  // namespace
}  // namespace tx
