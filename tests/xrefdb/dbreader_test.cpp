// The database reader: its opens create and change no file whatever is
// missing, the checked open finds each way the four files can disagree (and
// keeps nothing open then), a borrowed index stays the caller's, and names
// and module records read as the files hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"
#include "xrefdb/database_common.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {
namespace {

namespace fs = std::filesystem;

// Modules 1 to 3: A needs B and C, B needs C; B defines "beta" twice, C
// "gamma" and "alpha" (also A's).
const std::vector<DbModule> kModules = {
    {"\\A.OBJ", {"alpha"}, {2, 3}},
    {"\\LIB\\B.OBJ", {"beta", "beta"}, {3}},
    {"\\LIB\\C.OBJ", {"gamma", "alpha"}, {}},
};

// Every file of the drive with its bytes.
std::map<std::string, std::string> drive_files(const TempDir& drive) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(drive.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = drive.read(name);
  }
  return files;
}

bool any_file_open() {
  for (int f = 1; f <= 20; ++f) {
    if (file_is_open(f)) return true;
  }
  return false;
}

class Reader : public ::testing::Test {
 protected:
  Reader() { write_database(kModules); }
  ScriptedHost host;
};

// Whichever of the four files is missing, and whichever open reads them,
// the drive holds afterwards exactly what it held before.
TEST_F(Reader, NoOpenCreatesOrChangesAFile) {
  const auto database = drive_files(host.drive());
  const std::vector<std::string> names = {"TALMOREX.HDR", "TALMOREX.IDX", "TALMOREX.ODB", "TALMOREX.PTR"};
  const std::vector<std::pair<const char*, std::function<void(DatabaseReader&)>>> opens = {
      {"open", [](DatabaseReader& db) { db.open(3); }},
      {"open_index", [](DatabaseReader& db) { db.open_index(); }},
      {"open_modules", [](DatabaseReader& db) { db.open_modules(3); }},
      {"open_checked", [](DatabaseReader& db) { (void)db.open_checked(); }},
  };
  for (int missing = 0; missing < 16; ++missing) {
    for (const auto& [how, open] : opens) {
      for (const auto& [name, bytes] : database) host.drive().write(name, bytes);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if ((missing >> i) & 1) fs::remove(host.drive().path() / names[i]);
      }
      const auto before = drive_files(host.drive());
      {
        DatabaseReader db;
        open(db);
        // Reading through whatever was opened changes nothing either.
        (void)db.find("beta");
        NameCursor c;
        if (db.first_name(c)) {
          while (db.step_name(c, true)) {
          }
        }
        (void)db.module(3);
      }
      EXPECT_FALSE(any_file_open()) << how << " " << missing;
      EXPECT_EQ(drive_files(host.drive()), before) << how << " with files missing: " << missing;
    }
  }
}

// A missing file reads as empty: no name is found, every record is zeros.
TEST_F(Reader, WhatIsNotThereReadsAsEmpty) {
  fs::remove(host.drive().path() / "TALMOREX.ODB");
  DatabaseReader db;
  db.open(3);
  EXPECT_TRUE(db.has_index());
  EXPECT_FALSE(db.has_module_file());
  EXPECT_EQ(db.find("gamma"), 3);
  EXPECT_EQ(db.path(3), "");
  EXPECT_EQ(db.module(1).needed, std::vector<std::uint8_t>(3, 0));
  EXPECT_TRUE(db.needs(1).empty());

  fs::remove(host.drive().path() / "TALMOREX.IDX");
  db.open(3);
  EXPECT_FALSE(db.has_index());
  EXPECT_EQ(db.index(), 0);
  EXPECT_LE(db.find("gamma"), 0);
  NameCursor c;
  EXPECT_FALSE(db.first_name(c));
}

TEST_F(Reader, NamesAndModulesAsTheFilesHoldThem) {
  DatabaseReader db;
  ASSERT_TRUE(db.open_checked().ok());
  EXPECT_EQ(db.modules(), 3);
  EXPECT_EQ(db.publics(), 5);
  EXPECT_TRUE(db.is_module(3));
  EXPECT_FALSE(db.is_module(4));
  EXPECT_FALSE(db.is_module(0));
  // The first insertion of a name is the one found.
  EXPECT_EQ(db.find("alpha"), 1);
  EXPECT_EQ(db.find("beta"), 2);
  EXPECT_LE(db.find("delta"), 0);
  EXPECT_EQ(db.find_name("gamma").key, "gamma" + std::string(59, ' '));
  EXPECT_EQ(db.path(2), "\\LIB\\B.OBJ");
  EXPECT_EQ(db.needs(1), (std::vector<int>{2, 3}));
  EXPECT_EQ(db.needs(2), (std::vector<int>{3}));
  EXPECT_TRUE(db.needs(3).empty());
  EXPECT_EQ(db.module(2).flag, odbrec::kFlagResolved);
  // Outside 1..N: zero bytes, N of them in the vector.
  for (const int m : {0, 4, -1}) {
    const ModuleRecord rec = db.module(m);
    EXPECT_EQ(rec.path, std::string(64, '\0')) << m;
    EXPECT_EQ(rec.needed, std::vector<std::uint8_t>(3, 0)) << m;
  }

  // Forwards in key order, the two entries of "beta" in one module each
  // once; backwards the same names the other way; both ends stop.
  auto walk = [&db](bool forward) {
    std::vector<std::pair<std::string, int>> seen;
    NameCursor c;
    EXPECT_TRUE(forward ? db.first_name(c) : db.last_name(c));
    do {
      std::string key = c.key;
      seen.emplace_back(key.substr(0, key.find(' ')), c.data);
    } while (db.step_name(c, forward));
    return seen;
  };
  const std::vector<std::pair<std::string, int>> order = {{"alpha", 1}, {"alpha", 3}, {"beta", 2}, {"beta", 2},
                                                          {"gamma", 3}};
  EXPECT_EQ(walk(true), order);
  const std::vector<std::pair<std::string, int>> backwards(order.rbegin(), order.rend());
  EXPECT_EQ(walk(false), backwards);
  NameCursor last;
  ASSERT_TRUE(db.last_name(last));
  NameCursor end = last;
  EXPECT_FALSE(db.step_name(end, true));
  EXPECT_EQ(end.position, last.position);
  EXPECT_EQ(end.key, last.key);
}

// Each way the files can disagree, found in the order of the checks; the
// first fault comes back with what was found, and nothing stays open.
TEST_F(Reader, CheckedOpenSaysTheFirstFault) {
  const auto good = drive_files(host.drive());
  std::string header = good.at("TALMOREX.HDR");
  std::string keys_of_32 = header;
  keys_of_32[64] = 32;
  const std::string idx = good.at("TALMOREX.IDX");
  const std::string odb = good.at("TALMOREX.ODB");
  const struct {
    const char* name;
    const char* file;
    std::string bytes;  // empty: the file is removed
    DatabaseFault fault;
    std::string fault_file;
    long long found, expected;
  } cases[] = {
      {"NoIndex", "TALMOREX.IDX", "", DatabaseFault::kNoIndex, "TALMOREX.IDX", 0, 0},
      {"PointerFileMissing", "TALMOREX.PTR", "", DatabaseFault::kFileMissing, "TALMOREX.PTR", 0, 0},
      {"HeaderMissing", "TALMOREX.HDR", "", DatabaseFault::kFileMissing, "TALMOREX.hdr", 0, 0},
      {"ModuleFileMissing", "TALMOREX.ODB", "", DatabaseFault::kFileMissing, "TALMOREX.ODB", 0, 0},
      {"PointerFileShort", "TALMOREX.PTR", std::string("\x03\x00\x05", 3), DatabaseFault::kShortFile,
       "TALMOREX.PTR", 0, 0},
      {"NegativeCount", "TALMOREX.PTR", std::string("\x03\x00\xfb\xff", 4), DatabaseFault::kNegativeCount,
       "TALMOREX.PTR", 0, 0},
      {"HeaderShort", "TALMOREX.HDR", header.substr(0, 511), DatabaseFault::kShortFile, "TALMOREX.hdr", 0, 0},
      {"KeyLength", "TALMOREX.HDR", keys_of_32, DatabaseFault::kKeyLength, "TALMOREX.hdr", 32, 64},
      {"KeyCount", "TALMOREX.PTR", std::string("\x03\x00\x04\x00", 4), DatabaseFault::kKeyCount, "TALMOREX.hdr",
       5, 4},
      {"NodeFileLonger", "TALMOREX.IDX", idx + "x", DatabaseFault::kIndexEnd, "TALMOREX.IDX", 0, 0},
      {"ModuleFileShorter", "TALMOREX.ODB", odb.substr(0, odb.size() - 1), DatabaseFault::kModuleFileSize,
       "TALMOREX.ODB", 3 * 68 - 1, 3 * 68},
  };
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : good) host.drive().write(name, bytes);
    if (c.bytes.empty()) {
      fs::remove(host.drive().path() / c.file);
    } else {
      host.drive().write(c.file, c.bytes);
    }
    DatabaseReader db;
    const DatabaseCheck check = db.open_checked();
    EXPECT_EQ(check.fault, c.fault) << c.name;
    EXPECT_EQ(check.file, c.fault_file) << c.name;
    EXPECT_EQ(check.found, c.found) << c.name;
    EXPECT_EQ(check.expected, c.expected) << c.name;
    EXPECT_FALSE(check.ok()) << c.name;
    EXPECT_FALSE(any_file_open()) << c.name;
    EXPECT_EQ(db.index(), 0) << c.name;
    EXPECT_FALSE(db.has_module_file()) << c.name;
  }
}

// An index the caller's table holds open is used, not opened again (whose
// key order would be held twice), and stays open; the reader's own goes
// with the reader, and its key order with it.
TEST_F(Reader, ABorrowedIndexStaysTheCallers) {
  IndexTable table{};
  const int mine = FREEFILE();
  KEYFOPEN(mine, kIndexBase, table);
  {
    DatabaseReader db(table);
    db.open(3);
    EXPECT_EQ(db.index(), mine);
    EXPECT_EQ(db.find("gamma"), 3);
  }
  EXPECT_TRUE(file_is_open(mine));
  EXPECT_TRUE(holds_key_order(table[static_cast<std::size_t>(mine)]));
  close_index_reader(mine, table);

  int own = 0;
  {
    DatabaseReader db(table);
    db.open_index();
    own = db.index();
    ASSERT_NE(own, 0);
    EXPECT_TRUE(holds_key_order(table[static_cast<std::size_t>(own)]));
  }
  EXPECT_FALSE(file_is_open(own));
  EXPECT_FALSE(holds_key_order(table[static_cast<std::size_t>(own)]));
}

}  // namespace
}  // namespace tx::test
