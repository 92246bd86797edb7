// The resolution of names to modules (TMEXTRNL) over a database written for
// each case, damaged ones included, and the collection of an object file's
// externals with its three refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "platform/scriptcon.h"
#include "support/omf.h"
#include "support/support.h"

namespace tx {
namespace {

using test::Outcome;
using test::screen_contains;
using test::ScriptedHost;
namespace omf = test::omf;

// Five modules: B needs C and D, C needs D, E needs D and holds a byte 2
// for B (only code 1 means needed).
const std::vector<test::FixtureModule> kModules = {
    {"\\A.OBJ", {"alpha"}, {0, 0, 0, 0, 0}},
    {"\\B.OBJ", {"beta", "beta2"}, {0, 0, 1, 1, 0}},
    {"\\C.OBJ", {"gamma"}, {0, 0, 0, 1, 0}},
    {"\\D.OBJ", {"delta"}, {0, 0, 0, 0, 0}},
    {"\\E.OBJ", {"eps"}, {0, 2, 0, 1, 0}},
};

class Resolution : public ::testing::Test {
 protected:
  Resolution() { test::write_database(kModules); }

  // Resolves the names; flags 1..5 come back in flags.
  Outcome resolve(const std::vector<std::string>& list) {
    names = make_list(static_cast<int>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) names[i + 1] = list[i];
    return test::run_call([&] { TMEXTRNL(names, static_cast<int>(list.size()), flags, 5, table); });
  }
  std::vector<int> flagged() const {
    std::vector<int> out;
    for (int r = 1; r <= 5; ++r) {
      if (flags[static_cast<std::size_t>(r)] == 1) out.push_back(r);
    }
    return out;
  }

  ScriptedHost host{{"Enter"}};
  IndexTable table{};
  TextList names;
  std::vector<int> flags = std::vector<int>(6, 0);
};

TEST_F(Resolution, UnionOfDefiningModulesAndTheirVectors) {
  struct Case {
    std::vector<std::string> names;
    std::vector<int> modules;
  } cases[] = {
      {{"alpha"}, {1}},                  // one module, empty vector
      {{"delta"}, {4}},
      {{"beta"}, {2, 3, 4}},             // its own module and its vector
      {{"beta", "gamma"}, {2, 3, 4}},    // overlapping sets, each once
      {{"gamma", "beta"}, {2, 3, 4}},    // order does not matter
      {{"beta", "beta2", "beta"}, {2, 3, 4}},  // same module again
      {{"eps"}, {4, 5}},                 // a byte 2 is not a need
      {{"alpha", "eps", "gamma"}, {1, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    flags.assign(6, 1);  // every other flag ends at 0
    ASSERT_EQ(resolve(c.names), Outcome::Returned);
    EXPECT_EQ(flagged(), c.modules) << c.names.front();
    EXPECT_EQ(flags[0], 1);  // entry 0 is not a module
  }
  EXPECT_EQ(host.con().bells, 0);
}

// The last module, reached only through the vectors of the modules that the
// names find: it is flagged like any other.
TEST_F(Resolution, TheLastModuleThroughAVectorOnly) {
  ASSERT_EQ(test::write_database({
                {"\\A.OBJ", {"alpha"}, {0, 0, 0, 0, 1}},
                {"\\B.OBJ", {"beta"}, {0, 0, 1, 0, 1}},
                {"\\C.OBJ", {"gamma"}, {0, 0, 0, 0, 0}},
                {"\\D.OBJ", {"delta"}, {0, 0, 0, 0, 0}},
                {"\\E.OBJ", {"eps"}, {0, 0, 0, 0, 0}},
            }),
            5);
  struct Case {
    std::vector<std::string> names;
    std::vector<int> modules;
  } cases[] = {
      {{"alpha"}, {1, 5}},
      {{"beta"}, {2, 3, 5}},
      {{"delta", "alpha"}, {1, 4, 5}},
  };
  for (const auto& c : cases) {
    flags.assign(6, 0);
    ASSERT_EQ(resolve(c.names), Outcome::Returned);
    EXPECT_EQ(flagged(), c.modules) << c.names.front();
  }
}

// A caller that holds the index open (the command line does) has it used as
// it is: not opened a second time, whose key order would be held twice, and
// still open afterwards. The list of all names uses it too.
TEST_F(Resolution, AnIndexTheCallerHoldsOpenIsUsedNotOpenedAgain) {
  const int mine = FREEFILE();
  KEYFOPEN(mine, kIndexBase, table);
  names = make_list(6);
  EXPECT_EQ(retrieve_public_names(names, table), 6);
  EXPECT_EQ(names[1], "alpha");
  names = make_list(1);
  names[1] = "beta";
  EXPECT_TRUE(resolve_names(names, 1, flags, 5, table).empty());
  EXPECT_EQ(flagged(), (std::vector<int>{2, 3, 4}));
  int rows_with_an_order = 0;
  for (const IndexState& row : table) rows_with_an_order += holds_key_order(row) ? 1 : 0;
  EXPECT_EQ(rows_with_an_order, 1);
  EXPECT_TRUE(file_is_open(mine));
  std::string key = "gamma";
  int data = 0, position = 0;
  KEYFFIND(mine, table, key, data, position);
  EXPECT_EQ(data, 3);
  close_index_reader(mine, table);
  EXPECT_FALSE(holds_key_order(table[static_cast<std::size_t>(mine)]));
}

TEST_F(Resolution, UnknownNameStopsAtThatName) {
  bool files_open_at_message = true;
  host.con().on_key = [&](std::size_t, ScriptConsole&) {
    files_open_at_message = false;
    for (int f = 1; f <= 5; ++f) files_open_at_message |= file_is_open(f);
  };
  ASSERT_EQ(resolve({"alpha", "nosuch_routine", "beta"}), Outcome::Restarted);
  EXPECT_EQ(host.con().bells, 1);
  ASSERT_EQ(host.con().keys_read(), 1u);
  EXPECT_FALSE(files_open_at_message);
  const ScreenCells& shot = host.con().snapshot(0);
  for (const char* line : {"There are calls made to external routines not found",
                           "in the files created by the current cross reference",
                           "A new cross reference must be built, select the",
                           "CREATE CROSS REFERENCE DATABASE option from the", " MAIN MENU ",
                           " Press any key to return to the MAIN MENU ", " nosuch_routine "}) {
    EXPECT_TRUE(screen_contains(shot, line)) << line;
  }
  EXPECT_EQ(test::message_lines(shot, "nosuch_routine"),
            (std::vector<std::string>{"There are calls made to external routines not found",
                                      "in the files created by the current cross reference",
                                      "A new cross reference must be built, select the",
                                      "CREATE CROSS REFERENCE DATABASE option from the", "MAIN MENU", "",
                                      "Press any key to return to the MAIN MENU", "nosuch_routine"}));
  // The name is the last of eight lines, below the empty seventh.
  int name_row = 0;
  for (int r = 1; r <= 25; ++r) {
    if (test::screen_row(shot, r).find("nosuch_routine") != std::string::npos) name_row = r;
  }
  ASSERT_GT(name_row, 2);
  EXPECT_NE(test::screen_row(shot, name_row - 1).find("Press any key to return to the MAIN MENU"),
            std::string::npos);
  // Cleared before the restart; beta was never looked at.
  EXPECT_FALSE(screen_contains(host.con().cells, "There are calls"));
  EXPECT_EQ(flagged(), std::vector<int>{1});
}

TEST_F(Resolution, ModuleNumberBeyondTheDatabaseIsAMissingName) {
  {
    const int handle = FREEFILE();
    KEYFOPEN(handle, kIndexBase, table);
    ASSERT_EQ(KEYFINST(handle, table, "ghost", 9), keyins::kInserted);
    EXPECT_EQ(KEYFCLOS(handle, table), doserr::kOk);
  }
  ASSERT_EQ(resolve({"ghost"}), Outcome::Restarted);
  EXPECT_TRUE(screen_contains(host.con().snapshot(0), " ghost "));
  EXPECT_EQ(flags, std::vector<int>(6, 0));
}

TEST_F(Resolution, ShortModuleFileReadsAsEmptyVectors) {
  // Only record 1 is left whole: B's vector reads as zeros.
  std::filesystem::resize_file(host.drive().path() / "TALMOREX.ODB", 70 + 10);
  ASSERT_EQ(resolve({"beta"}), Outcome::Returned);
  EXPECT_EQ(flagged(), std::vector<int>{2});
}

TEST_F(Resolution, MissingIndexMeansNotFound) {
  std::filesystem::remove(host.drive().path() / "TALMOREX.HDR");
  std::filesystem::remove(host.drive().path() / "TALMOREX.IDX");
  ASSERT_EQ(resolve({"alpha"}), Outcome::Restarted);
  EXPECT_TRUE(screen_contains(host.con().snapshot(0), " alpha "));
}

// ---- The externals of an object file ---------------------------------------------------

class Externals : public ::testing::Test {
 protected:
  Outcome collect(const omf::Bytes& object, int capacity) {
    host.drive().write("APP.OBJ", object);
    names = make_list(capacity);
    return test::run_call([&] { count = collect_externals("C:\\APP.OBJ", names); });
  }
  std::vector<std::string> many(const char* prefix, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }

  ScriptedHost host{{"Enter"}};
  TextList names;
  int count = -1;
};

TEST_F(Externals, NamesFromEntryOne) {
  ASSERT_EQ(collect(omf::make_module({"MAIN"}, {"Alpha", "BETA", "gamma"}), 5), Outcome::Returned);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names[1], "alpha");
  EXPECT_EQ(names[2], "beta");
  EXPECT_EQ(names[3], "gamma");
  const ScreenCells& cells = host.con().cells;
  EXPECT_NE(test::screen_row(cells, 1).find(" WORKING "), std::string::npos);
  EXPECT_EQ(test::screen_row(cells, 12).substr(31, 15), "Preparing files");
  EXPECT_EQ(test::attr_at(cells, 12, 32), 143);
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(Externals, TooManyExternalsAgainstTheListSize) {
  ASSERT_EQ(collect(omf::make_module({"MAIN"}, many("ext", 3)), 2), Outcome::Restarted);
  const ScreenCells& shot = host.con().snapshot(0);
  EXPECT_TRUE(screen_contains(shot, " The amount of externals found in C:\\APP.OBJ "));
  EXPECT_TRUE(screen_contains(shot, " exceeded the maximum of 2 "));
  EXPECT_TRUE(screen_contains(shot, " A library can not be created for C:\\APP.OBJ "));
  EXPECT_TRUE(screen_contains(shot, " Press any key to continue "));
  EXPECT_EQ(test::message_lines(shot, "Press any key to continue"),
            (std::vector<std::string>{"The amount of externals found in C:\\APP.OBJ",
                                      "exceeded the maximum of 2",
                                      "A library can not be created for C:\\APP.OBJ", "",
                                      "Press any key to continue"}));
  EXPECT_EQ(host.con().bells, 1);
}

TEST_F(Externals, SixtyPublicsPassSixtyOneAreRefused) {
  ASSERT_EQ(collect(omf::make_module(many("pub", 60), {"ext"}), 5), Outcome::Returned);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(collect(omf::make_module(many("pub", 61), {"ext"}), 5), Outcome::Restarted);
  const ScreenCells& shot = host.con().snapshot(0);
  EXPECT_TRUE(screen_contains(shot, " The amount of publics found in C:\\APP.OBJ "));
  EXPECT_TRUE(screen_contains(shot, " exceeded the maximum of 60 "));
  EXPECT_EQ(test::message_lines(shot, "Press any key to continue"),
            (std::vector<std::string>{"The amount of publics found in C:\\APP.OBJ",
                                      "exceeded the maximum of 60",
                                      "A library can not be created for C:\\APP.OBJ", "",
                                      "Press any key to continue"}));
}

TEST_F(Externals, NoExternalCalls) {
  ASSERT_EQ(collect(omf::make_module({"MAIN"}, {}), 5), Outcome::Restarted);
  const ScreenCells& shot = host.con().snapshot(0);
  EXPECT_NE(test::screen_row(shot, 1).find(" NO EXTERNAL CALLS MESSAGE "), std::string::npos);
  for (const char* line : {"This object module makes no external calls.",
                           "It is not possible or necessary to create a library.",
                           "Press any key to return to the MAIN MENU."}) {
    EXPECT_TRUE(screen_contains(shot, line)) << line;
  }
  EXPECT_EQ(test::message_lines(shot, "This object module makes no external calls."),
            (std::vector<std::string>{"This object module makes no external calls.",
                                      "It is not possible or necessary to create a library.", "",
                                      "Press any key to return to the MAIN MENU."}));
  EXPECT_EQ(host.con().bells, 1);
}

TEST_F(Externals, EmptyDatabaseRefusesAnyExternal) {
  ASSERT_EQ(collect(omf::make_module({"MAIN"}, {"ext"}), 0), Outcome::Restarted);
  EXPECT_TRUE(screen_contains(host.con().snapshot(0), " exceeded the maximum of 0 "));
}

}  // namespace
}  // namespace tx
