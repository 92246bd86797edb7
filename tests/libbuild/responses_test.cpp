// The two response files: the line rules over tables of cases, then the
// files TMMKLIST writes from a database, byte by byte, and the check of the
// link libraries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "support/support.h"

namespace tx {
namespace {

using test::crlf;
using test::FixtureDefaults;
using test::Outcome;
using test::ScriptedHost;
using Lines = std::vector<std::string>;

// A stem of exactly n characters: a backslash and letters.
std::string stem_of(std::size_t n, char letter = 'A') { return "\\" + std::string(n - 1, letter); }

// ---- Pieces -------------------------------------------------------------------

TEST(ModuleStem, DropsOnlyTheExtensionAndTrims) {
  struct Case {
    std::string path;
    std::string stem;
  } cases[] = {
      {"\\SRC\\ALPHA.OBJ", "\\SRC\\ALPHA"},
      {"\\OBJ.V2\\UTIL.OBJ", "\\OBJ.V2\\UTIL"},  // a dotted directory keeps its dot
      {"\\A.B\\C.D.OBJ", "\\A.B\\C"},           // from the first "." after the last "\"
      {"\\SRC\\NOEXT", "\\SRC\\NOEXT"},
      {"UTIL.OBJ", "UTIL"},
      {std::string(64, '\0'), ""},  // a path field never written
  };
  for (const auto& c : cases) {
    std::string field = c.path;
    if (field.size() < 64) field.resize(64, ' ');
    EXPECT_EQ(module_stem(field), c.stem) << c.path;
  }
}

TEST(WorkPrefix, DriveAndTrimmedDirectory) {
  FixtureDefaults d;
  EXPECT_EQ(work_prefix(test::make_defaults(d)), "C:\\WORK\\");
  d.directory = "\\";
  EXPECT_EQ(work_prefix(test::make_defaults(d)), "C:\\");
  d.drive = "D:";
  d.directory = "\\WORK\\LIBS\\";
  EXPECT_EQ(work_prefix(test::make_defaults(d)), "D:\\WORK\\LIBS\\");
  // A record never written names no drive and no directory: the current one.
  EXPECT_EQ(work_prefix(DefaultsRecord{}), "");
}

TEST(QuicklibOptions, SegmentsFromTheModuleCount) {
  struct Case {
    int n;
    std::string flags;
    bool map;
    std::string options;
  } cases[] = {
      {15, "", false, "/Q /SEG:80 "},   {16, "", false, "/Q /SEG:96 "},
      {100, "", false, "/Q /SEG:176 "}, {0, "", false, "/Q /SEG:80 "},
      {20, "", false, "/Q /SEG:96 "},   {20, "", true, "/Q  /M/SEG:96 "},
      {20, "/NOE", false, "/Q /NOE/SEG:96 "}, {31, "/NOE", true, "/Q /NOE /M/SEG:96 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quicklib_options(c.flags, c.map, c.n), c.options) << c.n;
  }
}

TEST(LinkLibraryNames, NamesAfterEachComma) {
  struct Case {
    std::string field;
    Lines names;
  } cases[] = {
      {",A.LIB,B.LIB", {"A.LIB", "B.LIB"}},
      {",C:\\QB\\BQLB40.LIB", {"C:\\QB\\BQLB40.LIB"}},
      {"", {}},
      {"MYLIB.LIB", {"MYLIB.LIB"}},  // no comma: the whole field
  };
  for (const auto& c : cases) EXPECT_EQ(link_library_names(c.field), c.names) << c.field;
}

// ---- LIBRARY.MAK -----------------------------------------------------------------

TEST(LibraryResponse, Lines) {
  const std::string s49 = stem_of(49);
  const std::string s50 = stem_of(50);
  struct Case {
    const char* what;
    std::string flags;
    Lines stems;
    Lines body;  // the lines after the LIB name and the flags line
  } cases[] = {
      {"example", "", {"\\SRC\\ALPHA", "\\SRC\\BETA", "\\SRC\\GAMMA"},
       {"+\\SRC\\ALPHA+\\SRC\\BETA+\\SRC\\GAMMA ;"}},
      {"50 characters stay", "", {s49}, {"+" + s49 + " ;"}},
      {"51 characters are written, by the last module", "", {s50}, {"+" + s50 + " &", " ;"}},
      {"a flush in the middle", "", {s50, "\\C"}, {"+" + s50 + " &", "+\\C ;"}},
      {"50 then more", "", {s49, "\\C"}, {"+" + s49 + "+\\C &", " ;"}},
      {"no module", "", {}, {" ;"}},
      {"flags", "/PAGESIZE:32", {"\\X"}, {"+\\X ;"}},
  };
  for (const auto& c : cases) {
    Lines expected = {"C:\\LIB\\MY.LIB", "Y " + c.flags};
    expected.insert(expected.end(), c.body.begin(), c.body.end());
    EXPECT_EQ(library_response_lines("C:\\LIB\\MY.LIB", c.flags, c.stems), expected) << c.what;
  }
}

// ---- QUICKLIB.MQL ------------------------------------------------------------------

TEST(QuicklibResponse, Lines) {
  // With N = 20 and no flags the options are 11 characters.
  const std::string opt = "/Q /SEG:96 ";
  const std::string tail = ",C:\\LIB\\MY.QLB,,BQLB40.LIB;";
  const std::string s38 = stem_of(38);  // options + "+" + 38 = 50
  const std::string s39 = stem_of(39);  // 51
  struct Case {
    const char* what;
    Lines stems;
    Lines lines;
  } cases[] = {
      {"example", {"\\SRC\\ALPHA", "\\SRC\\BETA", "\\SRC\\GAMMA"},
       {opt + "+\\SRC\\ALPHA+\\SRC\\BETA+\\SRC\\GAMMA" + tail}},
      {"50 characters stay", {s38, "\\B"}, {opt + "+" + s38 + "+\\B" + tail}},
      {"51 characters continue with +", {s39, "\\B"}, {opt + "+" + s39 + "+", "+\\B" + tail}},
      {"the last module's overflow keeps the tail on its line", {s39}, {opt + "+" + s39 + tail}},
      {"two continuations", {s39, stem_of(50, 'B'), "\\C"},
       {opt + "+" + s39 + "+", "+" + stem_of(50, 'B') + "+", "+\\C" + tail}},
      {"no module", {}, {opt + tail}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quicklib_response_lines("C:\\LIB\\MY.QLB", "", ",BQLB40.LIB", false, 20, c.stems),
              c.lines)
        << c.what;
  }
}

TEST(QuicklibResponse, TailWithoutLibrariesAndTheMapOption) {
  EXPECT_EQ(quicklib_response_lines("C:\\LIB\\MY.QLB", "", "", false, 20, {"\\A"}),
            Lines{"/Q /SEG:96 +\\A,C:\\LIB\\MY.QLB,;"});
  EXPECT_EQ(quicklib_response_lines("C:\\LIB\\MY.QLB", "/NOE", "", true, 15, {"\\A"}),
            Lines{"/Q /NOE /M/SEG:80 +\\A,C:\\LIB\\MY.QLB,;"});
}

// ---- TMMKLIST on a database ----------------------------------------------------------

class ResponseFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // 20 modules; ALPHA, BETA and GAMMA are 2, 5 and 9.
    std::vector<test::FixtureModule> modules;
    for (int r = 1; r <= 20; ++r) modules.push_back({"\\SRC\\M" + std::to_string(r) + ".OBJ", {}, {}});
    modules[1].path = "\\SRC\\ALPHA.OBJ";
    modules[4].path = "\\SRC\\BETA.OBJ";
    modules[8].path = "\\SRC\\GAMMA.OBJ";
    test::write_database(modules);
    flags.assign(21, 0);
    flags[2] = flags[5] = flags[9] = 1;
    host.drive().mkdir("WORK");
  }

  Outcome make(ResponseFile kind, const std::string& name) {
    return test::run_call([&] { error = TMMKLIST(kind, name, flags, 20, test::make_defaults(defaults)); });
  }

  ScriptedHost host{{"Enter"}};
  int error = -1;  // what the last TMMKLIST that returned gave
  std::vector<int> flags;
  FixtureDefaults defaults;
};

TEST_F(ResponseFiles, LibraryExampleFile) {
  ASSERT_EQ(make(ResponseFile::Library, "C:\\LIB\\MY.LIB"), Outcome::Returned);
  EXPECT_EQ(error, doserr::kOk);
  EXPECT_EQ(host.drive().read("WORK/LIBRARY.MAK"),
            crlf({"C:\\LIB\\MY.LIB", "Y ", "+\\SRC\\ALPHA+\\SRC\\BETA+\\SRC\\GAMMA ;"}));
  EXPECT_FALSE(host.drive().exists("WORK/QUICKLIB.MQL"));
}

TEST_F(ResponseFiles, QuicklibExampleFile) {
  host.drive().write("BQLB40.LIB", "lib");
  defaults.link_libraries = ",BQLB40.LIB";
  ASSERT_EQ(make(ResponseFile::QuickLibrary, "C:\\LIB\\MY.QLB"), Outcome::Returned);
  EXPECT_EQ(error, doserr::kOk);
  EXPECT_EQ(host.drive().read("WORK/QUICKLIB.MQL"),
            crlf({"/Q /SEG:96 +\\SRC\\ALPHA+\\SRC\\BETA+\\SRC\\GAMMA,C:\\LIB\\MY.QLB,,BQLB40.LIB;"}));
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(ResponseFiles, OnlyFlagsOfOneCount) {
  flags[3] = 2;  // not a 1: not in the library
  flags[20] = 1;
  defaults.library_flags = "  /NOI ";
  ASSERT_EQ(make(ResponseFile::Library, "MY.LIB"), Outcome::Returned);
  EXPECT_EQ(host.drive().read("WORK/LIBRARY.MAK"),
            crlf({"MY.LIB", "Y /NOI", "+\\SRC\\ALPHA+\\SRC\\BETA+\\SRC\\GAMMA+\\SRC\\M20 ;"}));
}

TEST_F(ResponseFiles, LinkLibrariesCheckedInOrder) {
  struct Case {
    bool a_exists, b_exists;
    std::string reported;  // empty: none
  } cases[] = {{true, true, ""}, {true, false, "B.LIB"}, {false, false, "A.LIB"}, {false, true, "A.LIB"}};
  defaults.link_libraries = ",A.LIB,B.LIB";
  for (const auto& c : cases) {
    std::filesystem::remove(host.drive().path() / "A.LIB");
    std::filesystem::remove(host.drive().path() / "B.LIB");
    if (c.a_exists) host.drive().write("A.LIB", "a");
    if (c.b_exists) host.drive().write("B.LIB", "b");
    host.reset();  // a fresh console: bells and snapshots of this case only
    const Outcome outcome = make(ResponseFile::QuickLibrary, "C:\\LIB\\MY.QLB");
    if (c.reported.empty()) {
      EXPECT_EQ(outcome, Outcome::Returned);
      EXPECT_EQ(host.con().bells, 0);
      EXPECT_NE(host.drive().read("WORK/QUICKLIB.MQL"), "");
      continue;
    }
    EXPECT_EQ(outcome, Outcome::Restarted) << c.reported;
    EXPECT_EQ(host.con().bells, 1);
    ASSERT_EQ(host.con().keys_read(), 1u);
    const ScreenCells& shot = host.con().snapshot(0);
    EXPECT_TRUE(test::screen_contains(shot, " " + c.reported + " "));
    EXPECT_TRUE(test::screen_contains(shot, "Not found.  You need to update your defaults!"));
    EXPECT_TRUE(test::screen_contains(shot, "Press any key to return to the MAIN MENU "));
    EXPECT_EQ(test::message_lines(shot, c.reported),
              (Lines{c.reported, "Not found.  You need to update your defaults!", "",
                     "Press any key to return to the MAIN MENU"}));
    // Left behind empty, as the tools will find it.
    EXPECT_TRUE(host.drive().exists("WORK/QUICKLIB.MQL"));
    EXPECT_EQ(host.drive().read("WORK/QUICKLIB.MQL"), "");
    // The screen is cleared before the restart.
    EXPECT_FALSE(test::screen_contains(host.con().cells, "Not found."));
  }
}

TEST_F(ResponseFiles, FlagsShorterThanTheModuleCount) {
  flags.assign(4, 1);  // entries 0..3 only
  ASSERT_EQ(make(ResponseFile::Library, "MY.LIB"), Outcome::Returned);
  EXPECT_EQ(host.drive().read("WORK/LIBRARY.MAK"), crlf({"MY.LIB", "Y ", "+\\SRC\\M1+\\SRC\\ALPHA+\\SRC\\M3 ;"}));
}

TEST_F(ResponseFiles, MissingModuleFileIsNotCreated) {
  std::filesystem::remove(host.drive().path() / "TALMOREX.ODB");
  ASSERT_EQ(make(ResponseFile::Library, "MY.LIB"), Outcome::Returned);
  EXPECT_FALSE(host.drive().exists("TALMOREX.ODB"));
  EXPECT_EQ(host.drive().read("WORK/LIBRARY.MAK"), crlf({"MY.LIB", "Y ", "+++ ;"}));
}

// A response file whose few lines wait in the buffer until the close, on a
// disk that takes none of them: only the close can tell, and then the file
// is not left behind for the batch file to feed a tool.
TEST_F(ResponseFiles, AFailedCloseIsTheResult) {
  test::SmallDisk disk(host.drive().path() / "WORK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  host.drive().write("BQLB40.LIB", "lib");
  defaults.link_libraries = ",BQLB40.LIB";
  for (const auto& [kind, file] : {std::pair{ResponseFile::Library, "WORK/LIBRARY.MAK"},
                                   std::pair{ResponseFile::QuickLibrary, "WORK/QUICKLIB.MQL"}}) {
    disk.fill();
    ASSERT_EQ(make(kind, "C:\\LIB\\MY.LIB"), Outcome::Returned) << file;
    EXPECT_EQ(error, doserr::kDiskFull) << file;
    EXPECT_FALSE(host.drive().exists(file)) << file;
    std::filesystem::remove(host.drive().path() / "WORK/FILLER.DAT");
  }
}

}  // namespace
}  // namespace tx
