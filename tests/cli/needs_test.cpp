// talmorex needs against choice 4: the same modules as the resolution flags
// for the object file, in database order, each with the shortest chain of
// names that pulls it in; names the database lacks; JSON read back.
#include <map>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "libbuild/libbuild.h"
#include "platform/scriptcon.h"
#include "support/omf.h"
#include "ui/ui.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
using test::text_lines;
namespace omf = test::omf;

// Checks the needs command by comparing its output with the flags that the library builder's own
// functions compute in the same process. SetUp writes object files to a scripted drive, runs the
// build command and keeps the module paths in record order. choice_four then calls
// collect_externals and TMEXTRNL on an object file and turns the flags they set back into those
// paths. Tests compare this list, or chains written out by hand, with stdout, stderr and the exit
// status, so both sides depend on the database that SetUp built.
class NeedsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = host.drive();
    d.write("APP/APP.OBJ", omf::make_module({"main"}, {"alpha", "gamma", "delta"}));
    // nosuch stands between names the database has, so finding eta and other shows that a missing
    // EXTERNAL of the object file itself doesn't end the search.
    d.write("APP/PARTLY.OBJ", omf::make_module({"partly"}, {"alpha", "nosuch", "eta", "other"}));
    d.write("APP/ALONE.OBJ", omf::make_module({"alone"}, {}));
    d.write("LIBS/ALPHA.OBJ", omf::make_module({"alpha"}, {"beta", "zeta"}));
    // gamma is also an EXTERNAL of APP: its chain is that one name.
    d.write("LIBS/BETA.OBJ", omf::make_module({"beta"}, {"gamma"}));
    d.write("LIBS/GAMMA.OBJ", omf::make_module({"gamma"}, {}));
    // The builder stops at the name it lacks: eps is never needed.
    d.write("LIBS/DELTA.OBJ", omf::make_module({"delta"}, {"nowhere", "eps"}));
    d.write("LIBS/EPS.OBJ", omf::make_module({"eps"}, {}));
    d.write("LIBS/ZETA.OBJ", omf::make_module({"zeta"}, {"eta"}));
    d.write("LIBS/ETA.OBJ", omf::make_module({"eta"}, {"alpha"}));  // a cycle back
    // Only PARTLY asks for other, so the list for APP has to leave this module out.
    d.write("LIBS/OTHER.OBJ", omf::make_module({"other"}, {}));
    const Result built = run_talmorex(host, {"build"});
    ASSERT_EQ(built.status, 0) << built.err;
    // The pointer file comes first because its module count is needed to open and read the module
    // file.
    PointerRecord counts;
    ASSERT_EQ(read_pointer_file(counts), doserr::kOk);
    n = counts.module_count;
    const int odb = FREEFILE();
    ASSERT_EQ(open_module_file(odb, n), doserr::kOk);
    for (int r = 1; r <= n; ++r) {
      ModuleRecord rec;
      read_module(odb, n, r, rec);
      // Record r lands at paths[r - 1], since records count from 1 and the vector from 0.
      paths.push_back(TRIMFIXD(rec.path));
    }
    close_file(odb);
  }

  // The paths of the modules that choice 4 flags for the object file, in
  // database order.
  std::vector<std::string> choice_four(const std::string& object) {
    PointerRecord counts;
    EXPECT_EQ(read_pointer_file(counts), doserr::kOk);
    TextList names = make_list(counts.public_count);
    // One extra element lets record numbers 1 to n index the flags directly; element 0 is not read
    // here.
    std::vector<int> flags(static_cast<std::size_t>(n) + 1, 0);
    IndexTable table{};
    // Either exception becomes a test failure instead of leaving the helper, so the cleanup below
    // still runs and the flags set so far are returned.
    try {
      const int count = collect_externals(object, names);
      TMEXTRNL(names, count, flags, n, table);
    } catch (const RestartSignal&) {
      ADD_FAILURE() << "choice 4 gave up on " << object;
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "choice 4 showed a message for " << object;
    }
    close_all_files();
    std::vector<std::string> flagged;
    for (int r = 1; r <= n; ++r) {
      if (flags[static_cast<std::size_t>(r)] == 1) flagged.push_back(paths[static_cast<std::size_t>(r) - 1]);
    }
    return flagged;
  }

  test::ScriptedHost host;
  int n = 0;
  std::vector<std::string> paths;  // of modules 1..N
};

TEST_F(NeedsCommand, TheModulesOfChoiceFourWithTheirChains) {
  const Result r = run_talmorex(host, {"needs", "APP\\APP.OBJ"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::map<std::string, std::string> chains = {
      {"\\LIBS\\ALPHA.OBJ", "alpha"},       {"\\LIBS\\BETA.OBJ", "alpha -> beta"},
      {"\\LIBS\\GAMMA.OBJ", "gamma"},       {"\\LIBS\\DELTA.OBJ", "delta"},
      {"\\LIBS\\ZETA.OBJ", "alpha -> zeta"}, {"\\LIBS\\ETA.OBJ", "alpha -> zeta -> eta"},
  };
  // Built in the order choice_four returns, so the final comparison checks the order of the
  // modules as well as their chains.
  std::vector<std::string> expected;
  for (const std::string& path : choice_four("C:\\APP\\APP.OBJ")) {
    ASSERT_TRUE(chains.contains(path)) << path;
    expected.push_back(path + "  " + chains.at(path));
  }
  // The loop catches a flagged module without a chain; this catches the reverse, a chain whose
  // module was not flagged.
  EXPECT_EQ(expected.size(), chains.size());
  EXPECT_EQ(text_lines(r.out), expected);
}

TEST_F(NeedsCommand, NamesTheDatabaseLacksAreListed) {
  // The chain of eta is one name: an EXTERNAL of the file itself.
  const Result r = run_talmorex(host, {"needs", "/app/partly.obj"});
  // A missing name makes the status 1, yet the modules that were found are still printed.
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> modules;
  // Cutting at the first blank leaves the path alone, as the fixture's paths contain none.
  for (const std::string& line : text_lines(r.out)) modules.push_back(line.substr(0, line.find(' ')));
  // Choice 4 without the name it lacks.
  host.drive().write("APP/KNOWN.OBJ", omf::make_module({"known"}, {"alpha", "eta", "other"}));
  EXPECT_EQ(modules, choice_four("C:\\APP\\KNOWN.OBJ"));
  EXPECT_NE(r.out.find("\\LIBS\\ETA.OBJ  eta\n"), std::string::npos);
  EXPECT_EQ(r.err, "talmorex needs: nosuch (an EXTERNAL of C:\\APP\\PARTLY.OBJ) is not in the database\n");
}

TEST_F(NeedsCommand, Json) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  const Result r = run_talmorex(host, {"needs", "--json", "APP/PARTLY.OBJ"});
  EXPECT_EQ(r.status, 1);
  std::string modules;
  const std::map<std::string, std::string> why = {
      {"\\LIBS\\ALPHA.OBJ", "[\"alpha\"]"},          {"\\LIBS\\BETA.OBJ", "[\"alpha\",\"beta\"]"},
      {"\\LIBS\\GAMMA.OBJ", "[\"alpha\",\"beta\",\"gamma\"]"}, {"\\LIBS\\ZETA.OBJ", "[\"alpha\",\"zeta\"]"},
      {"\\LIBS\\ETA.OBJ", "[\"eta\"]"},              {"\\LIBS\\OTHER.OBJ", "[\"other\"]"},
  };
  // Walking paths rather than the map puts the expected modules in database order, not in the
  // map's alphabetical order.
  for (const std::string& path : paths) {
    if (!why.contains(path)) continue;
    std::string escaped;
    // JSON doubles each backslash: \LIBS\ETA.OBJ is written \\LIBS\\ETA.OBJ.
    for (char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    modules += std::string(modules.empty() ? "" : ",") + "{\"module\":\"" + escaped + "\",\"translator\":\"TALMOREX test writer\",\"why\":" +
               why.at(path) + "}";
  }
  EXPECT_EQ(test::canonical_json(r.out),
            "{\"missing_libraries\":[],\"modules\":[" + modules +
                "],\"object\":\"C:\\\\APP\\\\PARTLY.OBJ\",\"supplied\":[],\"translator\":\"TALMOREX test writer\","
                "\"unresolved\":[\"nosuch\"]}");

  // Here the option follows the file name, and an object file without EXTERNALs gives empty arrays
  // and status 0.
  const Result alone = run_talmorex(host, {"needs", "APP/ALONE.OBJ", "--json"});
  EXPECT_EQ(alone.status, 0);
  EXPECT_EQ(test::canonical_json(alone.out),
            "{\"missing_libraries\":[],\"modules\":[],\"object\":\"C:\\\\APP\\\\ALONE.OBJ\",\"supplied\":[],"
            "\"translator\":\"TALMOREX test writer\",\"unresolved\":[]}");
}

TEST_F(NeedsCommand, ObjectFilesThatCannotBeUsed) {
  // More EXTERNAL names than the database has PUBLIC names (choice 4's list
  // holds P of them).
  std::vector<std::string> many;
  // Twenty names, x0 to x19, against the 11 PUBLIC names of the eleven modules built in SetUp.
  // MANY.OBJ is written after that build, so its own PUBLIC does not raise the limit.
  for (int i = 0; i < 20; ++i) many.push_back("x" + std::to_string(i));
  host.drive().write("APP/MANY.OBJ", omf::make_module({"many"}, many));
  const struct {
    const char* file;
    const char* said;
  } cases[] = {
      {"APP\\NOSUCH.OBJ", "talmorex needs: C:\\APP\\NOSUCH.OBJ: file not found\n"},
      {"NODIR\\X.OBJ", "talmorex needs: NODIR\\X.OBJ: path not found\n"},
      {"APP\\MANY.OBJ", "talmorex needs: The amount of externals found in C:\\APP\\MANY.OBJ exceeded the maximum of 11\n"},
  };
  for (const auto& c : cases) {
    const Result r = run_talmorex(host, {"needs", c.file});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_EQ(r.err, c.said);
  }
}

}  // namespace
}  // namespace tx
