// TMFNDFLE: the name test, the current directory, LIB, LINK, the search path
// and the search of the whole drive with its choice list.
#include <gtest/gtest.h>

#include <cstdio>

#include "defaults/defaults.h"
#include "platform/scriptcon.h"
#include "support/support.h"

namespace tx {
namespace {

using test::attr_at;
using test::char_at;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;

class Finder : public ::testing::Test {
 protected:
  // Files are written before the host is made, so that a start directory
  // below the root exists.
  void start(const std::map<std::string, std::string>& env = {}, const std::string& subdir = "") {
    host.env = env;
    host.start_subdir = subdir;
    host.reset();
  }
  void file(const std::string& relative) { host.drive().write(relative, "MZ"); }
  std::string find(const std::string& name, const std::vector<std::string>& keys = {}) {
    host.con().add_keys(keys);
    before = host.con().cells;
    return TMFNDFLE(name);
  }
  ScriptConsole& con() { return host.con(); }
  ScriptedHost host;
  ScreenCells before{};
};

TEST_F(Finder, ANameWithAForbiddenCharacterGivesNothingAtOnce) {
  file("BC.EXE");
  start();
  for (const char* name : {"B C.EXE", "BC?.EXE", "*.EXE", "A,B.LIB", "BC.EXE ", ""}) {
    EXPECT_EQ(find(name), "") << name;
  }
  EXPECT_EQ(con().bells, 0);
  EXPECT_TRUE(con().snapshots.empty());  // no message, no list
}

TEST_F(Finder, AFileAsNamedIsMadeAbsoluteOnTheCurrentDrive) {
  struct Case {
    const char* start_dir;
    const char* file;
    const char* name;
    const char* result;
  } cases[] = {
      {"WORK", "WORK/BC.EXE", "BC.EXE", "C:\\WORK\\BC.EXE"},
      {"", "BC.EXE", "BC.EXE", "C:\\BC.EXE"},
      {"WORK", "BIN/BC.EXE", "\\BIN\\BC.EXE", "C:\\BIN\\BC.EXE"},
      {"", "bc.exe", "BC.EXE", "C:\\BC.EXE"},
      {"WORK", "C.EXE", "C:\\C.EXE", "C:\\C.EXE"},
      // Relative forms name the file that was found.
      {"WORK", "WORK/BIN/BC.EXE", "BIN\\BC.EXE", "C:\\WORK\\BIN\\BC.EXE"},
      {"WORK", "WORK/BC.EXE", "C:BC.EXE", "C:\\WORK\\BC.EXE"},
      {"WORK", "BC.EXE", "..\\BC.EXE", "C:\\BC.EXE"},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    h.drive().mkdir("WORK");
    h.drive().write(c.file, "MZ");
    h.start_subdir = c.start_dir;
    h.reset();
    EXPECT_EQ(TMFNDFLE(c.name), c.result) << c.name << " in " << c.start_dir;
    EXPECT_TRUE(h.con().snapshots.empty()) << c.name;
  }
}

TEST_F(Finder, LibThenLinkThenThePathWithoutSearchingTheDrive) {
  // Every place holds the file, and so does a directory that only the drive
  // search would find (it would ask which one).
  for (const char* dir : {"QB", "LINKER", "BIN", "OTHER"}) file(std::string(dir) + "/BQLB40.LIB");
  const std::map<std::string, std::string> all = {{"TALMOREX_LIB", "C:\\QB"},
                                                   {"TALMOREX_LINK", "C:\\LINKER"},
                                                   {"TALMOREX_PATH", "C:\\BIN"}};
  start(all);
  EXPECT_EQ(find("BQLB40.LIB"), "C:\\QB\\BQLB40.LIB");
  auto no_lib = all;
  no_lib.erase("TALMOREX_LIB");
  start(no_lib);
  EXPECT_EQ(find("BQLB40.LIB"), "C:\\LINKER\\BQLB40.LIB");
  start({{"TALMOREX_PATH", "C:\\BIN"}});
  EXPECT_EQ(find("BQLB40.LIB"), "C:\\BIN\\BQLB40.LIB");
  EXPECT_TRUE(con().snapshots.empty());
  EXPECT_EQ(con().bells, 0);
}

TEST_F(Finder, UnsetLibTestsTheRootAndGivesTheJoinedName) {
  host.drive().mkdir("WORK");
  file("BC.EXE");
  start({}, "WORK");
  EXPECT_EQ(find("BC.EXE"), "\\BC.EXE");
}

TEST_F(Finder, SearchPathInOrderSkippingUnmappedDrives) {
  file("DOS/BC.EXE");
  file("BIN/BC.EXE");
  file("BIN/LINK.EXE");
  start({{"TALMOREX_PATH", "Q:\\BIN;C:\\NOSUCH;C:\\DOS;C:\\BIN"}});
  EXPECT_EQ(find("BC.EXE"), "C:\\DOS\\BC.EXE");
  EXPECT_EQ(find("LINK.EXE"), "C:\\BIN\\LINK.EXE");
  EXPECT_TRUE(con().snapshots.empty());
}

TEST_F(Finder, AFileOnNoSearchPathIsFoundByTheDriveSearch) {
  file("TOOLS/BC.EXE");
  host.extra_drives = ";D=" + (host.drive().path() / "TOOLS").string();
  start({{"TALMOREX_PATH", "C:\\BIN"}});
  con().cells[11 * 80 + 35] = Cell{'#', 0x1E};
  EXPECT_EQ(find("BC.EXE"), "C:\\TOOLS\\BC.EXE");
  EXPECT_TRUE(con().snapshots.empty());   // one match: no question
  EXPECT_EQ(con().cells, before);          // the notice is gone
  EXPECT_EQ(GETCDRIV(), 2);
}

TEST_F(Finder, OnlyTheCurrentDriveIsSearched) {
  test::TempDir other;
  other.write("BC.EXE", "MZ");
  host.extra_drives = ";D=" + other.path().string();
  start();
  EXPECT_EQ(find("BC.EXE", {"x"}), "");
  ASSERT_EQ(con().snapshots.size(), 1u);
  EXPECT_TRUE(screen_contains(con().snapshot(0), "Unable to locate file"));
}

TEST_F(Finder, NowhereShowsTheMessageAndGivesNothing) {
  start();
  EXPECT_EQ(find("CC.EXE", {"x"}), "");
  ASSERT_EQ(con().keys_read(), 1u);
  const auto& shot = con().snapshot(0);
  for (const char* line : {"Unable to locate file", "Please try again", "Press any key to continue"}) {
    EXPECT_TRUE(screen_contains(shot, line)) << line;
  }
  EXPECT_EQ(con().bells, 1);
  EXPECT_EQ(con().cells, before);
}

TEST_F(Finder, SeveralFilesOpenAChoiceListThatOnlyEnterEnds) {
  file("A/BC.EXE");
  file("B/BC.EXE");
  start();
  EXPECT_EQ(find("BC.EXE", {"Esc", "F1", "Tab", "Down", "Enter"}), "C:\\B\\BC.EXE");
  ASSERT_EQ(con().keys_read(), 5u);
  const auto& shot = con().snapshot(0);
  // "More than one BC.EXE file found" is 31 long: column ROUNDEVEN(24.5) = 24.
  EXPECT_EQ(screen_row(shot, 8).substr(23, 31), "More than one BC.EXE file found");
  EXPECT_EQ(attr_at(shot, 8, 24), 7);
  EXPECT_EQ(screen_row(shot, 9).substr(27, 25), "Please select file to use");
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 7, 23)), 0xC9);   // frame top left
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 7, 55)), 0xBB);   // width 33
  // The list: width 9 at left ROUNDEVEN(35.5) = 36, top 10, two rows.
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 10, 36)), 0xDA);
  EXPECT_EQ(screen_row(shot, 11).substr(36, 9), "\\A\\BC.EXE");
  EXPECT_EQ(attr_at(shot, 11, 37), 0x70);
  EXPECT_EQ(screen_row(shot, 12).substr(36, 9), "\\B\\BC.EXE");
  EXPECT_EQ(attr_at(shot, 12, 37), 7);
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 13, 36)), 0xC0);
  EXPECT_EQ(con().snapshot(3), shot);  // Esc, F1 and Tab did nothing
  EXPECT_EQ(con().cells, before);
  EXPECT_EQ(con().bells, 0);
}

TEST_F(Finder, ALongNameKeepsTheChoiceFrameOnTheScreen) {
  // A relative name found below two directories: the line "More than one
  // ... file found" is 78 long, more than its frame leaves room for.
  const std::string name = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD.EXE";
  for (const char* dir : {"X", "Y"}) file(std::string(dir) + "/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCD.EXE");
  start();
  con().cells[5 * 80 + 79] = Cell{'#', 0x1E};  // row 6, column 80: outside the saved rows
  EXPECT_EQ(find(name, {"Enter"}), "C:\\X\\ABCD.EXE");
  const auto& shot = con().snapshot(0);
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 6, 80)), '#');
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 7, 1)), 0xC9);   // the frame's corner
  EXPECT_EQ(static_cast<unsigned char>(char_at(shot, 8, 1)), 0xBA);
  EXPECT_EQ(screen_row(shot, 8).substr(1, 14), "More than one ");
  EXPECT_EQ(con().cells, before);
}

TEST_F(Finder, MoreThanTwentyMatchesSaySoAndListTheFirstTwenty) {
  for (int i = 1; i <= 21; ++i) {
    char dir[8];
    std::snprintf(dir, sizeof dir, "D%02d", i);
    file(std::string(dir) + "/BC.EXE");
  }
  start();
  EXPECT_EQ(find("BC.EXE", {"x", "End", "Down", "Enter"}), "C:\\D20\\BC.EXE");
  EXPECT_TRUE(screen_contains(con().snapshot(0), "More than 20 files of that name were found"));
  EXPECT_TRUE(screen_contains(con().snapshot(1), "More than one BC.EXE file found"));
  EXPECT_TRUE(screen_contains(con().snapshot(2), "\\D20\\BC.EXE"));
  EXPECT_FALSE(screen_contains(con().snapshot(2), "\\D21\\BC.EXE"));
  EXPECT_EQ(con().bells, 1);
}

TEST_F(Finder, TooManyDirectoriesSayWhyNothingWasFound) {
  // 257 directories with the root; none holds more than 255 of them.
  for (int i = 1; i <= 200; ++i) host.drive().mkdir("D" + std::to_string(i));
  for (int i = 1; i <= 56; ++i) host.drive().mkdir("D1/E" + std::to_string(i));
  file("D7/BC.EXE");
  start();
  EXPECT_EQ(find("BC.EXE", {"x", "x"}), "");
  ASSERT_EQ(con().keys_read(), 2u);
  EXPECT_TRUE(screen_contains(con().snapshot(0), "The drive has more directories than can be searched"));
  EXPECT_TRUE(screen_contains(con().snapshot(1), "Unable to locate file"));
}

}  // namespace
}  // namespace tx
