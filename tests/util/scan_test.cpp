// The directory scanners, the current drive and the file stamps, on
// temporary drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/time.h>

#include <ctime>

#include "platform/host.h"  // the open handles
#include "support/support.h"
#include "util/util.h"

namespace tx {
namespace {

using test::ScriptedHost;

// Checks the directory scanners against small trees built on a temporary drive, and then the file
// stamps and the current drive letter. The scanners fill a caller's list from slot 1 and report
// through a count, which is negative when something did not fit; what was stored before that
// stays. This helper cuts the used slots out for comparison. A negative count stands for a full
// list, so it then takes the whole capacity.
std::vector<std::string> entries(const TextList& list, int count) {
  if (count < 0) count = capacity(list);
  return {list.begin() + 1, list.begin() + 1 + count};
}

// Three digits keep the order by name equal to the order by number, which the tests expect from
// the scanners.
std::string numbered(const char* stem, int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%03d", stem, i);
  return buf;
}

// The 13-byte form of a name: the text, a zero byte, then spaces. F001.OBJ gets one zero and four
// spaces. The name may have 12 characters at most, or the unsigned subtraction wraps.
std::string raw(const std::string& name) {
  std::string b = name + '\0';
  return b + std::string(13 - b.size(), ' ');
}

class Scan : public ::testing::Test {
 protected:
  ScriptedHost h;
  // A directory given here must end with a slash, because the name is appended directly.
  void files(int n, const std::string& dir = "") {
    for (int i = 1; i <= n; ++i) h.drive().write(dir + numbered("F", i) + ".OBJ", "x");
  }
  void dirs(int n, const std::string& dir = "") {
    for (int i = 1; i <= n; ++i) h.drive().mkdir(dir + numbered("D", i));
  }
};

TEST_F(Scan, GetMatchRawBuffersAndCapacity) {
  files(3);
  h.drive().write("LONGNAME.EXT", "x");
  h.drive().mkdir("SUB.OBJ");  // not a plain file
  // An overflow is reported as minus the capacity plus one, not as the number of matches: capacity
  // 2 gives -3, and capacity 0 gives -1 although three files match.
  struct Case {
    int capacity, count;
  } cases[] = {{3, 3}, {2, -3}, {0, -1}, {5, 3}};
  for (const auto& c : cases) {
    TextList list = make_list(c.capacity);
    // A value no case expects, so a count that is never set is noticed.
    int count = 99;
    GETMATCH(list, count, "*", "OBJ", 0);
    EXPECT_EQ(count, c.count) << c.capacity;
    int stored = std::min(c.capacity, 3);
    for (int i = 1; i <= stored; ++i) EXPECT_EQ(list[i], raw(numbered("F", i) + ".OBJ"));
  }
  TextList list = make_list(4);
  int count = 0;
  GETMATCH(list, count, "LONGNAME", "EXT", 0);
  ASSERT_EQ(count, 1);
  // Twelve characters and the zero byte fill all 13 places, so no spaces follow.
  EXPECT_EQ(list[1], std::string("LONGNAME.EXT") + '\0');
  GETMATCH(list, count, "NOSUCH", "*", 0);
  EXPECT_EQ(count, 0);
}

TEST_F(Scan, GetMatchDirectoriesOnly) {
  dirs(2, "SUB/");
  h.drive().write("SUB/FILE", "x");
  TextList list = make_list(10);
  int count = 0;
  // 16 is the DOS directory attribute. The plain file matches the pattern but is not returned,
  // while "." and ".." count as entries.
  GETMATCH(list, count, "\\SUB\\????????", "???", 16);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(list[1], raw("."));
  EXPECT_EQ(list[2], raw(".."));
  EXPECT_EQ(list[3], raw("D001"));
  EXPECT_EQ(list[4], raw("D002"));
}

TEST_F(Scan, GetFilesTrimsAndChecksCapacityFirst) {
  files(4, "SUB/");
  // A directory with a matching name. If it were counted, capacity 4 would give -5 instead of 4.
  h.drive().mkdir("SUB/F999.OBJ");
  struct Case {
    int capacity, count;
  } cases[] = {{4, 4}, {3, -4}, {0, -1}};
  for (const auto& c : cases) {
    TextList list = make_list(c.capacity);
    int count = 99;
    GETFILES(list, count, "\\SUB\\*.OBJ");
    EXPECT_EQ(count, c.count) << c.capacity;
    // Unlike the GETMATCH buffers, these names carry no zero byte and no spaces.
    for (int i = 1; i <= std::min(c.capacity, 4); ++i) EXPECT_EQ(list[i], numbered("F", i) + ".OBJ");
  }
  TextList list = make_list(4);
  int count = 99;
  GETFILES(list, count, "\\SUB\\*.LIB");
  EXPECT_EQ(count, 0);
}

TEST_F(Scan, GetDirsOnlyTheRoot) {
  h.drive().write("FILE.OBJ", "x");
  TextList list = make_list(5);
  int count = 0;
  GETDIRS(list, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[1], "\\");
}

TEST_F(Scan, GetDirsBreadthFirst) {
  // The order expected below is level by level: both children of A come before the child of B, and
  // the deepest directory is last.
  for (const char* d : {"B/Y", "A/X/Z", "A/W"}) h.drive().mkdir(d);
  ASSERT_EQ(change_dir("\\A\\X"), 0);  // paths do not depend on the current directory
  TextList list = make_list(10);
  int count = 0;
  GETDIRS(list, count);
  EXPECT_EQ(entries(list, count), (std::vector<std::string>{"\\", "\\A", "\\B", "\\A\\W", "\\A\\X",
                                                           "\\B\\Y", "\\A\\X\\Z"}));
}

// A link back to a directory on its own way (LOOP -> .) would make the
// drive endless: it is no directory of it. A link to a directory elsewhere
// on the drive is one.
TEST_F(Scan, GetDirsTakesNoLoopLink) {
  h.drive().mkdir("A/B");
  std::filesystem::create_directory_symlink(".", h.drive().path() / "LOOP");
  // Seen from A/B this leads to A, which is on its own way and is left out. ALSO leads to A/B,
  // which is not on its way, so the same directory is listed under two names.
  std::filesystem::create_directory_symlink("..", h.drive().path() / "A/B/UP");
  std::filesystem::create_directory_symlink("../A/B", h.drive().path() / "A/ALSO");
  TextList list = make_list(10);
  int count = 0;
  GETDIRS(list, count);
  EXPECT_EQ(entries(list, count), (std::vector<std::string>{"\\", "\\A", "\\A\\ALSO", "\\A\\B"}));
}

TEST_F(Scan, GetDirsCapacity) {
  dirs(255);  // with the root: 256 directories
  TextList list = make_list(256);
  int count = 0;
  GETDIRS(list, count);
  EXPECT_EQ(count, 256);
  EXPECT_EQ(list[256], "\\D255");

  // Going level by level, DEEP is found after all of the first level. It is number 257, so D255
  // keeps slot 256.
  h.drive().mkdir("D007/DEEP");
  GETDIRS(list, count);
  EXPECT_EQ(count, -257);
  EXPECT_EQ(list[256], "\\D255");  // what was stored stays
}

TEST_F(Scan, GetDirsSkipsADirectoryWithTooManySubdirectories) {
  dirs(256);  // more than the work list holds: none of them is added
  // The list has room for 300, so the count of 1, the root alone, does not come from its capacity.
  // 255 subdirectories still pass in GetDirsCapacity.
  TextList list = make_list(300);
  int count = 0;
  GETDIRS(list, count);
  EXPECT_EQ(count, 1);
}

TEST_F(Scan, GlobalFindsEveryMatch) {
  h.drive().write("APP.OBJ", "x");
  h.drive().write("SRC/UTIL.OBJ", "x");
  h.drive().write("SRC/NOTE.TXT", "x");
  h.drive().write("SRC/LIB/MATH.OBJ", "x");
  TextList list = make_list(10);
  int count = 0;
  GLOBALFF(list, count, "*.OBJ");
  EXPECT_EQ(entries(list, count),
            (std::vector<std::string>{"\\APP.OBJ", "\\SRC\\UTIL.OBJ", "\\SRC\\LIB\\MATH.OBJ"}));

  // The third match does not fit, which gives -3, and the first two stay in the order of the
  // search.
  TextList small = make_list(2);
  GLOBALFF(small, count, "*.OBJ");
  EXPECT_EQ(count, -3);
  EXPECT_EQ(entries(small, 2), (std::vector<std::string>{"\\APP.OBJ", "\\SRC\\UTIL.OBJ"}));
}

TEST_F(Scan, GlobalTooManyFilesInOneDirectory) {
  h.drive().write("A.OBJ", "x");
  files(257, "SUB/");
  // The list is far larger than needed: its own overflow would give -1001, so -1 stands for the
  // 257 files in one directory.
  TextList list = make_list(1000);
  int count = 0;
  GLOBALFF(list, count, "*.OBJ");
  EXPECT_EQ(count, -1);
  EXPECT_EQ(list[1], "\\A.OBJ");  // found before the full directory
}

TEST_F(Scan, GlobalTooManyDirectories) {
  dirs(200);
  // The directories are spread over two levels, so that only their total is too large and no
  // single directory holds too many.
  dirs(56, "D001/");  // 257 directories with the root
  TextList list = make_list(10);
  int count = 0;
  GLOBALFF(list, count, "*.OBJ");
  EXPECT_EQ(count, -2);
}

TEST_F(Scan, FileStamps) {
  h.drive().write("SRC/APP.OBJ", "x");
  // DOS keeps the seconds of a file time in steps of two, so 31 reads back as 30, while the 8
  // below is kept.
  ASSERT_TRUE(test::set_write_time(h.drive().path() / "SRC/APP.OBJ", 1988, 5, 3, 9, 7, 31));
  EXPECT_EQ(FLDATGET("\\SRC\\APP.OBJ"), "05-03-88");
  EXPECT_EQ(FLTIMGET("src\\app.obj"), "09:07:30");
  ASSERT_TRUE(test::set_write_time(h.drive().path() / "SRC/APP.OBJ", 2003, 12, 25, 14, 5, 8));
  EXPECT_EQ(FLDATGET("C:\\SRC\\APP.OBJ"), "12-25-03");
  EXPECT_EQ(FLTIMGET("C:\\SRC\\APP.OBJ"), "14:05:08");
  EXPECT_TRUE(host().dos_handles.empty());  // every handle closed
}

TEST_F(Scan, FileStampsOfWhatCannotBeOpened) {
  h.drive().mkdir("DIR");
  // A missing file, a directory, an unknown drive and a missing directory all give an empty text.
  for (const char* name : {"NOSUCH.OBJ", "DIR", "X:\\A.OBJ", "NODIR\\A.OBJ"}) {
    EXPECT_EQ(FLDATGET(name), "") << name;
    EXPECT_EQ(FLTIMGET(name), "") << name;
  }
}

TEST(GetDrive, CurrentLetter) {
  ScriptedHost h;
  test::TempDir other;
  // The extra drive has to be set before the reset that takes it up. For SETCDRIV drive 0 is A.
  h.extra_drives = ";A=" + other.path().string();
  h.reset();
  EXPECT_EQ(GETDRIVE(), "C");
  SETCDRIV(0);
  EXPECT_EQ(GETDRIVE(), "A");
}

}  // namespace
}  // namespace tx
