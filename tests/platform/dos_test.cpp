// DOS names, wildcards, path resolution on host directories, the directory
// search and the DOS error codes of the file services.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/support.h"

namespace tx {
namespace {

using test::ScriptedHost;

TEST(DosNames, Visibility) {
  struct Case {
    const char* name;
    bool visible;
  } cases[] = {
      {"A", true},          {"ABCDEFGH.EXT", true}, {"abc.obj", true},   {"ABCDEFGHI", false},
      {"A.ABCD", false},    {".git", false},        {"A.", false},       {"A B", false},
      {"A+B", false},       {"A.B.C", false},       {"ÄBC", false},      {"X=Y", false},
      {"TALMOREX.hdr", true}, {"1DIR", true},       {"", false},         {"A;B", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dos_name(c.name), c.visible) << c.name;
}

TEST(DosNames, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.OBJ", "APP.OBJ", true},        {"*.OBJ", "APP.LIB", false},
      {"*.obj", "APP.OBJ", true},        {"*", "README", true},
      {"*", "APP.OBJ", false},           {"*.*", "APP.OBJ", true},
      {"*.*", "README", true},           {"????????.???", "ABCDEFGH.EXT", true},
      {"????????.???", "A", true},       {"A?.OBJ", "A.OBJ", true},
      {"A?.OBJ", "AB.OBJ", true},        {"A?.OBJ", "ABC.OBJ", false},
      {"TALMOREX.IDX", "TALMOREX.IDX", true}, {"*.TLX", "SAVED.TLX", true},
      {"A*B.OBJ", "AXXXB.OBJ", true},    {"????????.???", "..", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

class DosFiles : public ::testing::Test {
 protected:
  ScriptedHost h;
  void SetUp() override {
    h.drive().write("SRC/App.obj", "x");
    h.drive().write("SRC/LIB/util.OBJ", "y");
    h.drive().write("readme", "z");
    h.drive().mkdir("EMPTY");
  }
};

TEST_F(DosFiles, ResolvesCaseInsensitively) {
  std::string full;
  ASSERT_EQ(full_dos_path("src\\lib\\UTIL.obj", full), 0);
  EXPECT_EQ(full, "C:\\SRC\\LIB\\UTIL.OBJ");
  ASSERT_EQ(full_dos_path("C:\\", full), 0);
  EXPECT_EQ(full, "C:\\");
  EXPECT_TRUE(FILEEXST("C:\\SRC\\APP.OBJ"));
  EXPECT_TRUE(FILEEXST("src/app.obj"));
  EXPECT_FALSE(FILEEXST("SRC"));  // a directory is not a file
  EXPECT_FALSE(FILEEXST("NOSUCH\\APP.OBJ"));
}

TEST_F(DosFiles, DotDotStaysInsideTheDrive) {
  std::string full;
  ASSERT_EQ(full_dos_path("..\\..\\..\\README", full), 0);
  EXPECT_EQ(full, "C:\\README");
  ASSERT_EQ(change_dir("SRC\\LIB"), 0);
  ASSERT_EQ(full_dos_path("..\\..\\..\\SRC", full), 0);
  EXPECT_EQ(full, "C:\\SRC");
  std::string host_path;
  ASSERT_EQ(resolve_dos_path("..\\..\\..\\..", host_path), 0);
  EXPECT_EQ(host_path, h.drive().path().string());
}

TEST_F(DosFiles, CurrentDirectoryPerDrive) {
  std::string dir;
  ASSERT_EQ(GETCDIR(0, dir), 0);
  EXPECT_EQ(dir, "");
  ASSERT_EQ(change_dir("\\src\\lib"), 0);
  ASSERT_EQ(GETCDIR(3, dir), 0);
  EXPECT_EQ(dir, "SRC\\LIB");
  EXPECT_TRUE(FILEEXST("UTIL.OBJ"));
  EXPECT_EQ(change_dir("NOWHERE"), doserr::kPathNotFound);
  EXPECT_EQ(change_dir("UTIL.OBJ"), doserr::kPathNotFound);
}

TEST_F(DosFiles, UnmappedDrives) {
  std::string dir;
  EXPECT_EQ(GETCDIR(4, dir), doserr::kInvalidDrive);  // D:
  EXPECT_EQ(GETCDRIV(), 2);
  SETCDRIV(3);
  EXPECT_EQ(GETCDRIV(), 2);  // D: cannot be made current
  EXPECT_EQ(LASTDRIV(), 2);
  EXPECT_FALSE(FILEEXST("D:\\README"));
  int status = -1;
  EXPECT_EQ(CHKFNAME("D:\\X.LIB", status), 0);
  EXPECT_EQ(status, doserr::kPathNotFound);
}

TEST_F(DosFiles, SecondDriveAndLastDrive) {
  test::TempDir other;
  other.write("TOOLS/LINK.EXE", "MZ");
  h.extra_drives = ";e=" + other.path().string();
  h.reset();
  EXPECT_EQ(LASTDRIV(), 4);
  EXPECT_TRUE(FILEEXST("E:\\TOOLS\\LINK.EXE"));
  SETCDRIV(4);
  EXPECT_EQ(GETCDRIV(), 4);
  EXPECT_TRUE(FILEEXST("TOOLS\\LINK.EXE"));
  EXPECT_EQ(drive_mapping_text(), "C=" + h.drive().path().string() + ";E=" + other.path().string());
}

TEST_F(DosFiles, CheckFileNameCodes) {
  h.drive().write("EXISTS.LIB", "");
  struct Case {
    const char* name;
    int code;
    int status;
  } cases[] = {
      {"NEW.LIB", 0, 0},
      {"", 0, doserr::kFileNotFound},
      {"C:", 0, doserr::kFileNotFound},
      {"NOSUCH\\X.LIB", 0, doserr::kPathNotFound},
      {"EMPTY", 0, doserr::kAccessDenied},
      {"EXISTS.LIB", 0, doserr::kFileExists},
      {"exists.lib", 0, doserr::kFileExists},
      {"MY LIB", ' ', -1},
      {"A?.LIB", '?', -1},
      {"A|B[", '|', -1},
  };
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_EQ(CHKFNAME(c.name, status), c.code) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
  EXPECT_FALSE(h.drive().exists("NEW.LIB"));  // the test file is removed again
}

TEST_F(DosFiles, CheckFileNameInReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  h.drive().mkdir("RO");
  chmod((h.drive().path() / "RO").c_str(), 0555);
  int status = -1;
  EXPECT_EQ(CHKFNAME("RO\\X.LIB", status), 0);
  EXPECT_EQ(status, doserr::kAccessDenied);
}

TEST_F(DosFiles, DirectorySearchOrderAndMask) {
  h.drive().write("SRC/b.obj", "");
  h.drive().write("SRC/A2.OBJ", "");
  h.drive().mkdir("SRC/X.OBJ");  // a directory is never taken for a file
  std::string buf;
  std::vector<std::string> files;
  for (int err = DIRFIRST("SRC\\*.OBJ", 0, buf); err == 0; err = DIRNEXT(buf)) {
    files.push_back(buf.substr(0, buf.find('\0')));
    EXPECT_EQ(buf.size(), 13u);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"A2.OBJ", "APP.OBJ", "B.OBJ"}));
  std::vector<std::string> dirs;
  for (int err = DIRFIRST("\\SRC\\????????.???", 16, buf); err == 0; err = DIRNEXT(buf)) {
    dirs.push_back(buf.substr(0, buf.find('\0')));
  }
  EXPECT_EQ(dirs, (std::vector<std::string>{".", "..", "LIB", "X.OBJ"}));
  dirs.clear();
  for (int err = DIRFIRST("\\????????.???", 16, buf); err == 0; err = DIRNEXT(buf)) {
    dirs.push_back(buf.substr(0, buf.find('\0')));
  }
  EXPECT_EQ(dirs, (std::vector<std::string>{"EMPTY", "SRC"}));  // no "." in the root
  EXPECT_EQ(DIRFIRST("EMPTY\\*.*", 0, buf), doserr::kNoMoreFiles);
  EXPECT_EQ(DIRFIRST("NOSUCH\\*.*", 0, buf), doserr::kPathNotFound);
}

// The host's order of a directory's entries, which decides DOSBox's numbers.
std::vector<std::string> host_order(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d != nullptr ? readdir(d) : nullptr) names.emplace_back(e->d_name);
  if (d != nullptr) closedir(d);
  return names;
}

std::vector<std::string> search(const std::string& pattern, int mask) {
  std::vector<std::string> names;
  std::string buf;
  for (int err = DIRFIRST(pattern, mask, buf); err == 0; err = DIRNEXT(buf)) names.push_back(buf.substr(0, buf.find('\0')));
  return names;
}

std::string read_through(const std::string& dos_name) {
  std::string text;
  if (open_binary(1, dos_name) != 0) return "(not opened)";
  std::uint8_t bytes[64] = {};
  const std::size_t n = read_binary(1, 0, bytes, sizeof bytes);
  close_file(1);
  return std::string(bytes, bytes + n);
}

TEST_F(DosFiles, InvisibleHostEntriesAreNeverListedOrOpened) {
  namespace fs = std::filesystem;
  auto root = h.drive().path();
  ASSERT_EQ(mkfifo((root / "PIPE.OBJ").c_str(), 0644), 0);
  fs::create_symlink(root / "missing", root / "BROKEN.OBJ");
  h.drive().write("A+B.OBJ", "plus");  // DOSBox shows it as it is, DOS cannot open it
  h.drive().write("a.b.c", "dots");      // DOSBox shows A.B.C, which is no DOS name either
  EXPECT_EQ(search("*.*", 0), std::vector<std::string>{"README"});
  EXPECT_FALSE(FILEEXST("A.B.C"));
  EXPECT_NE(open_binary(1, "PIPE.OBJ"), 0);
  EXPECT_FALSE(FILEEXST("PIPE.OBJ"));
  EXPECT_FALSE(FILEEXST("A+B.OBJ"));
  EXPECT_NE(open_output(1, "PIPE.OBJ"), 0);
  EXPECT_NE(open_output(1, "BROKEN.OBJ"), 0);  // no file is made through the link
  EXPECT_FALSE(fs::exists(root / "missing"));
}

// Host names that are no DOS names are seen under DOSBox's aliases, in the
// listing, in paths, and as the start directory.
TEST_F(DosFiles, LongHostNamesAreSeenUnderDosboxAliases) {
  h.drive().write("HiTechCharles__QBasic_AppsGames/very long name.obj", "deep");
  h.drive().write("my objects/Module.obj", "mod");
  h.drive().write("verylongname.obj", "long");
  EXPECT_EQ(search("*.*", 16), (std::vector<std::string>{"EMPTY", "HITECH~1", "MYOBJE~1", "SRC"}));
  EXPECT_EQ(search("*.OBJ", 0), std::vector<std::string>{"VERYLO~1.OBJ"});
  EXPECT_EQ(search("\\HITECH~1\\*.OBJ", 0), std::vector<std::string>{"VERYLO~1.OBJ"});
  EXPECT_EQ(read_through("C:\\HITECH~1\\VERYLO~1.OBJ"), "deep");
  EXPECT_EQ(read_through("myobje~1\\module.obj"), "mod");
  EXPECT_EQ(full_dos_name("my objects"), "my objects");  // no DOS name: the long name is not one
  EXPECT_EQ(full_dos_name("\\HITECH~1\\.\\VERYLO~1.OBJ"), "C:\\HITECH~1\\VERYLO~1.OBJ");
  ASSERT_EQ(change_dir("\\HITECH~1"), 0);
  EXPECT_EQ(current_dos_directory(), "C:\\HITECH~1");
  // A new file beside them is no alias and takes no number.
  ASSERT_EQ(open_output(1, "VERYLO~2.OBJ"), 0);
  close_file(1);
  EXPECT_TRUE(h.drive().exists("HiTechCharles__QBasic_AppsGames/VERYLO~2.OBJ"));
  EXPECT_EQ(search("*.OBJ", 0), (std::vector<std::string>{"VERYLO~1.OBJ", "VERYLO~2.OBJ"}));
  EXPECT_EQ(read_through("VERYLO~1.OBJ"), "deep");

  h.start_subdir = "HiTechCharles__QBasic_AppsGames";
  h.reset();
  EXPECT_EQ(current_dos_directory(), "C:\\HITECH~1");
}

// Names that differ only in case: the one the host lists first keeps the
// name, the others get aliases, as in DOSBox.
TEST_F(DosFiles, NamesThatDifferOnlyInCaseGetAliases) {
  h.drive().write("APP.OBJ", "upper");
  h.drive().write("app.obj", "lower");
  h.drive().write("App.Obj", "mixed");
  std::vector<std::string> order;
  for (const std::string& name : host_order(h.drive().path())) {
    if (name == "APP.OBJ" || name == "app.obj" || name == "App.Obj") order.push_back(name);
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(search("APP*.OBJ", 0), (std::vector<std::string>{"APP.OBJ", "APP~1.OBJ", "APP~2.OBJ"}));
  EXPECT_EQ(read_through("APP.OBJ"), h.drive().read(order[0]));
  EXPECT_EQ(read_through("APP~1.OBJ"), h.drive().read(order[1]));
  EXPECT_EQ(read_through("APP~2.OBJ"), h.drive().read(order[2]));
}

TEST_F(DosFiles, OpenCloseKillAndStamp) {
  int handle = 0;
  EXPECT_EQ(DOSOPEN("NOSUCH.OBJ", 0, 0, handle), doserr::kFileNotFound);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(DOSOPEN("SRC", 0, 0, handle), doserr::kAccessDenied);
  ASSERT_EQ(DOSOPEN("README", 0, 0, handle), 0);
  EXPECT_NE(handle, 0);
  struct timespec times[2] = {{0, 0}, {0, 0}};
  struct tm tm {};
  tm.tm_year = 88;
  tm.tm_mon = 4;
  tm.tm_mday = 3;
  tm.tm_hour = 9;
  tm.tm_min = 7;
  tm.tm_sec = 31;
  tm.tm_isdst = -1;
  times[0].tv_sec = times[1].tv_sec = mktime(&tm);
  ASSERT_EQ(utimensat(AT_FDCWD, (h.drive().path() / "readme").c_str(), times, 0), 0);
  int mo, d, y, hr, mi, s;
  ASSERT_EQ(FILESTMP(handle, mo, d, y, hr, mi, s), 0);
  EXPECT_EQ(std::vector<int>({mo, d, y, hr, mi, s}), std::vector<int>({5, 3, 1988, 9, 7, 30}));
  EXPECT_EQ(DOSCLOSE(handle), 0);
  EXPECT_EQ(DOSCLOSE(handle), doserr::kInvalidHandle);
  EXPECT_EQ(DOSKILL("README"), 0);
  EXPECT_EQ(DOSKILL("README"), doserr::kFileNotFound);
  EXPECT_EQ(DOSKILL("EMPTY"), doserr::kAccessDenied);
}

TEST_F(DosFiles, CreatedNamesAreUpperCaseOrReuseAnExistingEntry) {
  ASSERT_EQ(open_output(1, "TALMOREX.hdr"), 0);
  close_file(1);
  EXPECT_TRUE(h.drive().exists("TALMOREX.HDR"));
  EXPECT_FALSE(h.drive().exists("TALMOREX.hdr"));
  ASSERT_EQ(open_output(1, "SRC\\APP.OBJ"), 0);  // the existing App.obj
  close_file(1);
  EXPECT_TRUE(h.drive().exists("SRC/App.obj"));
  EXPECT_FALSE(h.drive().exists("SRC/APP.OBJ"));
  ASSERT_EQ(open_output(1, "src\\verylongname.library"), 0);  // DOS keeps 8.3
  close_file(1);
  EXPECT_TRUE(h.drive().exists("SRC/VERYLONG.LIB"));
  // Written as a replacement: beside, then renamed into place under the
  // upper-case name.
  const auto replace = [](const std::string& name) {
    Replacement replacement;
    int err = replacement.add(name);
    if (err == doserr::kOk) err = open_output(1, name);
    if (err != doserr::kOk) return err;
    err = write_text(1, "\x07");
    const int closed = close_output(1);
    return err != doserr::kOk ? err : closed != doserr::kOk ? closed : replacement.commit();
  };
  ASSERT_EQ(replace("apP\\orders.Lib"), doserr::kPathNotFound);
  h.drive().mkdir("APP");
  ASSERT_EQ(replace("apP\\orders.Lib"), 0);
  EXPECT_EQ(h.drive().read("APP/ORDERS.LIB"), "\x07");
  EXPECT_EQ(test::hidden_entries(h.drive().path() / "APP"), std::vector<std::string>{});
}

// An entry that is not visible but has the name a new file would get, on the
// host or as DOSBox shows it, keeps the file from being made: the name would
// not reach it.
TEST_F(DosFiles, AnInvisibleEntryOfTheNameIsInTheWay) {
  namespace fs = std::filesystem;
  ASSERT_EQ(mkfifo((h.drive().path() / "Pipe.Lib").c_str(), 0644), 0);
  fs::create_symlink("/nonexistent", h.drive().path() / "LINK.LIB");
  int status = -1;
  for (const char* name : {"PIPE.LIB", "pipe.lib", "LINK.LIB"}) {
    EXPECT_EQ(open_output(1, name), doserr::kAccessDenied) << name;
    EXPECT_EQ(CHKFNAME(name, status), 0) << name;  // no forbidden character
    EXPECT_EQ(status, doserr::kAccessDenied) << name;
  }
  EXPECT_FALSE(h.drive().exists("PIPE.LIB"));
  EXPECT_FALSE(fs::exists("/nonexistent"));
}

// What the program cannot see of a directory, and why, for the command line.
TEST_F(DosFiles, UnseenEntriesSayWhy) {
  namespace fs = std::filesystem;
  h.drive().write("SRC/a+b.obj", "");
  h.drive().write("SRC/long name.obj", "");  // seen, as LONGNA~1.OBJ
  ASSERT_EQ(mkfifo((h.drive().path() / "SRC/PIPE").c_str(), 0644), 0);
  fs::create_symlink("/etc", h.drive().path() / "SRC/OUT");
  std::vector<UnseenEntry> unseen;
  ASSERT_EQ(unseen_entries("\\src", unseen), 0);
  std::map<std::string, std::string> why;
  for (const UnseenEntry& e : unseen) why[e.host_name] = e.why;
  EXPECT_EQ(why, (std::map<std::string, std::string>{
                     {"a+b.obj", "its name has no DOS form (DOSBox shows it as A+B.OBJ)"},
                     {"PIPE", "it is neither a file nor a directory"},
                     {"OUT", "it is a link that leads out of the drive, nowhere or round in a loop"}}));
  EXPECT_EQ(unseen_entries("\\NOSUCH", unseen), doserr::kPathNotFound);
  EXPECT_EQ(unseen_entries("\\SRC\\APP.OBJ", unseen), doserr::kPathNotFound);
}

// A host path given where a DOS path is wanted: its DOS name on the drive
// that holds it most deeply, or where the way to it is blocked and why.
TEST_F(DosFiles, HostPathsLeadToTheirDosNames) {
  namespace fs = std::filesystem;
  test::TempDir outside;
  h.drive().write("HiTechCharles__QBasic_AppsGames/very long name.obj", "");
  h.drive().write("odd+dir/X.OBJ", "");
  h.drive().mkdir("NESTED/Deeper");
  fs::create_directory_symlink(outside.path(), h.drive().path() / "AWAY");
  fs::create_directory_symlink("SRC", h.drive().path() / "INSIDE");
  const std::string root = fs::canonical(h.drive().path()).string();
  h.extra_drives = ";D=" + root + "/NESTED";
  h.start_subdir = "SRC";
  h.reset();
  const struct {
    std::string path;
    bool exists;
    int drive;
    std::string dos;
    std::string unseen;  // below the root
    std::string why;
  } cases[] = {
      {root, true, 2, "C:\\", "", ""},
      {"App.obj", true, 2, "C:\\SRC\\APP.OBJ", "", ""},  // relative to the start directory
      {"../SRC/./LIB/util.OBJ", true, 2, "C:\\SRC\\LIB\\UTIL.OBJ", "", ""},
      {root + "/HiTechCharles__QBasic_AppsGames/very long name.obj", true, 2, "C:\\HITECH~1\\VERYLO~1.OBJ", "", ""},
      {root + "/INSIDE/App.obj", true, 2, "C:\\SRC\\APP.OBJ", "", ""},  // where the link leads
      {root + "/NESTED/Deeper", true, 3, "D:\\DEEPER", "", ""},
      {root + "/odd+dir/X.OBJ", true, 2, "", "/odd+dir", "its name has no DOS form (DOSBox shows it as ODD+DIR)"},
      {root + "/AWAY", true, -1, "", "", ""},
      {outside.path().string(), true, -1, "", "", ""},
      {root + "/SRC/nosuch.obj", false, -1, "", "", ""},
      {"", false, -1, "", "", ""},
  };
  for (const auto& c : cases) {
    const HostEntryPlace place = locate_host_entry(c.path);
    EXPECT_EQ(place.exists, c.exists) << c.path;
    EXPECT_EQ(place.drive, c.drive) << c.path;
    EXPECT_EQ(place.dos, c.dos) << c.path;
    EXPECT_EQ(place.unseen, c.unseen.empty() ? "" : root + c.unseen) << c.path;
    EXPECT_EQ(place.why, c.why) << c.path;
  }
}

TEST(DosEnvironment, PathInDosForm) {
  ScriptedHost h;
  test::TempDir outside;
  h.drive().mkdir("BIN");
  h.drive().mkdir("QB/Tools");
  h.drive().mkdir("My Tools");
  h.drive().mkdir("a+b");
  h.env["PATH"] = (h.drive().path() / "BIN").string() + ":" + outside.path().string() + ":" +
                  (h.drive().path() / "QB/Tools").string() + ":/nonexistent:" +
                  (h.drive().path() / "My Tools").string() + ":" + (h.drive().path() / "a+b").string();
  h.env["LIB"] = "C:\\QB";
  h.reset();
  EXPECT_EQ(dos_getenv("PATH"), "C:\\BIN;C:\\QB\\TOOLS;C:\\MYTOOL~1");
  EXPECT_EQ(dos_getenv("LIB"), "C:\\QB");
  EXPECT_EQ(dos_getenv("LINK"), "");
  h.env["TALMOREX_PATH"] = "C:\\DOS;C:\\BIN";
  h.env["TALMOREX_LINK"] = "C:\\LINKLIBS";
  h.reset();
  EXPECT_EQ(dos_getenv("PATH"), "C:\\DOS;C:\\BIN");
  EXPECT_EQ(dos_getenv("LINK"), "C:\\LINKLIBS");
}

TEST(DosStart, StartDirectoryBecomesCurrentDirectory) {
  ScriptedHost h;
  h.drive().mkdir("Work/Sub");
  h.start_subdir = "Work/Sub";
  h.reset();
  std::string dir;
  ASSERT_EQ(GETCDIR(0, dir), 0);
  EXPECT_EQ(dir, "WORK\\SUB");
  h.drive().mkdir("Work/long directory");
  h.start_subdir = "Work/long directory";
  h.reset();
  ASSERT_EQ(GETCDIR(0, dir), 0);
  EXPECT_EQ(dir, "WORK\\LONGDI~1");
  h.drive().mkdir("Work/a+b");
  h.start_subdir = "Work/a+b";
  h.reset();
  ASSERT_EQ(GETCDIR(0, dir), 0);
  EXPECT_EQ(dir, "");  // no DOS name reaches it: the root
}

}  // namespace
}  // namespace tx

namespace tx {
namespace {

TEST(DosListings, ChangesAreSeenAtOnce) {
  test::ScriptedHost h;
  h.drive().write("A.OBJ", "");
  EXPECT_TRUE(FILEEXST("A.OBJ"));
  h.drive().write("B.OBJ", "");  // changed behind the program's back
  EXPECT_TRUE(FILEEXST("B.OBJ"));
  ASSERT_EQ(open_output(1, "C.OBJ"), 0);
  close_file(1);
  EXPECT_TRUE(FILEEXST("C.OBJ"));
  EXPECT_EQ(DOSKILL("A.OBJ"), 0);
  EXPECT_FALSE(FILEEXST("A.OBJ"));
  std::filesystem::remove(h.drive().path() / "B.OBJ");
  EXPECT_FALSE(FILEEXST("B.OBJ"));
}

}  // namespace
}  // namespace tx

namespace tx {
namespace {

namespace fs = std::filesystem;

// Links in a drive: visible, and followed, only where they lead inside it,
// and to no directory on the way to themselves.
class DosLinks : public ::testing::Test {
 protected:
  test::ScriptedHost h;
  test::TempDir outside;
  fs::path root() { return h.drive().path(); }

  void SetUp() override {
    h.drive().write("SRC/REAL.OBJ", "real");
    h.drive().mkdir("SUB");
    h.drive().mkdir("P");
    h.drive().mkdir("R");
    outside.write("SECRET.OBJ", "secret");
    outside.mkdir("DIR");
    fs::create_symlink("SRC/REAL.OBJ", root() / "IN.OBJ");
    fs::create_directory_symlink("SRC", root() / "INDIR");
    fs::create_directory_symlink(root() / "SRC", root() / "ABS");
    fs::create_directory_symlink("../SRC", root() / "SUB/SIDE");
    fs::create_symlink(outside.path() / "SECRET.OBJ", root() / "OUT.OBJ");
    fs::create_directory_symlink(outside.path() / "DIR", root() / "OUT");
    fs::create_directory_symlink(".", root() / "LOOP");
    fs::create_directory_symlink("..", root() / "SRC/UP");
    // Two links that make a loop only together: \P\Q is \R, whose S is \P.
    fs::create_directory_symlink("../R", root() / "P/Q");
    fs::create_directory_symlink("../P", root() / "R/S");
  }
  std::vector<std::string> search(const std::string& pattern, int mask) {
    std::vector<std::string> names;
    std::string buf;
    for (int err = DIRFIRST(pattern, mask, buf); err == 0; err = DIRNEXT(buf)) {
      names.push_back(buf.substr(0, buf.find('\0')));
    }
    return names;
  }
};

TEST_F(DosLinks, OnlyLinksThatStayInsideAreListed) {
  EXPECT_EQ(search("*.OBJ", 0), std::vector<std::string>{"IN.OBJ"});
  EXPECT_EQ(search("*.*", 16), (std::vector<std::string>{"ABS", "INDIR", "P", "R", "SRC", "SUB"}));
  EXPECT_EQ(search("\\SRC\\*.*", 16), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(search("\\SUB\\*.*", 16), (std::vector<std::string>{".", "..", "SIDE"}));
  EXPECT_EQ(search("\\P\\*.*", 16), (std::vector<std::string>{".", "..", "Q"}));
  EXPECT_EQ(search("\\P\\Q\\*.*", 16), (std::vector<std::string>{".", ".."}));  // S would be \P again
  EXPECT_EQ(search("\\R\\*.*", 16), (std::vector<std::string>{".", "..", "S"}));
}

TEST_F(DosLinks, InsideLinksAreFollowedOutsideOnesAreNot) {
  EXPECT_TRUE(FILEEXST("IN.OBJ"));
  EXPECT_TRUE(FILEEXST("INDIR\\REAL.OBJ"));
  EXPECT_TRUE(FILEEXST("ABS\\REAL.OBJ"));
  EXPECT_TRUE(FILEEXST("SUB\\SIDE\\REAL.OBJ"));
  ASSERT_EQ(open_binary(1, "IN.OBJ"), 0);
  std::uint8_t bytes[4] = {};
  EXPECT_EQ(read_binary(1, 0, bytes, 4), 4u);
  close_file(1);
  EXPECT_EQ(std::string(bytes, bytes + 4), "real");

  EXPECT_FALSE(FILEEXST("OUT.OBJ"));
  EXPECT_NE(open_binary(1, "OUT.OBJ"), 0);
  EXPECT_EQ(open_output(1, "OUT.OBJ"), doserr::kAccessDenied);  // not made beside the link either
  EXPECT_EQ(open_output(1, "OUT\\X.TXT"), doserr::kPathNotFound);
  EXPECT_EQ(open_random(1, "OUT\\X.DAT", 4, 1), doserr::kPathNotFound);
  EXPECT_EQ(change_dir("OUT"), doserr::kPathNotFound);
  EXPECT_EQ(change_dir("LOOP"), doserr::kPathNotFound);
  EXPECT_EQ(change_dir("P\\Q\\S"), doserr::kPathNotFound);
  int status = -1;
  EXPECT_EQ(CHKFNAME("OUT\\X.LIB", status), 0);
  EXPECT_EQ(status, doserr::kPathNotFound);
  EXPECT_EQ(CHKFNAME("OUT.OBJ", status), 0);
  EXPECT_EQ(status, doserr::kAccessDenied);
  EXPECT_EQ(DOSKILL("OUT.OBJ"), doserr::kFileNotFound);
  EXPECT_EQ(DOSKILL("OUT\\..\\OUT.OBJ"), doserr::kPathNotFound);

  // Deleting an inside link removes the link, never what it leads to.
  EXPECT_EQ(DOSKILL("IN.OBJ"), 0);
  EXPECT_FALSE(fs::is_symlink(root() / "IN.OBJ"));
  EXPECT_EQ(h.drive().read("SRC/REAL.OBJ"), "real");
  EXPECT_EQ(outside.read("SECRET.OBJ"), "secret");
  EXPECT_TRUE(fs::is_empty(outside.path() / "DIR"));
}

TEST_F(DosLinks, TheProgramsOwnFilesNeverFollowALink) {
  fs::create_symlink("SRC/REAL.OBJ", root() / "TALMOREX.DEF");
  fs::create_symlink("SRC/REAL.OBJ", root() / "talmorex.idx");
  EXPECT_TRUE(FILEEXST("IN.OBJ"));  // the same link under another name is followed
  EXPECT_FALSE(FILEEXST("TALMOREX.DEF"));
  EXPECT_EQ(open_random(1, "TALMOREX.DEF", 675, 1), doserr::kAccessDenied);
  EXPECT_EQ(open_output(1, "TALMOREX.IDX"), doserr::kAccessDenied);
  int handle = 0;
  EXPECT_NE(DOSOPEN("TALMOREX.DEF", 2, 0, handle), 0);
  EXPECT_EQ(h.drive().read("SRC/REAL.OBJ"), "real");
  EXPECT_TRUE(fs::is_symlink(root() / "TALMOREX.DEF"));
}

}  // namespace
}  // namespace tx
