// The database builder on temporary drives of object files written by the
// tests' OMF writer: the bytes of all four database files, worked out from
// the steps of the build, and the screens, messages and exits on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scriptcon.h"
#include "shell/shell.h"
#include "support/omf.h"
#include "support/support.h"
#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

using test::attr_at;
using test::char_at;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;
namespace omf = test::omf;

constexpr int K = 64;  // key length of the index

std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// One record of TALMOREX.ODB: path blank-padded to 64 (cut after 64), flag,
// vector.
std::string odb(const std::string& path, char flag, const std::vector<int>& vector) {
  std::string rec = path.substr(0, 64);
  rec.resize(64, ' ');
  rec += flag;
  for (int b : vector) rec += static_cast<char>(b);
  return rec;
}
// A record whose path was never written (a module without PUBLIC names).
std::string odb_unnamed(char flag, const std::vector<int>& vector) {
  std::string rec(64, '\0');
  rec += flag;
  for (int b : vector) rec += static_cast<char>(b);
  return rec;
}

std::string ptr(int n, int p) { return le16(n) + le16(p); }

// The significant part of the index header: identification, node file name,
// key length and the three counters.
std::string header_head(int count, int next) {
  std::string ident = keyhdr::kIdentText;
  ident += '\x1a';
  ident.resize(32, ' ');
  std::string name = "TALMOREX.idx";
  name.resize(32, ' ');
  return ident + name + le16(K) + le16(count) + le16(next) + le16(0);
}

std::string node(const std::string& key, int left, int right, int parent, int data) {
  std::string field = key;
  field.resize(K, ' ');
  return field + le16(left) + le16(right) + le16(parent) + le16(data) + le16(0);
}
std::string zero_node() { return std::string(K + 10, '\0'); }

// The node file that inserting these keys in this order into an empty index
// gives: an unbalanced search tree, equal keys to the right, record numbers in
// insertion order, one all-zero record after the last node.
std::string index_nodes(const std::vector<std::pair<std::string, int>>& inserts) {
  struct N {
    std::string key;
    int left = 0, right = 0, parent = 0, data = 0;
  };
  std::vector<N> nodes;  // record r at r - 1
  for (const auto& [key, data] : inserts) {
    std::string padded = key;
    padded.resize(K, ' ');
    N fresh{padded, 0, 0, 0, data};
    if (!nodes.empty()) {
      int r = 1;
      for (;;) {
        N& at = nodes[static_cast<std::size_t>(r) - 1];
        int& link = at.key > padded ? at.left : at.right;
        if (link == 0) {
          link = static_cast<int>(nodes.size()) + 1;
          fresh.parent = r;
          break;
        }
        r = link;
      }
    }
    nodes.push_back(fresh);
  }
  std::string bytes;
  for (const N& n : nodes) bytes += node(n.key, n.left, n.right, n.parent, n.data);
  return bytes + zero_node();
}

// A vector of n bytes with 1 at the given modules.
std::vector<int> needs(int n, std::initializer_list<int> modules) {
  std::vector<int> v(static_cast<std::size_t>(n), 0);
  for (int m : modules) v[static_cast<std::size_t>(m) - 1] = 1;
  return v;
}

std::vector<std::string> numbered(const char* prefix, int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
    names.push_back(buf);
  }
  return names;
}

enum class End { Returned, Restarted, Ended, OutOfKeys };

class Builder : public ::testing::Test {
 protected:
  void SetUp() override { reset_tag_direction(); }

  void module(const std::string& path, const std::vector<std::string>& publics,
              const std::vector<std::string>& externals = {}) {
    host.drive().write(path, omf::make_module(publics, externals));
  }

  // Runs the builder with the key script; how it ended.
  End build(const std::vector<std::string>& keys) {
    host.con().add_keys(keys);
    End end = End::Returned;
    try {
      TMLBMAKE(table);
    } catch (const RestartSignal&) {
      end = End::Restarted;
    } catch (const EndSignal& e) {
      end = End::Ended;
      status = e.status;
    } catch (const ScriptExhausted&) {
      end = End::OutOfKeys;
    }
    close_all_files();
    return end;
  }

  std::string file(const std::string& name) { return host.drive().read(db_dir + name); }

  // All four files as a build leaves them.
  void expect_database(const std::string& odb_bytes, const std::string& ptr_bytes, int count, int next,
                       const std::string& nodes) {
    EXPECT_EQ(file("TALMOREX.ODB"), odb_bytes);
    EXPECT_EQ(file("TALMOREX.PTR"), ptr_bytes);
    const std::string hdr = file("TALMOREX.HDR");
    EXPECT_EQ(hdr.size(), 512u);
    EXPECT_EQ(hdr.substr(0, 72), header_head(count, next));
    EXPECT_EQ(file("TALMOREX.IDX"), nodes);
  }

  // An old database that the early exits must leave alone.
  void write_old_database() {
    host.drive().write(db_dir + "TALMOREX.ODB", std::string(70, 'o'));
    host.drive().write(db_dir + "TALMOREX.PTR", ptr(5, 7));
    host.drive().write(db_dir + "TALMOREX.HDR", std::string(512, 'h'));
    host.drive().write(db_dir + "TALMOREX.IDX", std::string(74, 'i'));
  }
  void expect_old_database() {
    EXPECT_EQ(file("TALMOREX.ODB"), std::string(70, 'o'));
    EXPECT_EQ(file("TALMOREX.PTR"), ptr(5, 7));
    EXPECT_EQ(file("TALMOREX.HDR"), std::string(512, 'h'));
    EXPECT_EQ(file("TALMOREX.IDX"), std::string(74, 'i'));
  }

  // Host entries of the drive's root that no DOS name can be: what a build
  // would leave of its new files.
  std::vector<std::string> leftovers() { return test::hidden_entries(host.drive().path() / db_dir); }

  const ScreenCells& shot(std::size_t i) { return host.con().snapshot(i); }
  bool blank_screen() {
    return std::all_of(host.con().cells.begin(), host.con().cells.end(),
                       [](const Cell& c) { return c == Cell{}; });
  }

  ScriptedHost host;
  IndexTable table{};
  int status = -1;
  std::string db_dir;  // where the database is, below the drive's root ("" or "DISK/")
};

// ---- Needed-modules vectors ------------------------------------------------------

TEST_F(Builder, ThreeModuleChain) {
  module("MA.OBJ", {"Alpha"}, {"BETA"});
  module("MB.OBJ", {"beta"}, {"Gamma"});
  module("MC.OBJ", {"GAMMA"});
  // The root, the one directory: F10 tags it, Esc ends the list.
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  expect_database(odb("\\MA.OBJ", 'R', {0, 1, 1}) + odb("\\MB.OBJ", 'R', {0, 0, 1}) +
                      odb("\\MC.OBJ", 'R', {0, 0, 0}),
                  ptr(3, 3), 3, 4,
                  node("alpha", 0, 2, 0, 1) + node("beta", 0, 3, 1, 2) + node("gamma", 0, 0, 2, 3) +
                      zero_node());

  // The root carried the mark (code 15) before Esc.
  EXPECT_EQ(char_at(shot(0), 3, 8), ' ');
  EXPECT_EQ(char_at(shot(1), 3, 8), '\x0f');
  // The last screen: the working frame and the last status texts.
  const ScreenCells& end = host.con().cells;
  EXPECT_EQ(screen_row(end, 1).substr(35, 9), " WORKING ");
  EXPECT_EQ(screen_row(end, 10).substr(8, 19), "3 files to process.");
  EXPECT_EQ(screen_row(end, 10).substr(34, 30), "Processing #3   Pass #3 of 3  ");
  EXPECT_EQ(screen_row(end, 12).substr(8, 58), "This program will take quite some time. Please be patient.");
  EXPECT_EQ(attr_at(end, 10, 9), 7);
  EXPECT_EQ(attr_at(end, 10, 35), 7);
  EXPECT_EQ(attr_at(end, 12, 9), 7);
  EXPECT_EQ(host.con().bells, 0);
}

// A 4 GB object file (sparse: its records at both ends, a hole between) is
// scanned in both passes as the walk reaches its records, over old database
// files of 3 GB, in a child whose address space may grow by 32 MB only.
TEST_F(Builder, HugeObjectFileAndHugeOldFiles) {
  const omf::Bytes head = omf::Writer().pubdef({"Big"}).bytes();
  const omf::Bytes tail = omf::Writer().extdef({"small"}).bytes();
  std::uint64_t size = (4ULL << 30) + head.size() + tail.size();
  size -= (size - head.size() - tail.size()) % 3;
  host.drive().write_sparse("MA.OBJ", size, std::string(head.begin(), head.end()), std::string(tail.begin(), tail.end()));
  module("MB.OBJ", {"small"});
  for (const char* old : {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"}) {
    host.drive().write_sparse(old, 3ULL << 30, "old");
  }
  const int result = test::run_with_memory_budget(32u << 20, [this] { return build({"F10", "Esc"}) == End::Returned ? 0 : 1; });
  ASSERT_EQ(result, 0);
  EXPECT_EQ(file("TALMOREX.ODB"), odb("\\MA.OBJ", 'R', {0, 1}) + odb("\\MB.OBJ", 'R', {0, 0}));
  EXPECT_EQ(file("TALMOREX.IDX"), index_nodes({{"big", 1}, {"small", 2}}));
  EXPECT_EQ(file("TALMOREX.HDR").substr(0, 72), header_head(2, 3));
  // The pointer file's record is written over; the file keeps its length.
  std::ifstream in(host.drive().path() / "TALMOREX.PTR", std::ios::binary);
  char counts[4] = {};
  in.read(counts, 4);
  EXPECT_EQ(std::string(counts, 4), ptr(2, 2));
}

TEST_F(Builder, CycleOfThree) {
  module("MA.OBJ", {"a"}, {"b"});
  module("MB.OBJ", {"b"}, {"c"});
  module("MC.OBJ", {"c"}, {"a"});
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  expect_database(odb("\\MA.OBJ", 'R', {0, 1, 1}) + odb("\\MB.OBJ", 'R', {1, 0, 1}) +
                      odb("\\MC.OBJ", 'R', {1, 1, 0}),
                  ptr(3, 3), 3, 4, index_nodes({{"a", 1}, {"b", 2}, {"c", 3}}));
}

// An EXTERNAL name defined nowhere: "U", and the requirements found before it
// stay. Modules without PUBLIC names get the records that the passes write.
TEST_F(Builder, UnresolvedExternalsAndModulesWithoutPublics) {
  module("MA.OBJ", {"a"}, {"nowhere"});            // only external unknown
  module("MB.OBJ", {"b"}, {"a"});                  // needs A
  module("MC.OBJ", {"c"}, {"a", "nowhere", "b"});  // a found, then the unknown one
  module("MD.OBJ", {}, {"nowhere"});               // never written before pass 2
  module("ME.OBJ", {}, {"b"});                     // written first by pass 2
  module("MF.OBJ", {});                            // no names at all
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  expect_database(odb("\\MA.OBJ", 'U', needs(6, {})) + odb("\\MB.OBJ", 'R', needs(6, {1})) +
                      odb("\\MC.OBJ", 'U', needs(6, {1})) + odb_unnamed('U', needs(6, {})) +
                      odb("\\ME.OBJ", '\0', needs(6, {1, 2})) + odb_unnamed('\0', needs(6, {})),
                  ptr(6, 3), 3, 4, index_nodes({{"a", 1}, {"b", 2}, {"c", 3}}));
}

// A PUBLIC name of modules 4 and 9: both in the index, callers need 4 only.
TEST_F(Builder, PublicDefinedByTwoModules) {
  module("MA.OBJ", {"a"}, {"shared"});
  module("MB.OBJ", {"b"});
  module("MC.OBJ", {"c"});
  module("MD.OBJ", {"d", "shared"});
  module("ME.OBJ", {"e"});
  module("MF.OBJ", {"f"}, {"i"});
  module("MG.OBJ", {"g"});
  module("MH.OBJ", {"h"}, {"shared"});
  module("MI.OBJ", {"i", "shared"});
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  std::string records;
  for (char m = 'A'; m <= 'I'; ++m) {
    std::vector<int> v = needs(9, {});
    if (m == 'A' || m == 'H') v = needs(9, {4});
    if (m == 'F') v = needs(9, {9});
    records += odb(std::string("\\M") + m + ".OBJ", 'R', v);
  }
  expect_database(records, ptr(9, 11), 11, 12,
                  index_nodes({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"shared", 4}, {"e", 5},
                               {"f", 6}, {"g", 7}, {"h", 8}, {"i", 9}, {"shared", 9}}));
}

// Long work shows the screen as it goes: every status text of the passes
// reaches the console while the build runs, in order, and the file count
// beside it.
TEST_F(Builder, ThePassesShowTheirProgress) {
  module("MA.OBJ", {"a"}, {"b"});
  module("MB.OBJ", {"b"});
  std::vector<std::string> shown;
  host.con().on_update = [&shown](ScriptConsole& con) {
    shown.push_back(screen_row(con.cells, 10).substr(8, 18) + "|" + screen_row(con.cells, 10).substr(34, 30));
  };
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  const std::string count = "2 files to process|";
  EXPECT_EQ(shown, (std::vector<std::string>{
                       count + "Processing #1   Pass #1 of 3  ", count + "Processing #2   Pass #1 of 3  ",
                       count + "Processing #1   Pass #2 of 3  ", count + "Processing #2   Pass #2 of 3  ",
                       count + "Processing #1   Pass #3 of 3  ", count + "Processing #2   Pass #3 of 3  "}));
}

// ---- The list of files ------------------------------------------------------------

// Module numbers are the order of the partition sort on the third character
// alone: three paths with the same third character come out reversed.
TEST_F(Builder, ModulesAreNumberedBySortingOnTheThirdCharacter) {
  module("X/A.OBJ", {"a"}, {"c"});
  module("X/B.OBJ", {"b"});
  module("X/C.OBJ", {"c"});
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  EXPECT_EQ(file("TALMOREX.ODB"), odb("\\X\\C.OBJ", 'R', {0, 0, 0}) + odb("\\X\\B.OBJ", 'R', {0, 0, 0}) +
                                      odb("\\X\\A.OBJ", 'R', {1, 0, 0}));
  EXPECT_EQ(file("TALMOREX.IDX"), index_nodes({{"c", 1}, {"b", 2}, {"a", 3}}));
}

// A file in the root has one backslash; a path longer than 64 is cut, and
// the user is told so before the passes.
TEST_F(Builder, PathsFromTheRootAndLongPaths) {
  const std::string deep = "BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/HHHHHHHH";
  module("ZZ.OBJ", {"z"});
  module("M/A.OBJ", {"a"});
  module(deep + "/LONGNAME.OBJ", {"long"});
  ASSERT_EQ(build({"F10", "Esc", "x"}), End::Returned);
  std::string deep_path = "\\" + deep + "\\LONGNAME.OBJ";
  std::replace(deep_path.begin(), deep_path.end(), '/', '\\');
  ASSERT_GT(deep_path.size(), 64u);
  EXPECT_EQ(test::message_lines(shot(2), "has more than 64 characters and is stored cut to 64:"),
            (std::vector<std::string>{"..." + deep_path.substr(deep_path.size() - 71),
                                      "has more than 64 characters and is stored cut to 64:",
                                      "the response files of a library will not find it", "",
                                      "Press any key to continue"}));
  EXPECT_EQ(host.con().bells, 1);
  // Third characters B, Z and the backslash of \M\.
  EXPECT_EQ(file("TALMOREX.ODB"), odb(deep_path, 'R', {0, 0, 0}) + odb("\\ZZ.OBJ", 'R', {0, 0, 0}) +
                                      odb("\\M\\A.OBJ", 'R', {0, 0, 0}));
}

TEST_F(Builder, DirectoryWithMoreThan256ObjectFilesAddsNone) {
  for (int i = 0; i < 257; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "BIG/F%03d.OBJ", i);
    module(name, {"big" + std::to_string(i)});
  }
  module("M/A.OBJ", {"a"});
  ASSERT_EQ(build({"F10", "Esc", "x"}), End::Returned);
  EXPECT_EQ(file("TALMOREX.PTR"), ptr(1, 1));
  EXPECT_EQ(file("TALMOREX.ODB"), odb("\\M\\A.OBJ", 'R', {0}));
  EXPECT_EQ(test::message_lines(shot(2), "\\BIG\\"),
            (std::vector<std::string>{"\\BIG\\", "holds more than 256 object files: none of them goes into the database",
                                      "", "Press any key to continue"}));
  EXPECT_EQ(host.con().bells, 1);
}

// A directory with more than 255 directories in it shows none of them in
// the list, and the user is told which.
TEST_F(Builder, DirectoryWithMoreThan255DirectoriesShowsNone) {
  for (int i = 0; i < 256; ++i) host.drive().mkdir("WIDE/D" + std::to_string(i));
  module("M/A.OBJ", {"a"});
  ASSERT_EQ(build({"x", "Esc"}), End::Restarted);
  EXPECT_EQ(test::message_lines(shot(0), "\\WIDE"),
            (std::vector<std::string>{"\\WIDE", "holds more than 255 directories: none of them is in the list", "",
                                      "Press any key to continue"}));
  const ScreenCells& list = shot(1);
  EXPECT_TRUE(screen_contains(list, "SELECT DIRECTORIES"));
  EXPECT_TRUE(screen_contains(list, "PG DOWN - Down 3 files"));  // \, \M and \WIDE
  EXPECT_EQ(host.con().bells, 1);
}

// The list holds 500 files: the first 500 in the order built are kept and a
// message tells how many were left out before the passes.
TEST_F(Builder, MoreThan500ObjectFiles) {
  for (int i = 0; i < 250; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "M/F%03d.OBJ", i);
    module(name, {});
  }
  for (int i = 0; i < 251; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "N/G%03d.OBJ", i);
    module(name, i == 249 ? std::vector<std::string>{"kept"}
                 : i == 250 ? std::vector<std::string>{"dropped"}
                            : std::vector<std::string>{});
  }
  ASSERT_EQ(build({"F10", "Esc", "x"}), End::Returned);
  EXPECT_TRUE(screen_contains(shot(2), "Sorry maximum amount of object files was exceeded."));
  EXPECT_TRUE(screen_contains(shot(2), "The maximum allowed object files is: 500"));
  EXPECT_TRUE(screen_contains(shot(2), "1 object file will not be inserted in your database"));
  EXPECT_TRUE(screen_contains(shot(2), "Press any key to continue"));
  EXPECT_EQ(host.con().bells, 1);
  EXPECT_EQ(file("TALMOREX.PTR"), ptr(500, 1));
  EXPECT_EQ(file("TALMOREX.ODB").size(), 500u * 565u);
  // The one name of the kept files, with the number of \N\G249.OBJ.
  const std::string idx = file("TALMOREX.IDX");
  ASSERT_EQ(idx.size(), 2u * 74u);
  const int m = static_cast<unsigned char>(idx[70]) | (static_cast<unsigned char>(idx[71]) << 8);
  ASSERT_GE(m, 1);
  ASSERT_LE(m, 500);
  EXPECT_EQ(idx.substr(0, 74), node("kept", 0, 0, 0, m));
  EXPECT_EQ(file("TALMOREX.ODB").substr(static_cast<std::size_t>(m - 1) * 565, 65),
            odb("\\N\\G249.OBJ", 'R', {}));
}

TEST_F(Builder, NoObjectFilesGiveAnEmptyDatabase) {
  write_old_database();
  host.drive().mkdir("M");
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  expect_database("", ptr(0, 0), 0, 1, zero_node());
  EXPECT_TRUE(host.drive().exists("TALMOREX.ODB"));
  EXPECT_EQ(screen_row(host.con().cells, 10).substr(8, 19), "0 files to process.");
}

// Two chosen directories hold X.OBJ: the dialog shows both with their stamps
// and the answer decides which one is listed.
TEST_F(Builder, DuplicateFileNames) {
  struct Case {
    std::vector<std::string> answers;
    const char* path;
    const char* name;
    int bells;  // dialogs and the message
  } cases[] = {
      {{"1", "Enter"}, "\\B\\X.OBJ", "second", 1},
      {{"2", "Enter"}, "\\A\\X.OBJ", "first", 1},
      {{"3", "Enter", "x", "1", "Enter"}, "\\B\\X.OBJ", "second", 3},
  };
  for (const Case& c : cases) {
    host.drive().write("A/X.OBJ", omf::make_module({"first"}, {}));
    host.drive().write("B/X.OBJ", omf::make_module({"second"}, {}));
    ASSERT_TRUE(test::set_write_time(host.drive().path() / "A/X.OBJ", 1999, 11, 30, 9, 7, 31));
    ASSERT_TRUE(test::set_write_time(host.drive().path() / "B/X.OBJ", 1988, 5, 3, 14, 5, 8));
    reset_tag_direction();
    host.con().bells = 0;
    const std::size_t first = host.con().keys_read();
    std::vector<std::string> keys = {"F10", "Esc"};
    keys.insert(keys.end(), c.answers.begin(), c.answers.end());
    ASSERT_EQ(build(keys), End::Returned) << c.answers[0];

    const ScreenCells& dialog = shot(first + 2);
    EXPECT_EQ(screen_row(dialog, 1).substr(27, 24), " BUILDING LIST OF FILES ");
    for (const char* line : {"You have selected directories with duplicate object files:",
                             "1 - \\B\\X.OBJ 05-03-88 14:05:08", "2 - \\A\\X.OBJ 11-30-99 09:07:30",
                             "Please select which file to add to the database (1 or 2)"}) {
      EXPECT_TRUE(screen_contains(dialog, line)) << line;
    }
    if (c.answers.size() > 2) {
      const ScreenCells& again = shot(first + 4);
      EXPECT_TRUE(screen_contains(again, "Please select '1' or '2'"));
      EXPECT_TRUE(screen_contains(again, "Press any key to try again"));
      EXPECT_TRUE(screen_contains(shot(first + 5), "Please select which file to add to the database (1 or 2)"));
      EXPECT_FALSE(screen_contains(shot(first + 5), "Please select '1' or '2'"));
    }
    EXPECT_EQ(host.con().bells, c.bells);
    EXPECT_EQ(file("TALMOREX.ODB"), odb(c.path, 'R', {0}));
    EXPECT_EQ(file("TALMOREX.IDX"), index_nodes({{c.name, 1}}));
    EXPECT_EQ(file("TALMOREX.PTR"), ptr(1, 1));
  }
}

// Deep directories would make dialog lines wider than the screen: the paths
// show their ends, the box stays on the screen, and the answer counts.
TEST_F(Builder, DuplicateOfDeepPaths) {
  const std::string a = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF";
  const std::string b = "GGGGGGGG/HHHHHHHH/IIIIIIII/JJJJJJJJ/KKKKKKKK/LLLLLLLL";
  module(a + "/LONGNAME.OBJ", {"first"});
  module(b + "/LONGNAME.OBJ", {"second"});
  ASSERT_EQ(build({"F10", "Esc", "1", "Enter", "x"}), End::Returned);
  EXPECT_EQ(host.con().keys_read(), 5u);
  const ScreenCells& dialog = shot(2);
  bool one = false, two = false;
  for (int r = 1; r <= 25; ++r) {
    const std::string row = screen_row(dialog, r);
    if (row.find("1 - ...") != std::string::npos) {
      one = row.find("\\LLLLLLLL\\LONGNAME.OBJ ") != std::string::npos;
      EXPECT_EQ(static_cast<std::uint8_t>(row[0]), 0xDD) << row;  // the box starts at column 1
    }
    if (row.find("2 - ...") != std::string::npos) two = row.find("\\FFFFFFFF\\LONGNAME.OBJ ") != std::string::npos;
  }
  EXPECT_TRUE(one);
  EXPECT_TRUE(two);
  std::string path = "\\" + b + "\\LONGNAME.OBJ";
  std::replace(path.begin(), path.end(), '/', '\\');
  EXPECT_EQ(file("TALMOREX.ODB"), odb(path, 'R', {0}));
}

// ---- Dropped files ------------------------------------------------------------------

// A module over 60 PUBLIC or EXTERNAL names is dropped after its message: the
// files after it take numbers one lower, and the count text is rewritten.
TEST_F(Builder, ModuleWithTooManyNamesIsDropped) {
  struct Case {
    bool publics;
    const char* first_line;
  } cases[] = {
      {true, "The amount of publics found in \\MB.OBJ"},
      {false, "The amount of externals found in \\MB.OBJ"},
  };
  for (const Case& c : cases) {
    for (char m = 'A'; m <= 'J'; ++m) std::filesystem::remove(host.drive().path() / (std::string("M") + m + ".OBJ"));
    module("MA.OBJ", {"a"}, {"c"});
    if (c.publics) {
      module("MB.OBJ", numbered("p", 61));
    } else {
      module("MB.OBJ", {"b"}, numbered("x", 61));
    }
    module("MC.OBJ", {"c"});
    module("MD.OBJ", {"d"}, {"j"});
    for (char m = 'E'; m <= 'J'; ++m) module(std::string("M") + m + ".OBJ", {std::string(1, m + 32)});
    reset_tag_direction();
    host.con().bells = 0;
    const std::size_t first = host.con().keys_read();
    ASSERT_EQ(build({"F10", "Esc", "x"}), End::Returned);

    const ScreenCells& message = shot(first + 2);
    for (const char* line : {c.first_line, "exceeded the maximum of 60",
                             "\\MB.OBJ will not be inserted in your database", "Press any key to continue"}) {
      EXPECT_TRUE(screen_contains(message, line)) << line;
    }
    EXPECT_EQ(host.con().bells, 1);
    // "10 files to process." became "9 files to process." with nothing left over.
    EXPECT_EQ(screen_row(host.con().cells, 10).substr(8, 21), "9 files to process.  ");

    std::string records;
    const char kept[] = "ACDEFGHIJ";
    for (int k = 1; k <= 9; ++k) {
      std::vector<int> v = needs(9, {});
      if (kept[k - 1] == 'A') v = needs(9, {2});
      if (kept[k - 1] == 'D') v = needs(9, {9});
      records += odb(std::string("\\M") + kept[k - 1] + ".OBJ", 'R', v);
    }
    std::vector<std::pair<std::string, int>> keys;
    for (int k = 1; k <= 9; ++k) keys.emplace_back(std::string(1, kept[k - 1] + 32), k);
    expect_database(records, ptr(9, 9), 9, 10, index_nodes(keys));
  }
}

// A file that cannot be read during a pass is a module without names.
TEST_F(Builder, FileGoneDuringThePassesIsAModuleWithoutNames) {
  module("MA.OBJ", numbered("p", 61));
  module("MB.OBJ", {"b"});
  module("MC.OBJ", {"c"}, {"b", "d"});
  module("MD.OBJ", {"d"});
  // While the drop message of A waits, D goes away.
  host.con().on_key = [&](std::size_t i, ScriptConsole&) {
    if (i == 2) std::filesystem::remove(host.drive().path() / "MD.OBJ");
  };
  ASSERT_EQ(build({"F10", "Esc", "x"}), End::Returned);
  EXPECT_EQ(host.con().keys_read(), 3u);
  EXPECT_EQ(host.con().bells, 1);
  // C's second name was to come from D: not found.
  expect_database(odb("\\MB.OBJ", 'R', {0, 0, 0}) + odb("\\MC.OBJ", 'U', {1, 0, 0}) +
                      odb_unnamed('\0', {0, 0, 0}),
                  ptr(3, 2), 2, 3, index_nodes({{"b", 1}, {"c", 2}}));
}

// ---- Choosing directories and the early exits --------------------------------------

TEST_F(Builder, DirectoryListAndItsPageHints) {
  struct Case {
    int directories;  // with the root
    const char* down;
    const char* up;
  } cases[] = {
      {1, "PG DOWN - Down 1 files ", "PG UP     - Up 1 files "},
      {5, "PG DOWN - Down 5 files ", "PG UP     - Up 5 files "},
      {10, "PG DOWN - Down 10 files", "PG UP     - Up 10 files"},
      {11, "PG DOWN - Down 11 files", "PG UP     - Up 11 files"},
  };
  int made = 1;
  for (const Case& c : cases) {
    for (; made < c.directories; ++made) host.drive().mkdir("D" + std::to_string(made));
    const std::size_t first = host.con().keys_read();
    ASSERT_EQ(build({"Esc"}), End::Restarted);
    const ScreenCells& list = shot(first);
    EXPECT_EQ(screen_row(list, 18).substr(9, 23), c.down) << c.directories;
    EXPECT_EQ(screen_row(list, 18).substr(47, 23), c.up) << c.directories;
    EXPECT_EQ(attr_at(list, 18, 10), 15);
    EXPECT_EQ(attr_at(list, 18, 48), 15);
    if (c.directories == 11) {
      // The frame's own hints, as the image has them.
      ScreenCells image{};
      paint_image(SELROUT(), false, 0, image);
      EXPECT_EQ(screen_row(list, 18), screen_row(image, 18));
    }
    EXPECT_EQ(screen_row(list, 1).substr(30, 18), "SELECT DIRECTORIES");
    EXPECT_EQ(attr_at(list, 1, 31), 15);
    // The list: frame from column 7 to 74, rows 2 to 14; the root highlighted.
    EXPECT_EQ(static_cast<unsigned char>(char_at(list, 2, 7)), 0xDA);
    EXPECT_EQ(static_cast<unsigned char>(char_at(list, 2, 74)), 0xBF);
    EXPECT_EQ(static_cast<unsigned char>(char_at(list, 14, 7)), 0xC0);
    EXPECT_EQ(screen_row(list, 3).substr(7, 3), "  \\");
    EXPECT_EQ(attr_at(list, 3, 10), 0x70);
  }
}

TEST_F(Builder, NoDirectoryTaggedRestartsWithTheDatabaseUntouched) {
  for (const std::vector<std::string>& keys :
       {std::vector<std::string>{"Esc"}, std::vector<std::string>{"Space", "Up", "Space", "Esc"}}) {
    module("M/A.OBJ", {"a"});
    write_old_database();
    reset_tag_direction();
    EXPECT_EQ(build(keys), End::Restarted) << keys.size();
    expect_old_database();
    EXPECT_TRUE(blank_screen());
  }
}

TEST_F(Builder, TooManyDirectories) {
  // 15 directories of 16 each and the root: 256. (No directory may have
  // more than 255 below it, or the scan skips them.)
  for (int i = 1; i <= 15; ++i) {
    for (int j = 1; j <= 16; ++j) host.drive().mkdir("T" + std::to_string(i) + "/S" + std::to_string(j));
  }
  write_old_database();
  // 256 with the root: the list comes.
  EXPECT_EQ(build({"Esc"}), End::Restarted);
  EXPECT_TRUE(screen_contains(shot(0), "SELECT DIRECTORIES"));
  EXPECT_EQ(host.con().bells, 0);

  // 257: the message, then a restart with the old database.
  host.drive().mkdir("T16");
  EXPECT_EQ(build({"x"}), End::Restarted);
  ASSERT_EQ(host.con().keys_read(), 2u);
  const ScreenCells& message = shot(1);
  EXPECT_EQ(screen_row(message, 1).substr(35, 9), " WORKING ");
  for (const char* line : {"Sorry maximum amount of directories was exceeded.",
                           "The maximum allowed directories is: 256",
                           "Press any key to return to the MAIN MENU"}) {
    EXPECT_TRUE(screen_contains(message, line)) << line;
  }
  EXPECT_EQ(host.con().bells, 1);
  EXPECT_TRUE(blank_screen());
  expect_old_database();
}

// ---- The index refusing a name ---------------------------------------------------------

// The message and the end are as they always were; the database that was
// there before stays whole, and nothing of the new one is left.
TEST_F(Builder, IndexRefusingANameEndsTheProgramWithTheOldDatabase) {
  module("MA.OBJ", {"good"});
  module("MB.OBJ", {"fine", ""});  // an empty name: the index refuses it
  module("MC.OBJ", {"c"});
  write_old_database();
  ASSERT_EQ(build({"F10", "Esc"}), End::Ended);
  EXPECT_EQ(status, 1);
  const ScreenCells& end = host.con().cells;
  std::string first = "Index Insertion failure, Public: ";
  first.resize(80, ' ');
  EXPECT_EQ(screen_row(end, 1), first);
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(screen_row(end, r), std::string(80, ' ')) << r;
  expect_old_database();
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(Builder, IndexRefusingTheFirstNameOfAModuleWritesNoDatabase) {
  module("MA.OBJ", {"good"});
  module("MB.OBJ", {""});
  module("MC.OBJ", {"c"});
  ASSERT_EQ(build({"F10", "Esc"}), End::Ended);
  EXPECT_EQ(status, 1);
  for (const char* name : {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"}) {
    EXPECT_FALSE(host.drive().exists(name)) << name;
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// ---- Writes the disk refuses -------------------------------------------------------------

bool shows_lines(const ScreenCells& screen, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (!screen_contains(screen, line)) return false;
  }
  return true;
}

// The current directory C:\DISK is a disk of 128 KB of its own; the object
// files lie elsewhere on the drive.
class BuilderOnASmallDisk : public Builder {
 protected:
  void SetUp() override {
    Builder::SetUp();
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    host.start_subdir = "DISK";
    host.reset();
    db_dir = "DISK/";
  }
  test::SmallDisk disk{host.drive().path() / "DISK", 128 * 1024};
};

// However far the build gets before the disk is full, it says so, names the
// file, and goes back to the menu with the old database as it was. The
// database takes 13 pages of 4 KB: the header 1, the index 8 (400 names),
// the module file 3, the pointer file 1; they are written in that order.
TEST_F(BuilderOnASmallDisk, AFullDiskKeepsTheOldDatabase) {
  for (int m = 0; m < 80; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "OBJ/M%02d.OBJ", m);
    std::vector<std::string> publics;
    for (int j = 0; j < 5; ++j) publics.push_back("r" + std::to_string(m) + "x" + std::to_string(j));
    module(name, publics, {"r" + std::to_string((m + 1) % 80) + "x0"});
  }
  write_old_database();
  struct Case {
    int pages_left;
    const char* file;
  };
  for (const Case& c : {Case{0, "C:\\DISK\\TALMOREX.HDR"}, Case{1, "C:\\DISK\\TALMOREX.IDX"},
                        Case{6, "C:\\DISK\\TALMOREX.IDX"}, Case{10, "C:\\DISK\\TALMOREX.ODB"},
                        Case{12, "C:\\DISK\\TALMOREX.PTR"}}) {
    std::filesystem::remove(host.drive().path() / "DISK/FILLER.DAT");
    disk.fill(c.pages_left);
    reset_tag_direction();
    const std::size_t first = host.con().keys_read();
    EXPECT_EQ(build({"F10", "Esc", "x"}), End::Restarted) << c.pages_left;
    ASSERT_EQ(host.con().keys_read(), first + 3) << c.pages_left;
    EXPECT_TRUE(shows_lines(shot(first + 2), {"The cross reference database could not be written: the disk is full",
                                              c.file, "Press any key to return to the MAIN MENU"}))
        << c.pages_left << "\n" << test::screen_text(shot(first + 2));
    EXPECT_TRUE(blank_screen());
    expect_old_database();
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.pages_left;
  }
  // With room the same build goes through.
  std::filesystem::remove(host.drive().path() / "DISK/FILLER.DAT");
  reset_tag_direction();
  ASSERT_EQ(build({"F10", "Esc"}), End::Returned);
  EXPECT_EQ(file("TALMOREX.PTR"), ptr(80, 400));
  EXPECT_EQ(file("TALMOREX.ODB").size(), 80u * 145u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A place where the database cannot be written is named before the user picks
// anything, with the reason, and nothing changes.
TEST_F(Builder, AReadOnlyDirectoryIsToldAtOnce) {
  module("M/A.OBJ", {"a"});
  write_old_database();
  std::filesystem::permissions(host.drive().path(), std::filesystem::perms(0555));
  const std::string seen = test::as_unprivileged([this] {
    const End end = build({"x"});
    return std::string(end == End::Restarted ? "restarted\n" : "not restarted\n") +
           test::screen_text(shot(0));
  });
  EXPECT_TRUE(seen.rfind("restarted\n", 0) == 0) << seen;
  for (const char* line : {"C:\\TALMOREX.ODB", "access is denied", "Press any key to return to the MAIN MENU"}) {
    EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
  }
  EXPECT_NE(seen.find(" WORKING "), std::string::npos) << seen;
  expect_old_database();
}

// A directory or a FIFO where a database file belongs.
TEST_F(Builder, ADatabaseNameThatIsNoFileIsToldAtOnce) {
  struct Case {
    const char* host_name;
    bool fifo;
    const char* shown;
    const char* reason;
  };
  for (const Case& c : {Case{"TALMOREX.IDX", false, "C:\\TALMOREX.IDX", "is a directory"},
                        Case{"TALMOREX.HDR", true, "C:\\TALMOREX.HDR", "is not a file"},
                        Case{"TALMOREX.PTR", false, "C:\\TALMOREX.PTR", "is a directory"}}) {
    module("M/A.OBJ", {"a"});
    write_old_database();
    std::filesystem::remove(host.drive().path() / c.host_name);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((host.drive().path() / c.host_name).c_str(), 0644), 0);
    } else {
      host.drive().mkdir(c.host_name);
    }
    const std::size_t first = host.con().keys_read();
    EXPECT_EQ(build({"x"}), End::Restarted) << c.host_name;
    EXPECT_TRUE(shows_lines(shot(first), {c.shown, c.reason, "Press any key to return to the MAIN MENU"}))
        << test::screen_text(shot(first));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    std::filesystem::remove_all(host.drive().path() / c.host_name);
  }
}

// ---- Through the program ----------------------------------------------------------------

TEST(BuilderInTheProgram, StartUpBuildsWhenTheIndexIsMissing) {
  ScriptedHost h;
  h.drive().write("TALMOREX.DEF", std::string(675, ' '));
  h.drive().write("APP/MAIN.OBJ", omf::make_module({"main"}, {"helper"}));
  h.drive().write("LIB/HELPER.OBJ", omf::make_module({"helper"}, {}));
  // The build message, the directories (all), then the menu: 6 ends.
  EXPECT_EQ(run_program(h, {"x", "F10", "Esc", "6"}), 0);
  EXPECT_EQ(h.drive().read("TALMOREX.PTR"), ptr(2, 2));
  // Sorted on the third character: I before P.
  EXPECT_EQ(h.drive().read("TALMOREX.ODB"),
            odb("\\LIB\\HELPER.OBJ", 'R', {0, 0}) + odb("\\APP\\MAIN.OBJ", 'R', {1, 0}));
  EXPECT_TRUE(screen_contains(h.con().snapshot(3), "MAIN MENU"));
}

// At start-up the index is missing, so a build that cannot be written would
// come back at every start: after its message the menu comes instead.
TEST(BuilderInTheProgram, AStartUpBuildThatCannotBeWrittenGoesOnToTheMenu) {
  ScriptedHost h;
  h.drive().write("TALMOREX.DEF", std::string(675, ' '));
  h.drive().write("M/A.OBJ", omf::make_module({"a"}, {}));
  h.drive().mkdir("TALMOREX.PTR");
  // The build message, the builder's message, then the menu: 6 ends.
  EXPECT_EQ(run_program(h, {"x", "x", "6"}), 0);
  EXPECT_TRUE(screen_contains(h.con().snapshot(1), "is a directory"));
  EXPECT_TRUE(screen_contains(h.con().snapshot(2), "MAIN MENU"));
  EXPECT_FALSE(h.drive().exists("TALMOREX.IDX"));
  // Any other way out of the start-up build still brings it back: no
  // directory tagged restarts into the same build.
  ScriptedHost none;
  none.drive().write("TALMOREX.DEF", std::string(675, ' '));
  none.drive().write("M/A.OBJ", omf::make_module({"a"}, {}));
  reset_tag_direction();
  EXPECT_EQ(run_program(none, {"x", "Esc", "x"}), std::nullopt);
  EXPECT_TRUE(screen_contains(none.con().snapshot(2), "The cross reference database file was not found"));
}

TEST(BuilderInTheProgram, ChoiceFiveAfterAltF5Rebuilds) {
  ScriptedHost h;
  h.drive().write("TALMOREX.DEF", std::string(675, ' '));
  h.drive().write("TALMOREX.IDX", "old");
  h.drive().write("TALMOREX.PTR", ptr(5, 7));
  h.drive().write("M/A.OBJ", omf::make_module({"a"}, {}));
  reset_tag_direction();
  EXPECT_EQ(run_program(h, {"5", "Alt-F5", "F10", "Esc", "6"}), 0);
  EXPECT_EQ(h.drive().read("TALMOREX.PTR"), ptr(1, 1));
  EXPECT_EQ(h.drive().read("TALMOREX.ODB"), odb("\\M\\A.OBJ", 'R', {0}));
  EXPECT_TRUE(screen_contains(h.con().snapshot(4), "MAIN MENU"));
}

}  // namespace
}  // namespace tx
