// talmorex build against the builder's screens: on the same drive, the four
// database files of the command equal, byte for byte, those of the scripted
// full-screen build with the same directories tagged and 1 answered to every
// duplicate question; what a message box would show is one line on stderr.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
using test::ScriptedHost;
using test::text_lines;
namespace omf = test::omf;

std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

struct File {
  std::string path;  // host path below the drive root
  std::vector<std::string> publics;
  std::vector<std::string> externals;
};

struct BuildCase {
  const char* name;
  std::vector<File> files;
  std::vector<std::string> dirs;  // host directories made without files
  std::vector<std::string> args;  // after "build"
  std::vector<std::string> keys;  // of the scripted full-screen build
  const char* counts;             // stdout
  std::vector<std::string> said;  // the lines on stderr, in order (each a part of its line)
};

class BuildCommand : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildCommand, WritesTheFilesOfTheScreensBuild) {
  const BuildCase& c = GetParam();
  ScriptedHost host;
  for (const File& f : c.files) host.drive().write(f.path, omf::make_module(f.publics, f.externals));
  for (const std::string& d : c.dirs) host.drive().mkdir(d);

  const std::vector<std::string> screens = test::screen_build(host, c.keys);
  test::remove_database(host);
  std::vector<std::string> args = {"build"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result run = run_talmorex(host, args);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::same_files(test::database_files(host), screens));
  EXPECT_EQ(run.out, std::string(c.counts) + "\n");
  const std::vector<std::string> lines = text_lines(run.err);
  ASSERT_EQ(lines.size(), c.said.size()) << run.err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("talmorex build: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(c.said[i]), std::string::npos) << lines[i];
  }
  // stderr is a pipe here: no progress line, nothing redrawn.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
  EXPECT_EQ(run.err.find("Pass "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, BuildCommand,
    ::testing::Values(
        // A chain, a cycle, a name defined twice, an EXTERNAL defined
        // nowhere, a module without PUBLIC names; every directory, as F10.
        BuildCase{"EveryDirectory",
                  {{"APP/MAIN.OBJ", {"main"}, {"alpha", "shared"}},
                   {"LIBS/ALPHA.OBJ", {"alpha"}, {"beta"}},
                   {"LIBS/BETA.OBJ", {"beta", "shared"}, {"gamma"}},
                   {"LIBS/GAMMA.OBJ", {"gamma"}, {"beta", "nowhere"}},
                   {"OTHER/SHARED.OBJ", {"shared"}, {}},
                   {"OTHER/NONAMES.OBJ", {}, {"alpha"}},
                   {"ROOT.OBJ", {"root"}, {"main"}}},
                  {"EMPTY/DEEPER"},
                  {},
                  {"F10", "Esc"},
                  "7 modules, 7 PUBLIC names",
                  {}},
        // \APP and \LIBS of four directories, named relatively, absolutely
        // and in lower case.
        BuildCase{"SomeDirectories",
                  {{"APP/MAIN.OBJ", {"main"}, {"alpha"}},
                   {"LIBS/ALPHA.OBJ", {"alpha"}, {}},
                   {"OTHER/LEFT.OBJ", {"left"}, {}},
                   {"TOP.OBJ", {"top"}, {}}},
                  {},
                  {"libs", "C:\\APP"},
                  {"Down", "Enter", "Enter", "Esc"},
                  "2 modules, 2 PUBLIC names",
                  {}},
        // X.OBJ in three directories: each later one replaces the one listed.
        BuildCase{"DuplicateFiles",
                  {{"A/X.OBJ", {"first"}, {}}, {"B/X.OBJ", {"second"}, {}}, {"C/X.OBJ", {"third"}, {"y"}},
                   {"C/Y.OBJ", {"y"}, {}}},
                  {},
                  {},
                  {"F10", "Esc", "1", "Enter", "1", "Enter"},
                  "2 modules, 2 PUBLIC names",
                  {"duplicate object file X.OBJ: \\B\\X.OBJ is taken, \\A\\X.OBJ is left out",
                   "duplicate object file X.OBJ: \\C\\X.OBJ is taken, \\B\\X.OBJ is left out"}},
        // Over 60 PUBLIC names, over 60 EXTERNAL names: both dropped.
        BuildCase{"DroppedModules",
                  {{"MA.OBJ", {"a"}, {"c"}},
                   {"MB.OBJ", numbered("p", 61), {}},
                   {"MC.OBJ", {"c"}, {}},
                   {"MD.OBJ", {"d"}, numbered("x", 61)}},
                  {},
                  {},
                  {"F10", "Esc", "x", "x"},
                  "2 modules, 2 PUBLIC names",
                  {"The amount of publics found in \\MB.OBJ exceeded the maximum of 60: \\MB.OBJ will not "
                   "be inserted in your database",
                   "The amount of externals found in \\MD.OBJ exceeded the maximum of 60: \\MD.OBJ will "
                   "not be inserted in your database"}},
        BuildCase{"NoObjectFiles", {}, {"SRC"}, {"\\SRC"}, {"Down", "Enter", "Esc"}, "0 modules, 0 PUBLIC names",
                  {}},
        // A path stored cut to 64 characters is told before the passes.
        BuildCase{"LongPath",
                  {{"AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/LONGNAME.OBJ", {"deep"}, {}},
                   {"TOP.OBJ", {"top"}, {"deep"}}},
                  {},
                  {},
                  {"F10", "Esc", "x"},
                  "2 modules, 2 PUBLIC names",
                  {"\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\LONGNAME.OBJ has more than 64 "
                   "characters and is stored cut to 64: the response files of a library will not find it"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// More object files than the list holds: the limit is one line.
TEST(BuildCommandLimits, FilesBeyondTheListAreOneLine) {
  ScriptedHost host;
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < 251; ++i) {
      host.drive().write("D" + std::to_string(d) + "/F" + std::to_string(d) + "X" + std::to_string(i) + ".OBJ",
                         omf::make_module({"n" + std::to_string(d) + "x" + std::to_string(i)}, {}));
    }
  }
  const std::vector<std::string> screens = test::screen_build(host, {"F10", "Esc", "x"});
  test::remove_database(host);
  const Result run = run_talmorex(host, {"build"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(test::same_files(test::database_files(host), screens));
  // The screens' message box, one line.
  EXPECT_EQ(run.err,
            "talmorex build: Sorry maximum amount of object files was exceeded. The maximum allowed object "
            "files is: 500: 2 object files will not be inserted in your database\n");
  EXPECT_EQ(run.out, "500 modules, 500 PUBLIC names\n");
}

// The index refusing a name ends the program as on the screens, its one line
// on stderr; the files stay as far as the build wrote them.
TEST(BuildCommandLimits, IndexRefusingANameEndsTheBuild) {
  ScriptedHost host;
  host.drive().write("MA.OBJ", omf::make_module({"good"}, {}));
  host.drive().write("MB.OBJ", omf::make_module({"fine", ""}, {}));  // an empty name
  const Result run = run_talmorex(host, {"build"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Index Insertion failure, Public: \n");
  EXPECT_FALSE(host.drive().exists("TALMOREX.PTR"));
}

// What stops a build before it starts leaves the old database as it was.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  int directories;   // made as T0\S0 .. (16 in each T) besides \SRC
  const char* said;  // part of the one line on stderr
};

class BuildRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BuildRefused, LeavesTheOldDatabase) {
  const RefusedCase& c = GetParam();
  ScriptedHost host;
  test::TempDir other;  // drive D:
  host.drive().write("SRC/A.OBJ", omf::make_module({"a"}, {}));
  for (int i = 0; i < c.directories; ++i) host.drive().mkdir("T" + std::to_string(i / 16) + "/S" + std::to_string(i % 16));
  for (const char* name : {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"}) {
    host.drive().write(name, std::string("old ") + name);
  }
  const std::vector<std::string> before = test::database_files(host);
  std::vector<std::string> args = {"build"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Result run = run_talmorex(
      host, args, {{"TALMOREX_DRIVES", "C=" + host.drive().path().string() + ";D=" + other.path().string()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = text_lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
  EXPECT_EQ(test::database_files(host), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildRefused,
    ::testing::Values(RefusedCase{"NoSuchDirectory", {"\\SRC", "\\NOSUCH"}, 0, "there is no directory \\NOSUCH on drive C:"},
                      RefusedCase{"PathNotFound", {"\\NOSUCH\\DEEPER"}, 0, "\\NOSUCH\\DEEPER: path not found"},
                      RefusedCase{"UnmappedDrive", {"E:\\"}, 0, "E:\\: invalid drive"},
                      RefusedCase{"OtherDrive", {"D:\\"}, 0, "D:\\ is not on the current drive C:"},
                      // The root, \SRC, 15 T and 240 S directories: 257.
                      RefusedCase{"TooManyDirectories", {}, 240,
                                  "Sorry maximum amount of directories was exceeded. The maximum allowed "
                                  "directories is: 256"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace tx
