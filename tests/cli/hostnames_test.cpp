// Host names as users have them. A tree with long folder names: the command
// line builds the database and a real library from it without renaming
// anything, under the names DOSBox gives the folders, and says what it could
// not see. A database whose index files an older TALMOREX wrote in lower
// case: read, and rebuilt under the same names.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "libbuild/libbuild_fixture.h"
#include "omflib/omflib.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
using test::Result;
using test::run_talmorex;

class LongNamedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = host.drive().path();
    fs::copy(fs::path(TALMOREX_SOURCE_DIR) / "demo", root, fs::copy_options::recursive);
    fs::rename(root / "APP", root / "My Application");
    fs::rename(root / "LIB/STRINGS", root / "LIB/String Routines");
    fs::rename(root / "LIB/SCREEN", root / "LIB/screen_and_keyboard");
    fs::rename(root / "LIB/FILEIO", root / "LIB/File IO");
    fs::remove_all(root / "LIB/OLD");
    host.drive().write("LIB/a+b.obj", "");  // DOSBox shows A+B.OBJ, which DOS cannot open
    test::FixtureDefaults d;
    d.directory = "\\";
    d.link_libraries = ",C:\\QB\\BQLB40.LIB";
    ASSERT_EQ(write_defaults_file(test::make_defaults(d)), 0);
  }
  test::ScriptedHost host;
};

TEST_F(LongNamedTree, BuildsTheDatabaseAndALibrary) {
  const Result built = run_talmorex(host, {"build"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "12 modules, 22 PUBLIC names\n");
  EXPECT_EQ(built.err,
            "talmorex build: cannot see \\LIB\\a+b.obj: its name has no DOS form (DOSBox shows it as A+B.OBJ)\n");
  // The database holds the DOS names.
  const std::string modules = host.drive().read("TALMOREX.ODB");
  for (const char* path : {"\\MYAPPL~1\\ORDERS.OBJ", "\\LIB\\STRING~1\\PADS.OBJ", "\\LIB\\SCREEN~1\\KEYS.OBJ",
                           "\\LIB\\FILEIO~1\\OPENDB.OBJ"}) {
    EXPECT_NE(modules.find(path), std::string::npos) << path;
  }

  const Result made = run_talmorex(host, {"make", "\\MYAPPL~1\\ORDERS.OBJ", "--qlb", "none", "--run"});
  EXPECT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(host.drive().exists("My Application/ORDERS.LIB")) << made.err;
  const std::string bytes = host.drive().read("My Application/ORDERS.LIB");
  Library lib;
  std::string why;
  ASSERT_TRUE(read_library(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), lib, why)) << why;
  EXPECT_EQ(lib.members.size(), 11u);
  EXPECT_EQ(host.drive().read("LIBLIB.ERS"), "C:\\MYAPPL~1\\ORDERS.LIB: 11 modules, " +
                                                 std::to_string(lib.entries.size()) + " PUBLIC names\n");
}

// The names the directories are listed under are the ones build takes.
TEST_F(LongNamedTree, BuildTakesTheAliasOfADirectory) {
  const Result built = run_talmorex(host, {"build", "\\LIB\\STRING~1", "lib\\fileio~1"});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "6 modules, 11 PUBLIC names\n");
  EXPECT_EQ(built.err, "");
}

TEST(OldSpelling, IndexFilesInLowerCaseAreReadAndKept) {
  test::ScriptedHost host;
  host.drive().write("MA.OBJ", test::omf::make_module({"alpha", "shared"}, {"beta"}));
  host.drive().write("MB.OBJ", test::omf::make_module({"beta"}, {}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const fs::path root = host.drive().path();
  ASSERT_TRUE(fs::exists(root / "TALMOREX.HDR"));
  ASSERT_TRUE(fs::exists(root / "TALMOREX.IDX"));
  const Result before = run_talmorex(host, {"xref"});
  ASSERT_NE(before.out, "");
  fs::rename(root / "TALMOREX.HDR", root / "TALMOREX.hdr");
  fs::rename(root / "TALMOREX.IDX", root / "TALMOREX.idx");
  const std::string header = host.drive().read("TALMOREX.hdr");

  const Result old = run_talmorex(host, {"xref"});
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_EQ(old.out, before.out);
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  EXPECT_EQ(host.drive().read("TALMOREX.hdr"), header);  // replaced in place, byte for byte the same
  EXPECT_TRUE(host.drive().exists("TALMOREX.idx"));
  EXPECT_FALSE(host.drive().exists("TALMOREX.HDR"));
  EXPECT_FALSE(host.drive().exists("TALMOREX.IDX"));
  EXPECT_EQ(run_talmorex(host, {"xref"}).out, before.out);
}

}  // namespace
}  // namespace tx
