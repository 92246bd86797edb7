// The builder's needed-modules vectors for chains of requirements whose way
// runs through the last module of the database, each written out by hand:
// a closure that never goes through module N leaves the modules behind it
// out of the vectors of the modules before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/omf.h"
#include "support/support.h"
#include "xrefdb/database_common.h"
#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

namespace omf = test::omf;

using test::QuietTalk;

// Module k is \MA.OBJ, \MB.OBJ, ... (the builder sorts on the third
// character of the path) and defines the name of its letter; calls[k - 1]
// are the modules whose names it calls.
struct Chain {
  const char* name;
  std::vector<std::vector<int>> calls;
  std::vector<std::vector<int>> needs;  // by module: its vector's modules, ascending
};

TEST(BuilderChains, ThroughTheLastModule) {
  const Chain chains[] = {
      // 1 -> 2 -> 4 -> 3: 3 is behind the last module.
      {"FourInARow", {{2}, {4}, {}, {3}}, {{2, 3, 4}, {3, 4}, {}, {3}}},
      // 1 -> 2 -> 5 -> 3 -> 4.
      {"FiveInARow", {{2}, {5}, {4}, {}, {3}}, {{2, 3, 4, 5}, {3, 4, 5}, {4}, {}, {3, 4}}},
      // The last module calls back into a cycle: 1 -> 4 -> 2 -> 3 -> 4.
      {"CycleThroughTheLast", {{4}, {3}, {4}, {2}}, {{2, 3, 4}, {3, 4}, {2, 4}, {2, 3}}},
  };
  for (const Chain& c : chains) {
    test::ScriptedHost host;
    const int n = static_cast<int>(c.calls.size());
    auto name_of = [](int m) { return std::string(1, static_cast<char>('a' + m - 1)); };
    for (int m = 1; m <= n; ++m) {
      std::vector<std::string> externals;
      for (const int callee : c.calls[static_cast<std::size_t>(m) - 1]) externals.push_back(name_of(callee));
      host.drive().write(std::string("M") + static_cast<char>('A' + m - 1) + ".OBJ",
                         omf::make_module({name_of(m)}, externals));
    }
    QuietTalk talk;
    IndexTable table{};
    build_database(table, talk);
    close_all_files();
    EXPECT_EQ(talk.told, 0) << c.name;

    DatabaseReader db;
    ASSERT_TRUE(db.open_checked().ok()) << c.name;
    ASSERT_EQ(db.modules(), n) << c.name;
    for (int m = 1; m <= n; ++m) {
      EXPECT_EQ(db.needs(m), c.needs[static_cast<std::size_t>(m) - 1]) << c.name << ", module " << m;
    }
  }
}

}  // namespace
}  // namespace tx
