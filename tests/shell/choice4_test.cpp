// Choice 4 from the main menu to the fresh menu after it, through the
// scripted console, on a drive whose database the builder made: both
// libraries, neither, the refusals on the way, and the batch file run by the
// built-in interpreter (host scripts and DOSBox standing in for the tools) or
// by a COMSPEC wrapper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "shell/shell.h"
#include "support/omf.h"
#include "support/support.h"

namespace tx {
namespace {

using test::crlf;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;
namespace omf = test::omf;
using test::Keys;
using test::operator+;

const std::vector<std::string> kHeading = {
    "ECHO OFF",
    "ECHO Doing the actual creation of the LIB or QLB or both",
    "ECHO Please wait this may take a while",
    "ECHO ---------------------------------------------------",
    "ECHO Check the file LIBLIB.ERS, in your default directory, for lib errors",
    "ECHO Check the file LIBLINK.ERS, in your default directory, for link errors",
};

// The modules a library for APP.OBJ (externals alpha and gamma) needs:
// ALPHA, BETA (which ALPHA needs) and GAMMA, in the database's module order.
std::string needed_items() {
  const int n = 5;
  const int number = FREEFILE();
  EXPECT_EQ(open_module_file(number, n), doserr::kOk);
  std::string items;
  for (int r = 1; r <= n; ++r) {
    ModuleRecord rec;
    read_module(number, n, r, rec);
    const std::string stem = module_stem(rec.path);
    if (stem == "\\LIBS\\ALPHA" || stem == "\\LIBS\\BETA" || stem == "\\LIBS\\GAMMA") items += "+" + stem;
  }
  close_file(number);
  return items;
}

// From the menu: choice 4, into \APP, pick app.obj.
const Keys kPick = {"4", "Enter", "Down", "Enter"};
// Both libraries under C:\OUT\MY, the defaults as saved.
const Keys kBoth = {"Enter", "Alt-D", "C:\\OUT\\MY", "Enter", "Enter", "Enter", "Enter"};
// Neither library, the defaults as saved.
const Keys kNeither = {"N", "Enter", "N", "Enter", "Enter"};

class ChoiceFour : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_tag_direction();
    auto& d = host.drive();
    d.write("APP/APP.OBJ", omf::make_module({"MAIN"}, {"ALPHA", "GAMMA"}));
    d.write("LIBS/ALPHA.OBJ", omf::make_module({"ALPHA"}, {"BETA"}));
    d.write("LIBS/BETA.OBJ", omf::make_module({"BETA"}, {}));
    d.write("LIBS/GAMMA.OBJ", omf::make_module({"GAMMA"}, {}));
    d.write("LIBS/OTHER.OBJ", omf::make_module({"OTHER"}, {}));
    d.mkdir("OUT");
    d.mkdir("WORK");
    d.write("QB/BQLB40.LIB", "lib");
    // The tools: host scripts that copy their input to their output.
    tool("BIN/LIB.EXE", "cat\n");
    tool("BIN/LINK.EXE", "cat\n");
    // The database, made by the builder over every directory.
    host.con().add_keys({"F10", "Esc"});
    IndexTable table{};
    ASSERT_EQ(test::run_call([&] { TMLBMAKE(table); }), test::Outcome::Returned);
    PointerRecord ptr;
    ASSERT_EQ(read_pointer_file(ptr), 0);
    ASSERT_EQ(ptr.module_count, 5);
    write_defaults(defaults);
    const std::string items = needed_items();
    ASSERT_EQ(items.size(), std::string("+\\LIBS\\ALPHA+\\LIBS\\BETA+\\LIBS\\GAMMA").size());
    library_mak = crlf({"C:\\OUT\\MY.LIB", "Y ", items + " ;"});
    quicklib_mql = crlf({"/Q /SEG:80 " + items + ",C:\\OUT\\MY.QLB,,C:\\QB\\BQLB40.LIB;"});
    host.reset();  // a fresh console: snapshots count from the menu on
  }

  void tool(const std::string& rel, const std::string& body) {
    host.drive().write(rel, "#!/bin/sh\n" + body);
    chmod((host.drive().path() / rel).c_str(), 0755);
  }
  void write_defaults(const test::FixtureDefaults& d) {
    ASSERT_EQ(write_defaults_file(test::make_defaults(d)), 0);
  }
  // Runs the program with the keys and a final "6" at the fresh menu.
  void run(const Keys& keys) {
    ASSERT_EQ(test::run_program(host, keys + Keys{"6"}), 0);
    // The last key was read at the fresh main menu.
    const ScreenCells& last = host.con().snapshot(host.con().keys_read() - 1);
    EXPECT_EQ(screen_row(last, 25), banner_line());
  }
  bool exists(const std::string& rel) { return host.drive().exists(rel); }
  std::string read(const std::string& rel) { return host.drive().read(rel); }
  // The screen when key i was asked for.
  const ScreenCells& shot(std::size_t i) { return host.con().snapshot(i); }

  ScriptedHost host;
  std::string library_mak;   // what the response files hold
  std::string quicklib_mql;
  test::FixtureDefaults defaults = [] {
    test::FixtureDefaults d;
    d.link_libraries = ",C:\\QB\\BQLB40.LIB";
    return d;
  }();
};

TEST_F(ChoiceFour, BothLibraries) {
  run(kPick + kBoth);
  // The selector's screen.
  const ScreenCells& selector = shot(1);
  EXPECT_NE(screen_row(selector, 1).find(" SELECT A OBJECT FILE "), std::string::npos);
  EXPECT_EQ(screen_row(selector, 23).substr(8, 63),
            "Use the arrows keys to hilight a file and press ENTER to select");
  EXPECT_EQ(test::attr_at(selector, 23, 9), 15);
  // The stem of the picked file is the LIB preset.
  EXPECT_NE(screen_row(shot(5), 5).find("C:\\APP\\app"), std::string::npos);
  // The tools read the response files: their copies hold every line.
  EXPECT_EQ(read("LIBLIB.ERS"), library_mak);
  EXPECT_EQ(read("LIBLINK.ERS"), quicklib_mql);
  EXPECT_TRUE(exists("LIBLIB.RES"));
  // The batch file deleted the response files; the program the batch file.
  EXPECT_FALSE(exists("WORK/LIBRARY.MAK"));
  EXPECT_FALSE(exists("WORK/QUICKLIB.MQL"));
  EXPECT_FALSE(exists("WORK/ML.BAT"));
  EXPECT_NE(host.con().child_text.find("Doing the actual creation of the LIB or QLB or both"),
            std::string::npos);
  EXPECT_EQ(host.con().suspends, 1);
  EXPECT_EQ(host.con().bells, 0);
  // The checks of the names left nothing behind.
  EXPECT_FALSE(exists("OUT/MY.LIB"));
  EXPECT_FALSE(exists("OUT/MY.QLB"));
}

TEST_F(ChoiceFour, ThroughAComspecWrapper) {
  // The wrapper copies what it is given while it is there.
  tool("WRAP", "echo \"$@\" > WRAP.LOG\npwd >> WRAP.LOG\necho \"$TALMOREX_DRIVES\" >> WRAP.LOG\n"
               "cp WORK/ML.BAT ML.COPY\ncp WORK/LIBRARY.MAK MAK.COPY\ncp WORK/QUICKLIB.MQL MQL.COPY\n");
  host.env["COMSPEC"] = (host.drive().path() / "WRAP").string();
  host.reset();
  run(kPick + kBoth);
  const std::string root = host.drive().path().string();
  EXPECT_EQ(read("WRAP.LOG"), "/C C:\\WORK\\ML.BAT\n" + root + "\nC=" + root + "\n");
  EXPECT_EQ(read("ML.COPY"),
            crlf({kHeading[0], kHeading[1], kHeading[2], kHeading[3], kHeading[4], kHeading[5],
                  "C:\\BIN\\LIB.EXE < C:\\WORK\\LIBRARY.MAK > LIBLIB.ERS",
                  "DEL C:\\WORK\\LIBRARY.MAK > LIBLIB.RES",
                  "C:\\BIN\\LINK.EXE < C:\\WORK\\QUICKLIB.MQL > LIBLINK.ERS",
                  "DEL C:\\WORK\\QUICKLIB.MQL", "DEL C:\\WORK\\MY.MAP"}));
  EXPECT_EQ(read("MAK.COPY"), library_mak);
  EXPECT_EQ(read("MQL.COPY"), quicklib_mql);
  EXPECT_FALSE(exists("WORK/ML.BAT"));
  // The wrapper did not run the lines: the response files stay.
  EXPECT_TRUE(exists("WORK/LIBRARY.MAK"));
}

TEST_F(ChoiceFour, NeitherLibrary) {
  tool("WRAP", "cp WORK/ML.BAT ML.COPY\nls WORK > WORK.LIST\n");
  host.env["COMSPEC"] = (host.drive().path() / "WRAP").string();
  host.reset();
  run(kPick + kNeither);
  EXPECT_EQ(read("ML.COPY"), crlf(kHeading));
  EXPECT_EQ(read("WORK.LIST"), "ML.BAT\n");  // no response file
  EXPECT_FALSE(exists("WORK/ML.BAT"));
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(ChoiceFour, NeitherLibraryThroughTheBuiltInInterpreter) {
  run(kPick + kNeither);
  EXPECT_FALSE(exists("WORK/ML.BAT"));
  EXPECT_FALSE(exists("LIBLIB.ERS"));
  EXPECT_NE(host.con().child_text.find("for link errors"), std::string::npos);
}

TEST_F(ChoiceFour, MissingLinker) {
  defaults.linker = "C:\\BIN\\NOLINK.EXE";
  write_defaults(defaults);
  run(kPick + kBoth + Keys{"Enter"});
  EXPECT_EQ(host.con().bells, 1);
  const ScreenCells& box = shot(host.con().keys_read() - 2);
  EXPECT_TRUE(screen_contains(box, " C:\\BIN\\NOLINK.EXE "));
  EXPECT_TRUE(screen_contains(box, " Not found.  You need to update your defaults! "));
  EXPECT_EQ(test::message_lines(box, "C:\\BIN\\NOLINK.EXE"),
            (std::vector<std::string>{"C:\\BIN\\NOLINK.EXE", "Not found.  You need to update your defaults!"}));
  // Left on disk, not run; no response file.
  EXPECT_TRUE(exists("WORK/ML.BAT"));
  EXPECT_FALSE(exists("WORK/LIBRARY.MAK"));
  EXPECT_FALSE(exists("WORK/QUICKLIB.MQL"));
  EXPECT_FALSE(exists("LIBLIB.ERS"));
  EXPECT_EQ(host.con().suspends, 0);
}

TEST_F(ChoiceFour, MissingLinkLibrary) {
  defaults.link_libraries = ",C:\\QB\\BQLB40.LIB,C:\\QB\\NOSUCH.LIB";
  write_defaults(defaults);
  run(kPick + kBoth + Keys{"Enter"});
  EXPECT_EQ(host.con().bells, 1);
  const ScreenCells& box = shot(host.con().keys_read() - 2);
  EXPECT_TRUE(screen_contains(box, " C:\\QB\\NOSUCH.LIB "));
  EXPECT_TRUE(screen_contains(box, " Press any key to return to the MAIN MENU "));
  EXPECT_TRUE(exists("WORK/ML.BAT"));
  EXPECT_EQ(read("WORK/LIBRARY.MAK"), library_mak);
  EXPECT_EQ(read("WORK/QUICKLIB.MQL"), "");
  EXPECT_FALSE(exists("LIBLIB.ERS"));
  EXPECT_EQ(host.con().suspends, 0);
}

// A work directory whose disk is full somewhere in the three files: the
// file that did not fit is named with the reason, none of the three is left,
// and nothing is run.
TEST_F(ChoiceFour, AFullWorkDiskRunsNothing) {
  test::SmallDisk disk(host.drive().path() / "WORK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  struct Case {
    int pages_left;  // each file takes one
    const char* file;
  };
  for (const Case& c : {Case{0, "C:\\WORK\\ML.BAT"}, Case{1, "C:\\WORK\\LIBRARY.MAK"},
                        Case{2, "C:\\WORK\\QUICKLIB.MQL"}}) {
    std::filesystem::remove(host.drive().path() / "WORK/FILLER.DAT");
    disk.fill(c.pages_left);
    host.reset();
    run(kPick + kBoth + Keys{"x"});
    const ScreenCells& box = shot(host.con().keys_read() - 2);
    EXPECT_EQ(test::message_lines(box, c.file),
              (std::vector<std::string>{c.file, "the disk is full", "", "Press any key to return to the MAIN MENU"}))
        << test::screen_text(box);
    for (const char* name : {"WORK/ML.BAT", "WORK/LIBRARY.MAK", "WORK/QUICKLIB.MQL"}) {
      EXPECT_FALSE(exists(name)) << c.file << " " << name;
    }
    EXPECT_EQ(host.con().suspends, 0) << c.file;
    EXPECT_FALSE(exists("LIBLIB.ERS"));
  }
}

// The database no longer matches the disk: an object file is gone, or a
// stored path holds a control character. The user is asked to rebuild before
// anything is written, and nothing is run.
TEST_F(ChoiceFour, StoredPathsThatCannotBeUsedRunNothing) {
  const int n = 5;
  int beta = 0;
  {
    const int number = FREEFILE();
    ASSERT_EQ(open_module_file(number, n), doserr::kOk);
    for (int r = 1; r <= n; ++r) {
      ModuleRecord rec;
      read_module(number, n, r, rec);
      if (module_stem(rec.path) == "\\LIBS\\BETA") beta = r;
    }
    close_file(number);
  }
  ASSERT_GT(beta, 0);
  const std::string record = std::to_string(beta);
  struct Case {
    const char* what;
    std::string stored;  // BETA's path field, "" for as built
    bool remove_file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"gone", "", true,
       {"\\LIBS\\BETA.OBJ", "no longer exists; rebuild the cross reference database", "",
        "Press any key to return to the MAIN MENU"}},
      {"CR LF", "\\LIBS\\BE\r\nTA.OBJ", false,
       {"The path of record " + record + " of TALMOREX.ODB holds a control character:",
        "rebuild the cross reference database", "", "Press any key to return to the MAIN MENU"}},
      {"Esc", "\\LIBS\\\x1b[2JBETA.OBJ", false,
       {"The path of record " + record + " of TALMOREX.ODB holds a control character:",
        "rebuild the cross reference database", "", "Press any key to return to the MAIN MENU"}},
  };
  const std::string odb = read("TALMOREX.ODB");
  for (const Case& c : cases) {
    std::string bytes = odb;
    if (!c.stored.empty()) {
      std::string field = c.stored;
      field.resize(64, ' ');
      bytes.replace(static_cast<std::size_t>(beta - 1) * (n + 65), 64, field);
    }
    host.drive().write("TALMOREX.ODB", bytes);
    if (c.remove_file) std::filesystem::remove(host.drive().path() / "LIBS/BETA.OBJ");
    host.reset();
    run(kPick + kBoth + Keys{"x"});
    const ScreenCells& box = shot(host.con().keys_read() - 2);
    EXPECT_EQ(test::message_lines(box, c.lines[1]), c.lines) << c.what << "\n" << test::screen_text(box);
    for (const char* name : {"WORK/ML.BAT", "WORK/LIBRARY.MAK", "WORK/QUICKLIB.MQL"}) {
      EXPECT_FALSE(exists(name)) << c.what << " " << name;
    }
    EXPECT_EQ(host.con().suspends, 0) << c.what;
    if (c.remove_file) host.drive().write("LIBS/BETA.OBJ", omf::make_module({"BETA"}, {}));
  }
}

TEST_F(ChoiceFour, ObjectFileWithoutExternals) {
  host.drive().write("APP/APP.OBJ", omf::make_module({"MAIN"}, {}));
  run(kPick + kBoth + Keys{"Enter"});
  const ScreenCells& box = shot(host.con().keys_read() - 2);
  EXPECT_NE(screen_row(box, 1).find(" NO EXTERNAL CALLS MESSAGE "), std::string::npos);
  EXPECT_TRUE(screen_contains(box, "This object module makes no external calls."));
  EXPECT_FALSE(exists("WORK/ML.BAT"));
}

TEST_F(ChoiceFour, UnknownExternal) {
  host.drive().write("APP/APP.OBJ", omf::make_module({"MAIN"}, {"ALPHA", "NOTINDB", "GAMMA"}));
  run(kPick + kBoth + Keys{"Enter"});
  const ScreenCells& box = shot(host.con().keys_read() - 2);
  EXPECT_TRUE(screen_contains(box, "There are calls made to external routines not found"));
  EXPECT_TRUE(screen_contains(box, " notindb "));
  EXPECT_FALSE(exists("WORK/ML.BAT"));
  EXPECT_EQ(host.con().bells, 1);
}

TEST_F(ChoiceFour, EscInTheSelectorReturnsToAFreshMenu) {
  run({"4", "Esc"});
  EXPECT_EQ(host.con().keys_read(), 3u);
  EXPECT_EQ(screen_row(shot(2), 25), banner_line());
  EXPECT_FALSE(screen_contains(shot(2), "SELECT A OBJECT FILE"));
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(ChoiceFour, DosToolsInDosbox) {
  const char* path = std::getenv("PATH");
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox";
  host.drive().write("BIN/CAT.COM",
                     test::read_host_file(std::string(TALMOREX_SOURCE_DIR) + "/tests/platform/data/CAT.COM"));
  defaults.librarian = "C:\\BIN\\CAT.COM";
  defaults.linker = "C:\\BIN\\CAT.COM";
  write_defaults(defaults);
  host.env["PATH"] = path ? path : "";
  host.reset();
  run(kPick + kBoth);
  EXPECT_EQ(read("LIBLIB.ERS"), library_mak);
  EXPECT_EQ(read("LIBLINK.ERS"), quicklib_mql);
  EXPECT_FALSE(exists("WORK/ML.BAT"));
  EXPECT_FALSE(exists("WORK/LIBRARY.MAK"));
}

}  // namespace
}  // namespace tx
