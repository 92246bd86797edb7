// TMPRSPTH: the search path in DOS form, split at its semicolons.
#include <gtest/gtest.h>

#include "defaults/defaults.h"
#include "support/support.h"
#include "ui/ui.h"

namespace tx {
namespace {

using test::ScriptedHost;

std::vector<std::string> split(ScriptedHost& host, const std::string& path, int capacity, int& count) {
  host.env["TALMOREX_PATH"] = path;
  host.reset();
  TextList dirs = make_list(capacity);
  count = -99;
  TMPRSPTH(dirs, count);
  if (count < 0) return {};
  return std::vector<std::string>(dirs.begin() + 1, dirs.begin() + 1 + count);
}

TEST(SearchPath, EntriesAsTheyStand) {
  using V = std::vector<std::string>;
  struct Case {
    const char* path;
    V entries;
  } cases[] = {
      {"C:\\DOS;C:\\BIN", V{"C:\\DOS", "C:\\BIN"}},
      {"C:\\BIN", V{"C:\\BIN"}},
      {"C:\\BIN;", V{"C:\\BIN"}},                 // no empty last entry
      {"C:\\DOS;;C:\\BIN", V{"C:\\DOS", "", "C:\\BIN"}},  // an empty one between
      {";C:\\BIN", V{"", "C:\\BIN"}},
      {" C:\\BIN ;Q:\\X\\", V{" C:\\BIN ", "Q:\\X\\"}},  // not trimmed, not tidied
      {"", V{}},
      {";", V{""}},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    int count = 0;
    EXPECT_EQ(split(host, c.path, 20, count), c.entries) << c.path;
    EXPECT_EQ(count, static_cast<int>(c.entries.size())) << c.path;
  }
}

TEST(SearchPath, TooSmallAnArrayGivesMinusOne) {
  ScriptedHost host;
  int count = 0;
  EXPECT_EQ(split(host, "A;B;C", 3, count).size(), 3u);
  EXPECT_EQ(count, 3);
  split(host, "A;B;C;D", 3, count);
  EXPECT_EQ(count, -1);
  split(host, "A;B;C;", 2, count);  // overflow inside the loop
  EXPECT_EQ(count, -1);
  split(host, "A", 0, count);
  EXPECT_EQ(count, -1);
}

TEST(SearchPath, UnsetGivesNoEntries) {
  ScriptedHost host;  // its environment has no PATH at all
  TextList dirs = make_list(20);
  int count = -5;
  TMPRSPTH(dirs, count);
  EXPECT_EQ(count, 0);
}

TEST(SearchPath, HostPathEntriesInsideTheDriveBecomeDosPaths) {
  ScriptedHost host;
  host.drive().mkdir("BIN");
  host.env["PATH"] = "/usr/bin:" + (host.drive().path() / "BIN").string() + ":/bin";
  host.reset();
  TextList dirs = make_list(20);
  int count = 0;
  TMPRSPTH(dirs, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(dirs[1], "C:\\BIN");
}

}  // namespace
}  // namespace tx
