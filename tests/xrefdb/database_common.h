// Shared by the tests that make or read a database: the build told to take
// every directory without a word, and the four files written record by
// record with the database modules, so that a case holds exactly the
// modules, names and vectors it needs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {

// The build without screens: every directory picked, every duplicate
// question answered 1, a message box only counted.
class QuietTalk : public BuildTalk {
 public:
  void reading_directories() override {}
  std::vector<std::string> choose_directories(std::vector<std::string>& dirs, int count) override {
    return std::vector<std::string>(dirs.begin() + 1, dirs.begin() + 1 + count);
  }
  void listing_files() override {}
  int choose_duplicate(const std::string&, const std::string&) override { return 1; }
  void preparing(int) override {}
  void file_count(int) override {}
  void progress(int, int, int, const std::string&) override {}
  void tell(const std::vector<std::string>&) override { ++told; }
  int told = 0;
};

// One module of a database written record by record: its path, its PUBLIC
// names in insertion order and the bytes of its needed-modules vector.
struct DbModule {
  std::string path;
  std::vector<std::string> publics;
  std::vector<int> needed;  // module numbers whose byte is 1
};

// The four database files of these modules (numbered from 1), as the builder
// leaves them.
inline void write_database(const std::vector<DbModule>& modules) {
  const int n = static_cast<int>(modules.size());
  IndexTable table{};
  KEYFCRET(1, kIndexBase, kIndexKeyLength);
  KEYFOPEN(1, kIndexBase, table);
  int publics = 0;
  for (int m = 1; m <= n; ++m) {
    for (const auto& name : modules[static_cast<std::size_t>(m) - 1].publics) {
      ASSERT_EQ(KEYFINST(1, table, name, m), keyins::kInserted);
      ++publics;
    }
  }
  ASSERT_EQ(KEYFCLOS(1, table), doserr::kOk);
  const int odb = FREEFILE();
  ASSERT_EQ(open_module_file(odb, n), doserr::kOk);
  for (int m = 1; m <= n; ++m) {
    const DbModule& dm = modules[static_cast<std::size_t>(m) - 1];
    ModuleRecord rec = empty_module(n);
    rec.set_path(dm.path);
    rec.flag = odbrec::kFlagResolved;
    for (const int j : dm.needed) rec.needed[static_cast<std::size_t>(j) - 1] = 1;
    ASSERT_EQ(write_module(odb, n, m, rec), doserr::kOk);
  }
  close_file(odb);
  ASSERT_EQ(write_pointer_file({n, publics}), doserr::kOk);
}

}  // namespace tx::test
