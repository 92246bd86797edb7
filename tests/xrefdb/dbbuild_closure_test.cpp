// The needed-modules vectors of the builder against the passes done step by
// step on records, as a build that reads each record back from the file
// does them: pass 3 takes the lowest pending module each time and reads its
// record, which for the modules before the one in hand already holds its
// closed vector. Random drives with requirements in cycles, modules that
// need themselves, names defined by two modules, names defined nowhere ("U")
// and modules without PUBLIC names must give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/omf.h"
#include "support/support.h"
#include "xrefdb/database_common.h"
#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

namespace omf = test::omf;

// The third character of a path is the builder's sort key: one per module.
constexpr char kSortChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kMaxModules = sizeof kSortChars - 1;

struct Module {
  std::string path;  // "\M0.OBJ": module numbers follow kSortChars
  std::vector<std::string> publics;
  std::vector<std::string> externals;
};

std::vector<Module> random_drive(std::mt19937& rng) {
  const int n = std::uniform_int_distribution<int>(2, kMaxModules)(rng);
  std::vector<Module> modules(static_cast<std::size_t>(n));
  for (int m = 0; m < n; ++m) {
    Module& mod = modules[static_cast<std::size_t>(m)];
    mod.path = std::string("\\M") + kSortChars[m] + ".OBJ";
    // One module in six has no PUBLIC names.
    const int publics = std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? 0 : std::uniform_int_distribution<int>(1, 3)(rng);
    for (int j = 0; j < publics; ++j) mod.publics.push_back("p" + std::to_string(m) + "x" + std::to_string(j));
  }
  // Now and then a name that a second module defines too.
  for (int i = 0; i < n / 4; ++i) {
    Module& a = modules[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))];
    const Module& b = modules[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))];
    if (!b.publics.empty() && &a != &b) a.publics.push_back(b.publics.front());
  }
  std::vector<std::string> all;
  for (const Module& mod : modules) all.insert(all.end(), mod.publics.begin(), mod.publics.end());
  for (int m = 0; m < n; ++m) {
    Module& mod = modules[static_cast<std::size_t>(m)];
    const int count = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int j = 0; j < count && !all.empty(); ++j) {
      // Mostly other modules' names, some of its own, and one in twelve
      // defined nowhere.
      std::string name;
      const int kind = std::uniform_int_distribution<int>(0, 11)(rng);
      if (kind == 0) {
        name = "nowhere" + std::to_string(m);
      } else if (kind == 1 && !mod.publics.empty()) {
        name = mod.publics.back();
      } else {
        name = all[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(all.size()) - 1)(rng))];
      }
      if (std::find(mod.externals.begin(), mod.externals.end(), name) == mod.externals.end()) {
        mod.externals.push_back(name);
      }
    }
  }
  return modules;
}

struct Record {
  std::string path = std::string(64, '\0');
  char flag = '\0';
  std::vector<std::uint8_t> vector;
};

std::string padded(const std::string& path) {
  std::string p = path;
  p.resize(64, ' ');
  return p;
}

// The three passes record by record, module k at [k - 1].
std::string stepwise_database(const std::vector<Module>& modules) {
  const int n = static_cast<int>(modules.size());
  std::vector<Record> recs(modules.size());
  std::map<std::string, int> index;  // a name -> the first module that defines it
  for (int k = 1; k <= n; ++k) {
    const Module& mod = modules[static_cast<std::size_t>(k) - 1];
    Record& rec = recs[static_cast<std::size_t>(k) - 1];
    rec.vector.assign(static_cast<std::size_t>(n), 0);
    if (mod.publics.empty()) continue;
    rec.path = padded(mod.path);
    rec.flag = 'R';
    rec.vector[static_cast<std::size_t>(k) - 1] = 2;
    for (const auto& name : mod.publics) index.emplace(name, k);
  }
  for (int k = 1; k <= n; ++k) {
    Record& rec = recs[static_cast<std::size_t>(k) - 1];
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n), 0);
    const Module& mod = modules[static_cast<std::size_t>(k) - 1];
    for (const auto& name : mod.externals) {
      // The scanner drops the EXTERNAL names that the module defines itself.
      if (std::find(mod.publics.begin(), mod.publics.end(), name) != mod.publics.end()) continue;
      auto found = index.find(name);
      if (found == index.end()) {
        rec.flag = 'U';
        break;
      }
      v[static_cast<std::size_t>(found->second) - 1] = 1;
      for (int i = 0; i < n; ++i) {
        if (rec.vector[static_cast<std::size_t>(i)] == 1) v[static_cast<std::size_t>(i)] = 1;
      }
      rec.path = padded(mod.path);
      rec.vector = v;
    }
  }
  for (int k = 1; k <= n; ++k) {
    std::vector<int> pending(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> done(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) pending[static_cast<std::size_t>(i)] = recs[static_cast<std::size_t>(k) - 1].vector[static_cast<std::size_t>(i) - 1];
    for (;;) {
      int c = 1;
      while (c <= n && pending[static_cast<std::size_t>(c)] == 0) ++c;
      if (c > n) break;
      const Record& other = recs[static_cast<std::size_t>(c) - 1];
      for (int i = 1; i <= n; ++i) {
        if (other.vector[static_cast<std::size_t>(i) - 1] == 1 && done[static_cast<std::size_t>(i)] == 0) {
          pending[static_cast<std::size_t>(i)] = 1;
        }
      }
      done[static_cast<std::size_t>(c)] = 1;
      pending[static_cast<std::size_t>(c)] = 0;
      done[static_cast<std::size_t>(k)] = 0;
    }
    for (int i = 1; i <= n; ++i) {
      recs[static_cast<std::size_t>(k) - 1].vector[static_cast<std::size_t>(i) - 1] =
          static_cast<std::uint8_t>(done[static_cast<std::size_t>(i)]);
    }
  }
  std::string bytes;
  for (const Record& rec : recs) bytes += rec.path + rec.flag + std::string(rec.vector.begin(), rec.vector.end());
  return bytes;
}

TEST(BuilderClosure, SameVectorsAsTheStepByStepPasses) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 40; ++round) {
    const std::vector<Module> modules = random_drive(rng);
    test::ScriptedHost host;
    for (const Module& mod : modules) host.drive().write(mod.path.substr(1), omf::make_module(mod.publics, mod.externals));
    IndexTable table{};
    // Every directory is picked (the drives have no two files of one name
    // and no list that overflows).
    test::QuietTalk talk;
    build_database(table, talk);
    close_all_files();
    ASSERT_EQ(host.drive().read("TALMOREX.ODB"), stepwise_database(modules))
        << "round " << round << ", " << modules.size() << " modules";
  }
}

}  // namespace
}  // namespace tx
