// talmorex make against choices 4 and 1: on the same drive the command writes
// the ML.BAT, LIBRARY.MAK and QUICKLIB.MQL that the screens write (a COMSPEC
// wrapper keeps a copy of what the screens ran); --run runs the batch file as
// the screens do; the refusals on the way.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "support/omf.h"

namespace tx {
namespace {

using test::crlf;
using test::Result;
using test::run_talmorex;
namespace omf = test::omf;
using Keys = std::vector<std::string>;
namespace fs = std::filesystem;

const char* const kWorkFiles[] = {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"};

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class MakeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = host.drive();
    d.write("APP/APP.OBJ", omf::make_module({"main"}, {"alpha", "gamma"}));
    d.write("Z/ALONE.OBJ", omf::make_module({"alone"}, {}));
    d.write("LIBS/ALPHA.OBJ", omf::make_module({"alpha"}, {"beta"}));
    d.write("LIBS/BETA.OBJ", omf::make_module({"beta"}, {}));
    d.write("LIBS/GAMMA.OBJ", omf::make_module({"gamma"}, {}));
    d.write("LIBS/OTHER.OBJ", omf::make_module({"other"}, {}));
    d.mkdir("OUT");
    d.mkdir("WORK");
    d.write("QB/BQLB40.LIB", "lib");
    // The tools copy the response file they are given to their output.
    tool("BIN/LIB.EXE", "cat\n");
    tool("BIN/LINK.EXE", "cat\n");
    defaults.link_libraries = ",C:\\QB\\BQLB40.LIB";
    write_defaults();
    ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  }

  void tool(const std::string& rel, const std::string& body) {
    host.drive().write(rel, "#!/bin/sh\n" + body);
    chmod((host.drive().path() / rel).c_str(), 0755);
  }
  void write_defaults() { ASSERT_EQ(write_defaults_file(test::make_defaults(defaults)), 0); }

  // The response file items of these modules, in database order.
  std::string module_items(const std::set<std::string>& stems) {
    PointerRecord counts;
    EXPECT_EQ(read_pointer_file(counts), doserr::kOk);
    const int odb = FREEFILE();
    EXPECT_EQ(open_module_file(odb, counts.module_count), doserr::kOk);
    std::string items;
    for (int r = 1; r <= counts.module_count; ++r) {
      ModuleRecord rec;
      read_module(odb, counts.module_count, r, rec);
      if (stems.contains(module_stem(rec.path))) items += "+" + module_stem(rec.path);
    }
    close_file(odb);
    EXPECT_EQ(items.size(), stems.size() + [&] {
      std::size_t n = 0;
      for (const auto& s : stems) n += s.size();
      return n;
    }());
    return items;
  }

  // The work files that the screens' build step runs, as the COMSPEC wrapper
  // found them (missing ones left out), the work directory left empty.
  std::map<std::string, std::string> screens(const Keys& keys) {
    tool("WRAP", "mkdir -p SAVED\ncp WORK/* SAVED/\n");
    host.env["COMSPEC"] = (host.drive().path() / "WRAP").string();
    host.reset();
    EXPECT_EQ(test::run_program(host, keys + Keys{"6"}), 0);
    std::map<std::string, std::string> files = saved("SAVED");
    fs::remove_all(host.drive().path() / "SAVED");
    for (const char* name : kWorkFiles) fs::remove(host.drive().path() / "WORK" / name);
    host.env.erase("COMSPEC");
    host.reset();
    return files;
  }
  std::map<std::string, std::string> saved(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const char* name : kWorkFiles) {
      if (host.drive().exists(dir + "/" + name)) files[name] = host.drive().read(dir + "/" + name);
    }
    return files;
  }
  test::ScriptedHost host;
  test::FixtureDefaults defaults;
};

struct SameCase {
  const char* name;
  std::vector<std::string> args;  // after "make"
  Keys keys;                      // from the main menu to the build step
  std::vector<std::string> out;   // files named on stdout
};

class MakeLikeTheScreens : public MakeCommand, public ::testing::WithParamInterface<SameCase> {};

TEST_P(MakeLikeTheScreens, WritesTheSameFiles) {
  const SameCase& c = GetParam();
  if (std::string(c.name) == "SavedList") {
    host.drive().write("SAVED.TLX", crlf({"C:\\OUT\\SAVED.LIB", "", "C:\\BIN\\BC.EXE", "", "C:\\BIN\\LIB.EXE", "",
                                          "C:\\BIN\\LINK.EXE", "", "C:", "\\WORK\\", "", "N", "beta", "nosuch",
                                          "gamma"}));
  }
  const auto expected = screens(c.keys);
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> args = {"make"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = run_talmorex(host, args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(saved("WORK"), expected);
  std::string out;
  for (const std::string& file : c.out) out += "C:\\WORK\\" + file + "\n";
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, std::string(c.name) == "SavedList" ? "talmorex make: nosuch of SAVED.TLX is not in the database\n"
                                                      : "");
}

// Choice 4: pick \APP\APP.OBJ.
const Keys kPick = {"4", "Enter", "Down", "Enter"};

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeLikeTheScreens,
    ::testing::Values(
        // Both names as choice 4 offers them: the object file's stem.
        SameCase{"ObjectFile", {"APP\\APP.OBJ"}, kPick + Keys{"Enter", "Enter", "Enter", "Enter", "Enter"},
                 {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"}},
        // The LIB name given; the Quick library's follows it.
        SameCase{"NamedLibrary", {"app/app.obj", "--lib", "c:/out/my"},
                 kPick + Keys{"Enter", "Alt-D", "C:\\OUT\\MY", "Enter", "Enter", "Enter", "Enter"},
                 {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"}},
        SameCase{"QuickLibraryOnly", {"C:\\APP\\APP.OBJ", "--lib", "none"},
                 kPick + Keys{"N", "Enter", "Enter", "Enter", "Enter"}, {"ML.BAT", "QUICKLIB.MQL"}},
        // Choice 1: alpha and gamma marked in the list of six.
        SameCase{"Routines", {"--routines", "GAMMA, alpha", "--lib", "C:\\OUT\\MY", "--qlb", "C:\\OUT\\Q.XYZ"},
                 {"1", "Enter", "C:\\OUT\\MY", "Enter", "Enter", "Alt-D", "C:\\OUT\\Q.XYZ", "Enter", "Enter",
                  "Down", "Space", "Down", "Space", "Esc", "N", "Enter"},
                 {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"}},
        // Choice 1 from a saved list: its LIB name, the Quick library's
        // after it, the routines the database still has.
        SameCase{"SavedList", {"--list", "SAVED"},
                 {"1", "Y", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Esc", "N", "Enter"},
                 {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(MakeCommand, RunRunsTheBatchFile) {
  const Result r = run_talmorex(host, {"make", "APP/APP.OBJ", "--lib", "C:\\OUT\\MY", "--run"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The tools got the response files; the batch file deleted them, and the
  // program the batch file.
  const std::string items = module_items({"\\LIBS\\ALPHA", "\\LIBS\\BETA", "\\LIBS\\GAMMA"});
  EXPECT_EQ(host.drive().read("LIBLIB.ERS"), crlf({"C:\\OUT\\MY.LIB", "Y ", items + " ;"}));
  EXPECT_EQ(host.drive().read("LIBLINK.ERS"), crlf({"/Q /SEG:80 " + items + ",C:\\OUT\\MY.QLB,,C:\\QB\\BQLB40.LIB;"}));
  for (const char* name : kWorkFiles) EXPECT_FALSE(host.drive().exists(std::string("WORK/") + name)) << name;
  // The batch file's own output is a message.
  EXPECT_NE(r.err.find("Doing the actual creation of the LIB or QLB or both"), std::string::npos);
  EXPECT_EQ(r.out, "C:\\WORK\\ML.BAT\nC:\\WORK\\LIBRARY.MAK\nC:\\WORK\\QUICKLIB.MQL\n");
}

// With no map wanted the batch file deletes the map a linker may write
// anyway; when there is none, DEL's "File not found" is the last line, and
// help make says why it is harmless.
TEST_F(MakeCommand, TheMapFilesDelIsExplained) {
  const Result none = run_talmorex(host, {"make", "APP/APP.OBJ", "--lib", "C:\\OUT\\MY", "--run"});
  EXPECT_EQ(none.status, 0) << none.err;
  const std::vector<std::string> lines = test::text_lines(none.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "File not found");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "File not found"), 1);

  tool("BIN/LINK.EXE", "cat\n: > WORK/MY.MAP\n");
  const Result made = run_talmorex(host, {"make", "APP/APP.OBJ", "--lib", "C:\\OUT\\MY", "--run"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err.find("File not found"), std::string::npos) << made.err;
  EXPECT_FALSE(host.drive().exists("WORK/MY.MAP"));

  const std::string help = run_talmorex(host, {"help", "make"}).out;
  for (const char* words : {"\"File not found\"", "harmless", "NAME.MAP", "\"create a map\" N"}) {
    EXPECT_NE(help.find(words), std::string::npos) << words;
  }
}

TEST_F(MakeCommand, RunThroughComspec) {
  tool("WRAP", "echo \"$@\" > WRAP.LOG\n");
  const Result r = run_talmorex(host, {"make", "APP/APP.OBJ", "--run"},
                                {{"COMSPEC", (host.drive().path() / "WRAP").string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(host.drive().read("WRAP.LOG"), "/C C:\\WORK\\ML.BAT\n");
  EXPECT_FALSE(host.drive().exists("WORK/ML.BAT"));
}

// With --with, the names the database lacks that the libraries supply (the
// one named, then the default library the object file asks for, on the LIB
// path) are left to the linker: the library gets what the drive supplies.
// A name nothing supplies still stops it, as does a library not there.
TEST_F(MakeCommand, WithLeavesToTheLinkerWhatItsLibrariesSupply) {
  auto& d = host.drive();
  omf::ModuleParts prog;
  prog.name = "PROG.BAS";
  prog.publics = {"prog"};
  prog.externals = {"alpha", "rtname", "extra"};
  prog.comments = {{0x81, "RT"}};
  d.write("APP/PROG.OBJ", omf::make_module(prog));
  prog.externals.push_back("nowhere");
  d.write("APP/STUCK.OBJ", omf::make_module(prog));
  d.write("QB/RT.LIB", omf::make_library({omf::make_module({"RTNAME"}, {})}));
  d.write("APP/EXTRA.LIB", omf::make_library({omf::make_module({"EXTRA"}, {})}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const std::map<std::string, std::string> lib = {{"TALMOREX_LIB", "C:\\QB"}};

  const Result refused = run_talmorex(host, {"make", "APP/PROG.OBJ", "--lib", "C:\\OUT\\P", "--qlb", "none"}, lib);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("talmorex make: rtname is not in the database"), std::string::npos) << refused.err;
  EXPECT_FALSE(d.exists("WORK/LIBRARY.MAK"));

  const Result made = run_talmorex(
      host, {"make", "APP/PROG.OBJ", "--with", "APP\\EXTRA", "--lib", "C:\\OUT\\P", "--qlb", "none"}, lib);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "C:\\WORK\\ML.BAT\nC:\\WORK\\LIBRARY.MAK\n");
  EXPECT_EQ(made.err, "talmorex make: 2 names are left to the linker's libraries (talmorex needs --with lists them)\n");
  EXPECT_EQ(d.read("WORK/LIBRARY.MAK"),
            crlf({"C:\\OUT\\P.LIB", "Y ", module_items({"\\LIBS\\ALPHA", "\\LIBS\\BETA"}) + " ;"}));

  const Result stuck = run_talmorex(
      host, {"make", "APP/STUCK.OBJ", "--with", "APP\\EXTRA", "--lib", "C:\\OUT\\S", "--qlb", "none"}, lib);
  EXPECT_EQ(stuck.status, 1);
  EXPECT_EQ(stuck.err,
            "talmorex make: nowhere is not in the database nor in the libraries: build it again with: talmorex build\n");
  const Result gone = run_talmorex(host, {"make", "APP/PROG.OBJ", "--with", "NOSUCH", "--lib", "C:\\OUT\\P"}, lib);
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "talmorex make: C:\\NOSUCH.LIB: file not found\n");
}

// A program of the batch file that cannot be run: 1, and the files stay
// where the tools left them.
TEST_F(MakeCommand, RunWithAToolThatCannotBeRun) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"DosProgramWithoutDosbox", {{"PATH", "/nonexistent"}}},
      {"ComspecMissing", {{"COMSPEC", "/nonexistent/command"}}},
  };
  host.drive().write("BIN/DOSLIB.EXE", std::string("MZ\x90\0", 4));
  defaults.librarian = "C:\\BIN\\DOSLIB.EXE";
  write_defaults();
  for (const Case& c : cases) {
    const Result r = run_talmorex(host, {"make", "APP/APP.OBJ", "--qlb", "none", "--run"}, c.env);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find("talmorex make: a program of C:\\WORK\\ML.BAT could not be run\n"), std::string::npos)
        << c.name << ": " << r.err;
  }
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // after "make"
  const char* said;               // the last line on stderr
  std::vector<std::string> left;  // work files on the drive afterwards
};

class MakeRefused : public MakeCommand, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(MakeRefused, SaysWhyAndEndsWithOne) {
  const RefusedCase& c = GetParam();
  const std::string which = c.name;
  if (which == "NoDefaults") fs::remove(host.drive().path() / "TALMOREX.DEF");
  if (which == "NoDatabase") test::remove_database(host);
  if (which == "MissingLinker") {
    defaults.linker = "C:\\BIN\\NOLINK.EXE";
    write_defaults();
  }
  if (which == "MissingLinkLibrary") {
    defaults.link_libraries = ",C:\\QB\\BQLB40.LIB,C:\\QB\\GONE.LIB";
    write_defaults();
  }
  std::vector<std::string> args = {"make"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = run_talmorex(host, args);
  EXPECT_EQ(r.status, 1);
  const auto lines = test::text_lines(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::string("talmorex make: ") + c.said);
  std::vector<std::string> left;
  for (const char* name : kWorkFiles) {
    if (host.drive().exists(std::string("WORK/") + name)) left.push_back(name);
  }
  EXPECT_EQ(left, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeRefused,
    ::testing::Values(
        RefusedCase{"NoDefaults", {"APP/APP.OBJ"},
                    "there are no defaults (TALMOREX.DEF) in C:\\: enter them with talmorex, choice 3 (UPDATE "
                    "DEFAULTS)",
                    {}},
        RefusedCase{"NoDatabase", {"APP/APP.OBJ"},
                    "there is no cross-reference database in C:\\; build one with: talmorex build", {}},
        RefusedCase{"NoObjectFile", {"APP/NOSUCH.OBJ"}, "C:\\APP\\NOSUCH.OBJ: file not found", {}},
        RefusedCase{"NoExternals", {"Z/ALONE.OBJ"},
                    "This object module makes no external calls. It is not possible or necessary to create a "
                    "library.",
                    {}},
        RefusedCase{"PathOfTheLibrary", {"APP/APP.OBJ", "--lib", "C:\\NOSUCH\\MY"},
                    "C:\\NOSUCH\\MY.LIB is an invalid path name", {}},
        RefusedCase{"BlankInTheLibrary", {"APP/APP.OBJ", "--qlb", "MY QLB"}, "MY QLB.QLB is an invalid file name", {}},
        RefusedCase{"UnknownRoutine", {"--routines", "alpha,nosuch", "--lib", "C:\\OUT\\MY"},
                    "nosuch is not in the database: build it again with: talmorex build", {}},
        RefusedCase{"NoSavedList", {"--list", "GONE"}, "C:\\GONE.TLX: file not found", {}},
        // A step that stops leaves none of its files (the screens leave
        // the batch file, and the response files written before the
        // missing library).
        RefusedCase{"MissingLinker", {"APP/APP.OBJ"},
                    "C:\\BIN\\NOLINK.EXE Not found.  You need to update your defaults: enter them with talmorex, "
                    "choice 3 (UPDATE DEFAULTS)",
                    {}},
        RefusedCase{"MissingLinkLibrary", {"APP/APP.OBJ"},
                    "C:\\QB\\GONE.LIB Not found.  You need to update your defaults: enter them with talmorex, "
                    "choice 3 (UPDATE DEFAULTS)",
                    {}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });


// A request that leaves out both libraries asks for nothing: wrong usage,
// said with what left them out, and nothing written (the screens' choice 4
// would write a batch file that only echoes).
struct NothingCase {
  const char* name;
  std::vector<std::string> args;  // after "make"
  const char* said;               // the first line on stderr
};

class MakeNothing : public MakeCommand, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(MakeNothing, IsWrongUsageAndWritesNothing) {
  const NothingCase& c = GetParam();
  // The list's library names, then the defaults and one routine.
  host.drive().write("NONAMES.TLX", crlf({"", "", "", "", "", "", "", "", "", "", "", "", "alpha"}));
  host.drive().write("QLBONLY.TLX", crlf({"", "C:\\OUT\\Q.QLB", "", "", "", "", "", "", "", "", "", "", "alpha"}));
  const auto drive_files = [&] {
    std::set<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(host.drive().path())) files.insert(e.path());
    return files;
  };
  const std::set<fs::path> before = drive_files();
  std::vector<std::string> args = {"make"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result r = run_talmorex(host, args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(test::text_lines(r.err), (std::vector<std::string>{
                                         std::string("talmorex make: ") + c.said,
                                         "usage: talmorex make (FILE.OBJ | --routines NAME[,NAME...] | --list "
                                         "SAVED.TLX) [--with LIB[,LIB...]] [--lib NAME|none] [--qlb NAME|none] "
                                         "[--run]"}));
  EXPECT_EQ(drive_files(), before);
}

constexpr char kRoutinesWithoutName[] =
    "nothing to build: --routines builds a library only when --lib NAME or --qlb NAME names one";

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeNothing,
    ::testing::Values(
        NothingCase{"ObjectFileNeither", {"APP/APP.OBJ", "--lib", "none", "--qlb", "none"},
                    "nothing to build: --lib none and --qlb none leave out both libraries"},
        NothingCase{"ObjectFileNeitherRun", {"APP\\APP.OBJ", "--lib=none", "--qlb=NONE", "--run"},
                    "nothing to build: --lib none and --qlb NONE leave out both libraries"},
        NothingCase{"RoutinesQuickLibraryNone", {"--routines", "alpha,gamma", "--qlb", "none"}, kRoutinesWithoutName},
        NothingCase{"RoutinesNoName", {"--routines", "alpha"}, kRoutinesWithoutName},
        NothingCase{"RoutinesLibNone", {"--routines", "alpha", "--lib", "none"}, kRoutinesWithoutName},
        NothingCase{"RoutinesBothNone", {"--routines", "alpha", "--lib", "none", "--qlb", "none"},
                    "nothing to build: --lib none and --qlb none leave out both libraries"},
        NothingCase{"ListWithoutNames", {"--list", "NONAMES"}, "nothing to build: NONAMES.TLX names no library"},
        NothingCase{"ListQuickLibraryNone", {"--list", "QLBONLY", "--qlb", "none"},
                    "nothing to build: QLBONLY.TLX names no LIB library and --qlb none leaves out the Quick "
                    "library"},
        NothingCase{"ListLibNone", {"--list", "NONAMES.TLX", "--lib", "none"},
                    "nothing to build: --lib none leaves out the LIB library and NONAMES.TLX names no Quick "
                    "library"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// Without a library given, choice 1 of a list still takes the list's own.
TEST_F(MakeCommand, AListThatNamesOnlyAQuickLibraryBuildsIt) {
  host.drive().write("QLBONLY.TLX", crlf({"", "C:\\OUT\\Q.QLB", "", "", "", "", "", "", "", "", "", "", "alpha"}));
  const Result r = run_talmorex(host, {"make", "--list", "QLBONLY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "C:\\WORK\\ML.BAT\nC:\\WORK\\QUICKLIB.MQL\n");
}

// The work files of an earlier step stay byte for byte when a step stops,
// whether before ML.BAT is whole, after it (a missing linker), or after the
// librarian's response file (a missing link library).
TEST_F(MakeCommand, AStepThatStopsLeavesTheEarlierFilesAsTheyWere) {
  const std::map<std::string, std::string> earlier = {
      {"ML.BAT", "earlier batch\r\n"}, {"LIBRARY.MAK", "earlier lib\r\n"}, {"QUICKLIB.MQL", "earlier qlb\r\n"}};
  struct Case {
    const char* name;
    std::string linker;
    std::string link_libraries;
  } cases[] = {
      {"MissingLinker", "C:\\BIN\\NOLINK.EXE", ",C:\\QB\\BQLB40.LIB"},
      {"MissingLinkLibrary", "C:\\BIN\\LINK.EXE", ",C:\\QB\\BQLB40.LIB,C:\\QB\\GONE.LIB"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, text] : earlier) host.drive().write(std::string("WORK/") + name, text);
    defaults.linker = c.linker;
    defaults.link_libraries = c.link_libraries;
    write_defaults();
    const Result r = run_talmorex(host, {"make", "APP/APP.OBJ"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(saved("WORK"), earlier) << c.name;
    EXPECT_EQ(test::hidden_entries(host.drive().path() / "WORK"), std::vector<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace tx
