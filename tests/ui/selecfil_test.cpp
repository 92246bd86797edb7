// The file selector through the scripted console: the frame, the grid, the
// cursor keys and paging, walking directories and the two internal errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/support.h"
#include "ui/ui.h"

namespace tx {
namespace {

using test::attr_at;
using test::ScriptedHost;
using test::screen_row;

constexpr int kText = 0x17;       // 7 on 1
constexpr int kHighlight = 0x70;  // 0 on 7
constexpr int kFrame = 0x04;      // 4 on 0

int cell_row(int k) { return 12 + (k - 1) % 9; }
int cell_col(int k) { return 9 + 13 * ((k - 1) / 9); }
std::string cell_text(const ScreenCells& s, int k) {
  return screen_row(s, cell_row(k)).substr(static_cast<std::size_t>(cell_col(k) - 1), 12);
}
std::string full_line(const ScreenCells& s) { return screen_row(s, 6).substr(14, 58); }
std::string path_line(const ScreenCells& s) { return screen_row(s, 9).substr(7, 60); }
std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}
// The cell whose first character is highlighted (0 when none).
int cursor_cell(const ScreenCells& s) {
  int found = 0;
  for (int k = 1; k <= 45; ++k) {
    if (attr_at(s, cell_row(k), cell_col(k)) == kHighlight) {
      EXPECT_EQ(found, 0) << "two highlighted cells";
      found = k;
    }
  }
  return found;
}

std::string numbered(const char* stem, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%03d", stem, i);
  return buf;
}

class SelectFileTest : public ::testing::Test {
 protected:
  ScriptedHost h;
  std::string result = "unchanged";

  void start_in(const std::string& subdir) {
    h.start_subdir = subdir;
    h.reset();
  }
  void run(const std::vector<std::string>& keys) {
    h.con().add_keys(keys);
    SelectFile("*", "OBJ", 4, 0, 7, 1, 0, 7, result);
  }
  // The screen when key i (from 0) was asked for.
  const ScreenCells& at_key(std::size_t i) { return h.con().snapshot(i); }
  std::string current_dir() {
    std::string dir;
    EXPECT_EQ(GETCDIR(0, dir), doserr::kOk);
    return dir;
  }
  void files(int n, const std::string& dir = "") {
    for (int i = 1; i <= n; ++i) h.drive().write(dir + numbered("F", i) + ".OBJ", "x");
  }
};

TEST_F(SelectFileTest, RootScreen) {
  for (const char* d : {"BETA", "ALPHA", "1ST"}) h.drive().mkdir(d);
  for (const char* f : {"Z.OBJ", "App.obj", "NOTE.TXT"}) h.drive().write(f, "x");
  h.drive().mkdir("DIR.OBJ");  // a directory, never taken for a file
  VIDTEXT("before", 1, 1, 7);
  ScreenCells before = h.con().cells;
  run({"Esc"});

  const ScreenCells& s = at_key(0);
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(s, 4, 4)), 0xDA);
  EXPECT_EQ(attr_at(s, 4, 4), kFrame);
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(s, 5, 13)), 0xDA);
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(s, 21, 73)), 0xD9);
  EXPECT_EQ(screen_row(s, 6).substr(6, 5), "FILE:");
  EXPECT_EQ(attr_at(s, 6, 7), kText);
  EXPECT_EQ(path_line(s), padded("C:\\", 60));
  EXPECT_EQ(full_line(s), padded("C:\\1ST", 58));

  std::vector<std::string> expected = {"1ST", "ALPHA", "BETA", "DIR.OBJ", "app.obj", "z.obj"};
  for (int k = 1; k <= 45; ++k) {
    std::string want = k <= 6 ? expected[static_cast<std::size_t>(k - 1)] : "";
    EXPECT_EQ(cell_text(s, k), padded(want, 12)) << k;
  }
  // Only the cursor entry's own characters are highlighted.
  EXPECT_EQ(cursor_cell(s), 1);
  EXPECT_EQ(attr_at(s, 12, 11), kHighlight);
  EXPECT_EQ(attr_at(s, 12, 12), kText);
  EXPECT_EQ(attr_at(s, 13, 9), kText);

  EXPECT_EQ(result, "unchanged");
  EXPECT_EQ(h.con().cells, before);
  EXPECT_EQ(current_dir(), "");
}

// LOOP -> . in the root is not shown: entering it would show the root again
// as C:\\LOOP, C:\\LOOP\\LOOP and on.
TEST_F(SelectFileTest, NoLoopLinkIsShown) {
  h.drive().mkdir("SRC");
  h.drive().write("APP.OBJ", "x");
  std::filesystem::create_directory_symlink(".", h.drive().path() / "LOOP");
  run({"Esc"});
  const ScreenCells& s = at_key(0);
  EXPECT_EQ(cell_text(s, 1), padded("SRC", 12));
  EXPECT_EQ(cell_text(s, 2), padded("app.obj", 12));
  EXPECT_EQ(cell_text(s, 3), padded("", 12));
}

TEST_F(SelectFileTest, EmptyDirectoryOnlyEscLeaves) {
  h.drive().write("README.TXT", "x");
  run({"Enter", "Down", "Right", "End", "Enter", "Esc"});
  EXPECT_EQ(h.con().keys_read(), 6u);
  const ScreenCells& s = at_key(5);
  for (int k = 1; k <= 45; ++k) EXPECT_EQ(cell_text(s, k), std::string(12, ' ')) << k;
  EXPECT_EQ(cursor_cell(s), 0);
  EXPECT_EQ(full_line(s), padded("C:\\", 58));
  EXPECT_EQ(result, "unchanged");
}

TEST_F(SelectFileTest, ChoosesAFileInLowerCase) {
  h.drive().write("SRC/APP.OBJ", "x");
  h.drive().write("SRC/Main.OBJ", "x");
  run({"Enter", "Down", "Enter"});  // SRC, then past ".." to app.obj
  const ScreenCells& s = at_key(1);
  EXPECT_EQ(path_line(s), padded("C:\\SRC", 60));
  EXPECT_EQ(cell_text(s, 1), padded("..", 12));
  EXPECT_EQ(cell_text(s, 2), padded("app.obj", 12));
  EXPECT_EQ(cell_text(s, 3), padded("main.obj", 12));
  EXPECT_EQ(full_line(at_key(2)), padded("C:\\SRC\\app.obj", 58));
  EXPECT_EQ(result, "C:\\SRC\\app.obj");
  EXPECT_EQ(current_dir(), "");
}

// Long host names are offered under DOSBox's aliases, and chosen so.
TEST_F(SelectFileTest, LongHostNamesUnderTheirAliases) {
  h.drive().write("HiTechCharles__QBasic_AppsGames/very long module.obj", "x");
  h.drive().write("my module.obj", "x");
  h.drive().write("a+b.obj", "x");  // no DOS name reaches it
  run({"Enter", "Down", "Enter"});
  const ScreenCells& root = at_key(0);
  EXPECT_EQ(cell_text(root, 1), padded("HITECH~1", 12));
  EXPECT_EQ(cell_text(root, 2), padded("mymodu~1.obj", 12));
  EXPECT_EQ(cell_text(root, 3), padded("", 12));
  EXPECT_EQ(path_line(at_key(1)), padded("C:\\HITECH~1", 60));
  EXPECT_EQ(cell_text(at_key(1), 2), padded("verylo~1.obj", 12));
  EXPECT_EQ(result, "C:\\HITECH~1\\verylo~1.obj");
}

TEST_F(SelectFileTest, ParentAndDigitDirectories) {
  h.drive().write("SRC/1DIR/X.OBJ", "x");
  h.drive().write("TOP.OBJ", "x");
  start_in("SRC");
  run({"Enter", "Esc"});  // ".." leads to the root
  const ScreenCells& root = at_key(1);
  EXPECT_EQ(path_line(root), padded("C:\\", 60));
  EXPECT_EQ(cell_text(root, 1), padded("SRC", 12));
  EXPECT_EQ(cell_text(root, 2), padded("top.obj", 12));
  EXPECT_EQ(result, "unchanged");
  EXPECT_EQ(current_dir(), "SRC");  // as on entry

  h.con().add_keys({"Down", "Enter", "Down", "Enter"});  // 1DIR, then x.obj
  SelectFile("*", "OBJ", 4, 0, 7, 1, 0, 7, result);
  EXPECT_EQ(cell_text(at_key(2), 1), padded("..", 12));
  EXPECT_EQ(cell_text(at_key(2), 2), padded("1DIR", 12));
  EXPECT_EQ(path_line(at_key(4)), padded("C:\\SRC\\1DIR", 60));
  EXPECT_EQ(result, "C:\\SRC\\1DIR\\x.obj");
  EXPECT_EQ(current_dir(), "SRC");
}

// Cursor keys over 100 entries f001..f100: the full-name line names the
// cursor entry, cell 1 the first entry on the page.
TEST_F(SelectFileTest, CursorKeysAndPaging) {
  files(100);
  struct Step {
    const char* key;
    int entry, cell;
  } steps[] = {
      {"Up", 1, 1},     {"Left", 1, 1},   {"Down", 2, 2},   {"Right", 11, 11}, {"Left", 2, 2},
      {"Left", 1, 1},   {"End", 100, 36}, {"Down", 100, 36}, {"Right", 100, 36}, {"Up", 99, 35},
      {"Left", 90, 26}, {"Home", 1, 1},  {"x", 1, 1},      {"PgDn", 1, 1},    {"Right", 10, 10},
      {"Right", 19, 19}, {"Right", 28, 28}, {"Right", 37, 37}, {"Right", 46, 37}, {"Left", 37, 28},
      {"Up", 36, 27},   {"End", 100, 36}, {"Left", 91, 27}, {"Right", 100, 36},
      {"Up", 99, 35},   {"Up", 98, 34},   {"Up", 97, 33},   {"Right", 100, 36},  // not past the last
  };
  std::vector<std::string> keys;
  for (const auto& st : steps) keys.push_back(st.key);
  keys.push_back("Esc");
  run(keys);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const ScreenCells& s = at_key(i + 1);
    const auto& st = steps[i];
    std::string name = "f" + numbered("", st.entry) + ".obj";
    EXPECT_EQ(full_line(s), padded("C:\\" + name, 58)) << "step " << i << " " << st.key;
    EXPECT_EQ(cursor_cell(s), st.cell) << "step " << i << " " << st.key;
    int first = st.entry - st.cell + 1;
    EXPECT_EQ(cell_text(s, 1), padded("f" + numbered("", first) + ".obj", 12)) << "step " << i;
  }
  // End: entries 65..100 fill four columns, the fifth is empty.
  const ScreenCells& end = at_key(7);
  EXPECT_EQ(cell_text(end, 36), padded("f100.obj", 12));
  EXPECT_EQ(cell_text(end, 37), std::string(12, ' '));
}

TEST_F(SelectFileTest, DownFromCell44ScrollsOneColumn) {
  files(60);
  std::vector<std::string> keys(43, "Down");
  keys.insert(keys.end(), {"Down", "Enter"});
  run(keys);
  const ScreenCells& at44 = at_key(43);
  EXPECT_EQ(cursor_cell(at44), 44);
  EXPECT_EQ(cell_text(at44, 1), padded("f001.obj", 12));
  const ScreenCells& after = at_key(44);
  EXPECT_EQ(cursor_cell(after), 36);
  EXPECT_EQ(cell_text(after, 1), padded("f010.obj", 12));
  EXPECT_EQ(cell_text(after, 36), padded("f045.obj", 12));
  EXPECT_EQ(cell_text(after, 45), padded("f054.obj", 12));
  EXPECT_EQ(result, "C:\\f045.obj");
}

TEST_F(SelectFileTest, PatternAndExtension) {
  for (const char* f : {"APP.OBJ", "ALPHA.OBJ", "BETA.OBJ", "APP.LIB"}) h.drive().write(f, "x");
  h.con().add_keys({"Down", "Enter"});
  SelectFile("A*", "LIB", 4, 0, 7, 1, 0, 7, result);
  EXPECT_EQ(cell_text(at_key(0), 1), padded("app.lib", 12));
  EXPECT_EQ(cell_text(at_key(0), 2), std::string(12, ' '));
  EXPECT_EQ(result, "C:\\app.lib");
}

// A name longer than its line shows its end behind "...", the frame stays.
TEST_F(SelectFileTest, LongPathsShowTheirEnd) {
  std::string sub = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG";
  h.drive().write(sub + "/LAST.OBJ", "x");
  start_in(sub);
  run({"Down", "Enter"});
  std::string dos = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
  const ScreenCells& s = at_key(1);
  std::string full = dos + "\\last.obj";
  EXPECT_EQ(full_line(s), "..." + full.substr(full.size() - 55));
  EXPECT_EQ(path_line(s), "..." + dos.substr(dos.size() - 57));
  EXPECT_EQ(static_cast<std::uint8_t>(test::char_at(s, 6, 73)), 0xB3);
  EXPECT_EQ(result, full);  // the whole name
}

TEST_F(SelectFileTest, MoreEntriesThanTheListHolds) {
  for (int i = 1; i <= 500; ++i) h.drive().mkdir(numbered("D", i));
  files(100);
  run({"Enter", "End", "Esc"});  // the first key closes the notice
  EXPECT_TRUE(test::screen_contains(at_key(0), "only the first 576 are shown"));
  EXPECT_EQ(h.con().bells, 1);
  const ScreenCells& end = at_key(2);
  EXPECT_EQ(full_line(end), padded("C:\\f076.obj", 58));
  EXPECT_EQ(cell_text(end, 36), padded("f076.obj", 12));
}

TEST_F(SelectFileTest, InternalErrors) {
  struct Case {
    int dirs, files;
    const char* line;
  } cases[] = {
      {577, 0, "Internal SelectFile Error, increase Directory Count."},
      {0, 513, "Internal SelectFile Error, increase File Count."},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    for (int i = 1; i <= c.dirs; ++i) host.drive().mkdir(numbered("D", i));
    for (int i = 1; i <= c.files; ++i) host.drive().write(numbered("F", i) + ".OBJ", "x");
    std::string r = "unchanged";
    try {
      SelectFile("*", "OBJ", 7, 0, 7, 0, 0, 7, r);
      ADD_FAILURE() << "no end";
    } catch (const EndSignal& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_TRUE(test::screen_contains(host.con().cells, c.line)) << c.line;
    EXPECT_EQ(r, "unchanged");
  }
  // Exactly as many as fit: no error.
  ScriptedHost host({"Esc"});
  for (int i = 1; i <= 512; ++i) host.drive().write(numbered("F", i) + ".OBJ", "x");
  std::string r;
  SelectFile("*", "OBJ", 7, 0, 7, 0, 0, 7, r);
  EXPECT_EQ(host.con().keys_read(), 1u);
}

}  // namespace
}  // namespace tx
