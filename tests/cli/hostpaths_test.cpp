// Files and directories named on the command line the way a user of the host
// names them: a DOS path, the DOSBox alias, or a host path inside a drive
// (absolute, or relative to the current directory, long names and blanks
// included) all mean the same entry; a host path that no DOS name reaches or
// that lies outside every drive is refused with the reason.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "libbuild/libbuild_fixture.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
namespace omf = test::omf;
using test::Result;
using test::run_talmorex;

using Words = std::vector<std::string>;

// A drive with long names, blanks and names without a DOS form. built and made run the program on
// one way of naming a thing and return what it wrote, so a test takes the result for one form as
// the reference and asks the others for the same bytes.
class HostPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = host.drive();
    // Symbolic links in the temporary path are resolved, because the messages in RefusedCase are
    // compared with the drive's directory spelled this way.
    root = fs::canonical(d.path()).string();
    // GAME.OBJ needs both other modules and longmod needs helper, so the three lie in two
    // directories and a build of those two gives 3 modules with 3 PUBLIC names.
    d.write("HiTechCharles__QBasic_AppsGames/GAME.OBJ", omf::make_module({"game"}, {"helper", "longmod"}));
    d.write("HiTechCharles__QBasic_AppsGames/very long module.obj", omf::make_module({"longmod"}, {"helper"}));
    d.write("my objects/HELPER.OBJ", omf::make_module({"helper"}, {}));
    // The first line is the library the list makes, which the make --list checks look for in the
    // output; the last is the PUBLIC name of GAME.OBJ.
    d.write("my objects/PICKED.TLX", test::crlf({"C:\\OUT\\PICKED.LIB", "", "", "", "", "", "", "", "", "", "",
                                                 "", "game"}));
    d.write("OTHER/OTHER.OBJ", omf::make_module({"other"}, {}));
    // This file and odd+dir below have a plus sign in their names; the refused cases name them.
    // They lie outside the two directories that built is given, since built expects an empty
    // stderr.
    d.write("LIB/a+b.obj", omf::make_module({"ab"}, {}));
    d.write("odd+dir/X.OBJ", omf::make_module({"x"}, {}));
    d.mkdir("OUT");
    d.mkdir("WORK");
    for (const char* tool : {"BIN/LIB.EXE", "BIN/LINK.EXE"}) {
      d.write(tool, "#!/bin/sh\ncat\n");
      // The host starts a script by its name only when the execute bit is set.
      fs::permissions(d.path() / tool, fs::perms::owner_all);
    }
    // A failed ASSERT in SetUp keeps the test body from running without the defaults.
    ASSERT_EQ(write_defaults_file(test::make_defaults(test::FixtureDefaults{})), 0);
  }

  std::string abs(const std::string& relative) const { return root + "/" + relative; }

  // The database that build makes from these arguments, in dir.
  std::vector<std::string> built(const Words& dirs, const std::string& dir = "") {
    // Without this, a build that wrote nothing would be compared by the files of the build before
    // it.
    test::remove_database(host);
    Words args = {"build"};
    args.insert(args.end(), dirs.begin(), dirs.end());
    const Result r = run_talmorex(host, args, {}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 modules, 3 PUBLIC names\n");
    EXPECT_EQ(r.err, "");
    return test::database_files(host);
  }

  // What make writes for the words: the files named and the response file.
  std::string made(const Words& words, const std::string& dir = "") {
    Words args = {"make"};
    args.insert(args.end(), words.begin(), words.end());
    const Result r = run_talmorex(host, args, {}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The answer joins what make says with the response file it wrote, so one comparison covers
    // both.
    const std::string files = r.out + host.drive().read("WORK/LIBRARY.MAK");
    // Cleared so that the next call cannot pick up this call's files.
    for (const char* name : {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"}) fs::remove(host.drive().path() / "WORK" / name);
    return files;
  }

  test::ScriptedHost host;
  std::string root;  // the drive's host directory
};

TEST_F(HostPaths, BuildTakesEveryFormOfADirectory) {
  const std::vector<std::string> expected = built({"\\HITECH~1", "\\MYOBJE~1"});
  // The database holds the aliases.
  const std::string modules = host.drive().read("TALMOREX.ODB");
  // An alias here is the first six characters without blanks, in upper case, then ~1: "very long
  // module.obj" becomes VERYLO~1.OBJ and "my objects" becomes MYOBJE~1.
  EXPECT_NE(modules.find("\\HITECH~1\\VERYLO~1.OBJ"), std::string::npos);
  EXPECT_NE(modules.find("\\MYOBJE~1\\HELPER.OBJ"), std::string::npos);
  // Each pair names the same two directories: plain host names, a trailing slash and a leading ./,
  // absolute paths, an alias in lower case and with forward slashes, then a way through .. and a
  // trailing backslash.
  for (const Words& dirs : {Words{"HiTechCharles__QBasic_AppsGames", "my objects"},
                            Words{"HiTechCharles__QBasic_AppsGames/", "./my objects/"},
                            Words{abs("HiTechCharles__QBasic_AppsGames"), abs("my objects")},
                            Words{"hitech~1", "C:/MYOBJE~1"},
                            Words{"OTHER/../HiTechCharles__QBasic_AppsGames", "C:\\MYOBJE~1\\"}}) {
    // Equal byte for byte, so the spelling on the command line leaves no trace in the database.
    EXPECT_TRUE(test::same_files(built(dirs), expected)) << dirs[0] << " " << dirs[1];
  }
}

TEST_F(HostPaths, NeedsAndMakeTakeEveryFormOfAFile) {
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  // The database and the defaults of the current directory, in the two
  // directories the forms run in too.
  for (const char* dir : {"HiTechCharles__QBasic_AppsGames", "my objects"}) {
    // The forms below also run in these directories, and there the program looks for its files in
    // the current directory. All four database files must go together with the defaults.
    for (const char* file : {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX", "TALMOREX.DEF"}) {
      fs::copy_file(host.drive().path() / file, host.drive().path() / dir / file);
    }
  }
  struct Form {
    Words words;
    std::string dir;  // where it runs, below the drive's root
  };
  // DOS forms first, then host paths from the root, then the file named from its own directory and
  // from the one beside it.
  const std::vector<Form> forms = {
      {{"\\HITECH~1\\GAME.OBJ"}, ""},
      {{"C:\\HITECH~1\\GAME.OBJ"}, ""},
      {{"hitech~1/game.obj"}, ""},
      {{"HiTechCharles__QBasic_AppsGames/GAME.OBJ"}, ""},
      {{abs("HiTechCharles__QBasic_AppsGames/GAME.OBJ")}, ""},
      {{"GAME.OBJ"}, "HiTechCharles__QBasic_AppsGames"},
      {{"../HiTechCharles__QBasic_AppsGames/GAME.OBJ"}, "my objects"},
  };
  const Result first = run_talmorex(host, {"needs", "\\HITECH~1\\GAME.OBJ"});
  ASSERT_EQ(first.status, 0) << first.err;
  // GAME.OBJ asks for helper and longmod; each line gives the module and the name that brings it
  // in.
  EXPECT_EQ(first.out, "\\HITECH~1\\VERYLO~1.OBJ  longmod\n\\MYOBJE~1\\HELPER.OBJ  helper\n");
  for (const Form& f : forms) {
    const Result r = run_talmorex(host, {"needs", f.words[0]}, {}, f.dir);
    EXPECT_EQ(r.status, 0) << f.words[0] << ": " << r.err;
    EXPECT_EQ(r.out, first.out) << f.words[0];
  }
  // A long file name is its alias: the JSON names the object file so.
  if (test::have_python()) {
    const Result r = run_talmorex(host, {"needs", "--json", "HiTechCharles__QBasic_AppsGames/very long module.obj"});
    EXPECT_EQ(r.status, 0) << r.err;
    // canonical_json sorts the keys, so this string does not depend on the order the program
    // writes them in. A nullopt compares unequal to it and fails here too.
    EXPECT_EQ(test::canonical_json(r.out),
              "{\"missing_libraries\":[],\"modules\":[{\"module\":\"\\\\MYOBJE~1\\\\HELPER.OBJ\","
              "\"translator\":\"TALMOREX test writer\",\"why\":[\"helper\"]}],\"object\":\"C:\\\\HITECH~1\\\\VERYLO~1.OBJ\","
              "\"supplied\":[],\"translator\":\"TALMOREX test writer\",\"unresolved\":[]}");
  }

  // make: the library after the object file's alias directory, whatever form named it.
  const std::string object = made({"\\HITECH~1\\GAME.OBJ", "--qlb", "none"});
  // The directory is the alias, and the base name is in lower case like the PUBLIC name, though
  // the file is GAME.OBJ.
  EXPECT_NE(object.find("C:\\HITECH~1\\game.LIB"), std::string::npos) << object;
  for (const Form& f : forms) {
    EXPECT_EQ(made({f.words[0], "--qlb", "none"}, f.dir), object) << f.words[0];
  }
  // make --list: the saved list by any form, with or without its extension.
  const std::string list = made({"--list", "\\MYOBJE~1\\PICKED.TLX"});
  EXPECT_NE(list.find("C:\\OUT\\PICKED.LIB"), std::string::npos) << list;
  // PICKED without an extension must find PICKED.TLX, from the root as well as from its own
  // directory.
  for (const Form& f : std::vector<Form>{{{"my objects/PICKED.TLX"}, ""},
                                         {{"my objects/PICKED"}, ""},
                                         {{abs("my objects/PICKED.TLX")}, ""},
                                         {{"PICKED"}, "my objects"},
                                         {{"myobje~1\\picked"}, ""}}) {
    EXPECT_EQ(made({"--list", f.words[0]}, f.dir), list) << f.words[0];
  }
}

struct RefusedCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  // Passed through the same replacement as said, so an argument can name either host directory.
  Words args;
  std::string said;  // the line on stderr; ROOT and OUTSIDE stand for the host directories
};

// HostPaths already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HostPathsRefused : public HostPaths, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HostPathsRefused, SayWhy) {
  const RefusedCase& c = GetParam();
  // The database is built before the symbolic link is made, so this build does not meet AWAY. The
  // copy taken next is what the refused run must leave unchanged.
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const std::vector<std::string> database = test::database_files(host);
  test::TempDir outside;
  // A proper object module and a proper list, so only the place they lie in can be the reason for
  // the refusal.
  outside.write("X.OBJ", omf::make_module({"x"}, {"game"}));
  outside.write("X.TLX", test::crlf({"C:\\OUT\\X.LIB", "", "", "", "", "", "", "", "", "", "", "", "game"}));
  // AWAY/X.OBJ reads like a path inside the drive but leads out of it; the refusal must go by
  // where the link ends.
  fs::create_symlink(outside.path(), host.drive().path() / "AWAY");
  const std::string there = fs::canonical(outside.path()).string();
  auto place = [&](std::string text) {
    for (const auto& [word, value] : {std::pair<std::string, std::string>{"ROOT", root}, {"OUTSIDE", there}}) {
      // The search goes on behind the inserted path, so a path that itself contains the word
      // cannot make the loop endless. "C=ROOT" with the drive at /tmp/d becomes "C=/tmp/d".
      for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size())) {
        text.replace(at, word.size(), value);
      }
    }
    return text;
  };
  Words args;
  for (const std::string& word : c.args) args.push_back(place(word));
  const Result r = run_talmorex(host, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The whole of stderr is compared: one line and nothing after it.
  EXPECT_EQ(r.err, place(c.said) + "\n");
  EXPECT_TRUE(test::same_files(test::database_files(host), database));
  // A refused make must stop before it writes any of its output files.
  for (const char* name : {"ML.BAT", "LIBRARY.MAK", "QUICKLIB.MQL"}) EXPECT_FALSE(host.drive().exists(std::string("WORK/") + name));
}

// Some cases fix which reason wins. NoSuchFileOutside is refused for its place although the file
// does not exist either. FileInADirectoryWithoutADosName names the directory, the first part
// without a DOS form, and not the file. ListOutsideEveryDrive shows the extension .TLX added
// before the check. EmptyArgument has a good directory before the empty one, and still nothing may
// be built.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPathsRefused,
    ::testing::Values(
        RefusedCase{"FileOutsideEveryDrive", {"needs", "OUTSIDE/X.OBJ"},
                    "talmorex needs: OUTSIDE/X.OBJ lies outside every drive (the drives: C=ROOT)"},
        RefusedCase{"LinkOutOfTheDrive", {"make", "AWAY/X.OBJ"},
                    "talmorex make: AWAY/X.OBJ lies outside every drive (the drives: C=ROOT)"},
        RefusedCase{"ListOutsideEveryDrive", {"make", "--list", "OUTSIDE/X"},
                    "talmorex make: OUTSIDE/X.TLX lies outside every drive (the drives: C=ROOT)"},
        RefusedCase{"DirectoryOutsideEveryDrive", {"build", "OUTSIDE"},
                    "talmorex build: OUTSIDE lies outside every drive (the drives: C=ROOT)"},
        RefusedCase{"FileWithoutADosName", {"needs", "LIB/a+b.obj"},
                    "talmorex needs: cannot see ROOT/LIB/a+b.obj: its name has no DOS form (DOSBox shows it as "
                    "A+B.OBJ)"},
        RefusedCase{"DirectoryWithoutADosName", {"build", "ROOT/odd+dir"},
                    "talmorex build: cannot see ROOT/odd+dir: its name has no DOS form (DOSBox shows it as "
                    "ODD+DIR)"},
        RefusedCase{"FileInADirectoryWithoutADosName", {"make", "odd+dir/X.OBJ", "--qlb", "none"},
                    "talmorex make: cannot see ROOT/odd+dir: its name has no DOS form (DOSBox shows it as "
                    "ODD+DIR)"},
        // A name the host's directory lacks, said in the directory's DOS form.
        RefusedCase{"NoSuchFile", {"needs", "my objects/nosuch.obj"},
                    "talmorex needs: C:\\MYOBJE~1\\NOSUCH.OBJ: file not found"},
        RefusedCase{"NoSuchFileAtTheRoot", {"needs", "ROOT/NOSUCH.OBJ"}, "talmorex needs: C:\\NOSUCH.OBJ: file not found"},
        RefusedCase{"NoSuchAlias", {"needs", "\\MYOBJE~1\\NOSUCH.OBJ"},
                    "talmorex needs: C:\\MYOBJE~1\\NOSUCH.OBJ: file not found"},
        RefusedCase{"NoSuchFileOutside", {"make", "OUTSIDE/NOSUCH.OBJ"},
                    "talmorex make: OUTSIDE/NOSUCH.OBJ lies outside every drive (the drives: C=ROOT)"},
        RefusedCase{"ADirectoryForAFile", {"needs", "my objects"}, "talmorex needs: C:\\MYOBJE~1: file not found"},
        RefusedCase{"NoSuchPath", {"needs", "nosuch/deeper/X.OBJ"}, "talmorex needs: nosuch/deeper/X.OBJ: path not found"},
        RefusedCase{"EmptyArgument", {"build", "\\MYOBJE~1", ""},
                    "talmorex build: an empty argument names no file or directory"},
        RefusedCase{"NoSuchDirectory", {"build", "my objects/nosuch"},
                    "talmorex build: there is no directory \\MYOBJE~1\\NOSUCH on drive C:"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace tx
