// TMBLDLST: the PUBLIC names of the index, in key order and trimmed, into a
// name list that is never written beyond its capacity.
#include <gtest/gtest.h>

#include "libbuild/choice1_db.h"
#include "libbuild/libbuild.h"

namespace tx {
namespace {

using test::ScriptedHost;

// An index TALMOREX of the keys, inserted in the given order.
void make_index(const std::vector<std::string>& keys) {
  KEYFCRET(FREEFILE(), kIndexBase, kIndexKeyLength);
  IndexTable table{};
  const int handle = FREEFILE();
  KEYFOPEN(handle, kIndexBase, table);
  int data = 0;
  for (const auto& key : keys) ASSERT_EQ(KEYFINST(handle, table, key, ++data), keyins::kInserted);
  EXPECT_EQ(KEYFCLOS(handle, table), doserr::kOk);
}

class Tmbldlst : public ::testing::Test {
 protected:
  TextList retrieve(int capacity) {
    TextList names = make_list(capacity);
    IndexTable table{};
    TMBLDLST(names, table);
    return names;
  }
  ScriptedHost host;
};

TEST_F(Tmbldlst, BuilderDatabaseComesInKeyOrder) {
  test::build_database(host, test::greek_modules());
  TextList names = retrieve(12);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), test::greek_names());
  // A reader changes nothing: the node file is closed, no number stays taken.
  EXPECT_EQ(FREEFILE(), 1);
  const ScreenCells& cells = host.con().cells;
  EXPECT_EQ(test::screen_row(cells, 12).substr(27, 26), "Retrieving list of publics");
  EXPECT_EQ(test::attr_at(cells, 12, 28), 143);
  EXPECT_TRUE(test::screen_contains(cells, "WORKING"));
}

TEST_F(Tmbldlst, KeysAreTrimmedAndOrderedByBytes) {
  make_index({"zeta", " lead", "Zed", "alpha"});
  TextList names = retrieve(4);
  // Byte order: the blank before the capital before the small letters.
  EXPECT_EQ(names[1], "lead");
  EXPECT_EQ(names[2], "Zed");
  EXPECT_EQ(names[3], "alpha");
  EXPECT_EQ(names[4], "zeta");
}

TEST_F(Tmbldlst, OneKeyGivesOneEntry) {
  make_index({"only"});
  TextList names = retrieve(1);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "only");
}

TEST_F(Tmbldlst, NeverStoresBeyondTheListCapacity) {
  // The pointer file claims fewer names than the index holds.
  make_index({"e", "d", "c", "b", "a"});
  TextList names = retrieve(3);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[1], "a");
  EXPECT_EQ(names[3], "c");
  EXPECT_EQ(FREEFILE(), 1);
}

TEST_F(Tmbldlst, EmptyListStoresNothing) {
  make_index({"a"});
  TextList names = retrieve(0);
  EXPECT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "");
}

}  // namespace
}  // namespace tx
