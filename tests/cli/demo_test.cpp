// talmorex demo DIR: the demo drive beside the program, copied whole into a
// new directory, where it builds; a directory in the way is left as it was.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_common.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
using test::Result;
using test::run_talmorex;

// The files below a directory, relative, with their bytes.
std::vector<std::pair<std::string, std::string>> files_below(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Paths relative to dir let two trees in different places compare equal. Directories
    // themselves are not listed.
    if (e.is_regular_file()) files.emplace_back(fs::relative(e.path(), dir).string(), test::read_host_file(e.path()));
  }
  // The iterator gives entries in no specified order, so both lists are sorted before they are
  // compared.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DemoCommand, CopiesTheDemoDriveIntoANewDirectory) {
  test::ScriptedHost host;
  const Result r = run_talmorex(host, {"demo", "TRY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path copy = host.drive().path() / "TRY";
  // rfind with position 0 matches only at the start, so text after this sentence is free to
  // change.
  EXPECT_EQ(r.out.rfind("The demo drive is in " + copy.string() + ".", 0), 0u) << r.out;
  EXPECT_EQ(files_below(copy), files_below(fs::path(TALMOREX_SOURCE_DIR) / "demo"));
  // files_below compares bytes only; the execute permission needs a check of its own.
  EXPECT_EQ(fs::status(copy / "BIN/LIB.EXE").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(test::hidden_entries(host.drive().path()), std::vector<std::string>{});

  // It is a drive to try: the database builds there.
  const Result built = run_talmorex(host, {"build"}, {{"TALMOREX_DRIVES", "C=" + copy.string()}}, copy.string());
  // The run above maps C: to the copy instead of the whole drive. The copy's path is absolute, so
  // joining it to the drive's path in run_talmorex yields the copy itself as working directory.
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out, "12 modules, 22 PUBLIC names\n");
}

TEST(DemoCommand, AnEmptyDirectoryIsFilledOneInTheWayIsLeft) {
  test::ScriptedHost host;
  host.drive().mkdir("EMPTY");
  EXPECT_EQ(run_talmorex(host, {"demo", "EMPTY"}).status, 0);
  EXPECT_TRUE(host.drive().exists("EMPTY/APP/ORDERS.OBJ"));

  host.drive().write("FULL/MINE.TXT", "mine");
  host.drive().write("AFILE", "file");
  // A null said leaves the wording open and asks only for some message on stderr. Status 1 is a
  // directory that cannot be made, status 2 a wrong number of arguments.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"demo", "FULL"}, 1, "talmorex demo: FULL is there already and is not an empty directory\n"},
      {{"demo", "AFILE"}, 1, "talmorex demo: AFILE is there already and is not an empty directory\n"},
      {{"demo", "NODIR/TRY"}, 1, nullptr},
      {{"demo"}, 2, nullptr},
      {{"demo", "A", "B"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    const Result r = run_talmorex(host, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    if (c.said != nullptr) {
      EXPECT_EQ(r.err, c.said);
    }
    EXPECT_NE(r.err, "") << c.args.back();
  }
  // Looked at after all the cases, which share one drive, so a change made by any of them shows
  // here.
  EXPECT_EQ(host.drive().read("FULL/MINE.TXT"), "mine");
  EXPECT_FALSE(host.drive().exists("FULL/APP"));
  EXPECT_EQ(host.drive().read("AFILE"), "file");
  EXPECT_EQ(test::hidden_entries(host.drive().path()), std::vector<std::string>{});
}

TEST(DemoCommand, HelpTellsTheUsage) {
  test::ScriptedHost host;
  const Result r = run_talmorex(host, {"help", "demo"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: talmorex demo DIR\n", 0), 0u) << r.out;
  // The general help must mention the command as well as its own page.
  EXPECT_NE(run_talmorex(host, {"--help"}).out.find("demo"), std::string::npos);
}

}  // namespace
}  // namespace tx
