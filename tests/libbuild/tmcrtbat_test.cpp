// The batch file ML.BAT: its heading, the lines for each library wanted, and
// the check of the configured tools.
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

const Lines kHeading = {
    "ECHO OFF",
    "ECHO Doing the actual creation of the LIB or QLB or both",
    "ECHO Please wait this may take a while",
    "ECHO ---------------------------------------------------",
    "ECHO Check the file LIBLIB.ERS, in your default directory, for lib errors",
    "ECHO Check the file LIBLINK.ERS, in your default directory, for link errors",
};

Lines with_heading(const Lines& body) {
  Lines lines = kHeading;
  lines.insert(lines.end(), body.begin(), body.end());
  return lines;
}

class BatchFile : public ::testing::Test {
 protected:
  BatchFile() {
    host.drive().mkdir("WORK");
    host.drive().write("BIN/LIB.EXE", "tool");
    host.drive().write("BIN/LINK.EXE", "tool");
  }

  Outcome write(const std::string& lib, const std::string& qlb) {
    return test::run_call([&] { error = TMCRTBAT(lib, qlb, test::make_defaults(defaults)); });
  }
  std::string batch() { return host.drive().read("WORK/ML.BAT"); }

  ScriptedHost host{{"Enter"}};
  FixtureDefaults defaults;
  int error = -1;  // what the last TMCRTBAT that returned gave
};

TEST_F(BatchFile, Lines) {
  struct Case {
    const char* what;
    std::string lib, qlb;
    bool lib_exists;
    std::string map;
    Lines body;
  } cases[] = {
      {"example", "C:\\LIB\\MY.LIB", "C:\\LIB\\MY.QLB", true, "N",
       {"DEL C:\\LIB\\MY.LIB", "C:\\BIN\\LIB.EXE < C:\\WORK\\LIBRARY.MAK > LIBLIB.ERS",
        "DEL C:\\WORK\\LIBRARY.MAK > LIBLIB.RES",
        "C:\\BIN\\LINK.EXE < C:\\WORK\\QUICKLIB.MQL > LIBLINK.ERS", "DEL C:\\WORK\\QUICKLIB.MQL",
        "DEL C:\\WORK\\MY.MAP"}},
      {"neither library", "", "", false, "N", {}},
      {"a new LIB library is not deleted", "C:\\LIB\\MY.LIB", "", false, "N",
       {"C:\\BIN\\LIB.EXE < C:\\WORK\\LIBRARY.MAK > LIBLIB.ERS",
        "DEL C:\\WORK\\LIBRARY.MAK > LIBLIB.RES"}},
      {"a map is kept", "", "C:\\LIB\\MY.QLB", false, "Y",
       {"C:\\BIN\\LINK.EXE < C:\\WORK\\QUICKLIB.MQL > LIBLINK.ERS", "DEL C:\\WORK\\QUICKLIB.MQL"}},
      {"map base after the last backslash", "", "C:\\Q.B\\MYLIB.QLB", false, "N",
       {"C:\\BIN\\LINK.EXE < C:\\WORK\\QUICKLIB.MQL > LIBLINK.ERS", "DEL C:\\WORK\\QUICKLIB.MQL",
        "DEL C:\\WORK\\MYLIB.MAP"}},
      {"map base without a directory", "", "MYLIB.QLB", false, "N",
       {"C:\\BIN\\LINK.EXE < C:\\WORK\\QUICKLIB.MQL > LIBLINK.ERS", "DEL C:\\WORK\\QUICKLIB.MQL",
        "DEL C:\\WORK\\MYLIB.MAP"}},
  };
  host.drive().mkdir("LIB");
  for (const auto& c : cases) {
    std::filesystem::remove(host.drive().path() / "LIB" / "MY.LIB");
    if (c.lib_exists) host.drive().write("LIB/MY.LIB", "old");
    defaults.map = c.map;
    ASSERT_EQ(write(c.lib, c.qlb), Outcome::Returned) << c.what;
    EXPECT_EQ(error, doserr::kOk) << c.what;
    EXPECT_EQ(batch(), crlf(with_heading(c.body))) << c.what;
  }
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(BatchFile, AnExistingQuickLibraryIsNotDeletedFirst) {
  host.drive().write("MY.QLB", "old");
  ASSERT_EQ(write("", "C:\\MY.QLB"), Outcome::Returned);
  EXPECT_EQ(batch().find("DEL C:\\MY.QLB"), std::string::npos);
}

TEST_F(BatchFile, WorkDirectoryAtTheRoot) {
  defaults.directory = "\\";
  ASSERT_EQ(write("C:\\MY.LIB", ""), Outcome::Returned);
  EXPECT_EQ(host.drive().read("ML.BAT"),
            crlf(with_heading({"C:\\BIN\\LIB.EXE < C:\\LIBRARY.MAK > LIBLIB.ERS",
                               "DEL C:\\LIBRARY.MAK > LIBLIB.RES"})));
}

TEST_F(BatchFile, MissingTools) {
  struct Case {
    const char* what;
    bool lib_wanted, qlb_wanted, librarian_there, linker_there;
    std::string reported;  // empty: no message
  } cases[] = {
      {"librarian missing", true, true, false, true, "C:\\BIN\\LIB.EXE"},
      {"linker missing", true, true, true, false, "C:\\BIN\\LINK.EXE"},
      {"both missing: the linker is named", true, true, false, false, "C:\\BIN\\LINK.EXE"},
      {"a tool not needed is not checked", false, true, false, true, ""},
      {"nor the linker", true, false, true, false, ""},
      {"nothing wanted", false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(host.drive().path() / "BIN" / "LIB.EXE");
    std::filesystem::remove(host.drive().path() / "BIN" / "LINK.EXE");
    std::filesystem::remove(host.drive().path() / "WORK" / "ML.BAT");
    if (c.librarian_there) host.drive().write("BIN/LIB.EXE", "tool");
    if (c.linker_there) host.drive().write("BIN/LINK.EXE", "tool");
    host.reset();
    const Outcome outcome = write(c.lib_wanted ? "C:\\MY.LIB" : "", c.qlb_wanted ? "C:\\MY.QLB" : "");
    // The batch file is written in full either way, and stays on disk.
    const std::string text = batch();
    EXPECT_EQ(text.find("LIB.EXE <") != std::string::npos, c.lib_wanted) << c.what;
    EXPECT_EQ(text.find("LINK.EXE <") != std::string::npos, c.qlb_wanted) << c.what;
    if (c.reported.empty()) {
      EXPECT_EQ(outcome, Outcome::Returned) << c.what;
      EXPECT_EQ(host.con().bells, 0) << c.what;
      continue;
    }
    EXPECT_EQ(outcome, Outcome::Restarted) << c.what;
    EXPECT_EQ(host.con().bells, 1) << c.what;  // one message only
    ASSERT_EQ(host.con().keys_read(), 1u) << c.what;
    const ScreenCells& shot = host.con().snapshot(0);
    EXPECT_TRUE(test::screen_contains(shot, " " + c.reported + " ")) << c.what;
    EXPECT_TRUE(test::screen_contains(shot, "Not found.  You need to update your defaults!")) << c.what;
    EXPECT_EQ(test::message_lines(shot, c.reported),
              (Lines{c.reported, "Not found.  You need to update your defaults!"}))
        << c.what;
    EXPECT_FALSE(test::screen_contains(host.con().cells, "Not found.")) << c.what;  // cleared
  }
}

TEST_F(BatchFile, AWorkDirectoryThatDoesNotExistIsReported) {
  defaults.directory = "\\NOSUCH\\";
  EXPECT_EQ(write("C:\\LIB\\MY.LIB", ""), Outcome::Restarted);
  ASSERT_EQ(host.con().snapshots.size(), 1u);
  EXPECT_TRUE(test::screen_contains(host.con().snapshot(0), "C:\\NOSUCH\\ML.BAT"));
  EXPECT_TRUE(test::screen_contains(host.con().snapshot(0), "cannot be created: the directory does not exist"));
  EXPECT_FALSE(host.drive().exists("NOSUCH"));
}

TEST_F(BatchFile, ToolFieldsAreTrimmed) {
  defaults.librarian = "  C:\\BIN\\LIB.EXE";
  ASSERT_EQ(write("C:\\MY.LIB", ""), Outcome::Returned);
  EXPECT_NE(batch().find("\r\nC:\\BIN\\LIB.EXE < C:\\WORK\\LIBRARY.MAK > LIBLIB.ERS\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tx
