// The demo drive that ./run opens: its first build gives a database worth
// looking at (every module of the program needed by its main module, one
// module with an EXTERNAL name that nothing defines).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "shell/shell.h"
#include "support/support.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

namespace fs = std::filesystem;

TEST(DemoDrive, FirstBuildShowsTheProgramsDependencies) {
  const fs::path demo = fs::path(TALMOREX_SOURCE_DIR) / "demo";
  ASSERT_TRUE(fs::exists(demo / "APP" / "ORDERS.OBJ"));
  // A first start must build the database and run the defaults editor.
  EXPECT_FALSE(fs::exists(demo / "TALMOREX.IDX"));
  EXPECT_FALSE(fs::exists(demo / "TALMOREX.IDX"));
  EXPECT_FALSE(fs::exists(demo / "TALMOREX.DEF"));

  test::ScriptedHost host;
  fs::copy(demo, host.drive().path(), fs::copy_options::recursive);
  reset_tag_direction();
  // All directories, and the newer FORMAT.OBJ (\LIB\STRINGS) of the two.
  host.con().add_keys({"F10", "Esc", "1", "Enter"});
  IndexTable table{};
  TMLBMAKE(table);
  close_all_files();
  EXPECT_TRUE(test::screen_contains(host.con().snapshot(2), "1 - \\LIB\\STRINGS\\FORMAT.OBJ"));

  const std::string odb = host.drive().read("TALMOREX.ODB");
  const std::string ptr = host.drive().read("TALMOREX.PTR");
  ASSERT_EQ(ptr.size(), 4u);
  const int n = static_cast<unsigned char>(ptr[0]);
  EXPECT_EQ(n, 12);
  const std::size_t length = static_cast<std::size_t>(n) + 65;
  ASSERT_EQ(odb.size(), length * static_cast<std::size_t>(n));

  std::map<std::string, int> number;  // path -> module
  for (int k = 1; k <= n; ++k) {
    std::string path = odb.substr((k - 1) * length, 64);
    TRIMSTRG(path);
    number[path] = k;
  }
  auto record = [&](const std::string& path) { return odb.substr((number.at(path) - 1) * length, length); };
  auto needs = [&](const std::string& from, const std::string& to) {
    return record(from)[64 + number.at(to)] == 1;
  };
  ASSERT_TRUE(number.count("\\APP\\ORDERS.OBJ"));
  for (const auto& [path, k] : number) {
    if (path != "\\APP\\ORDERS.OBJ") {
      EXPECT_TRUE(needs("\\APP\\ORDERS.OBJ", path)) << path;
    }
  }
  EXPECT_FALSE(number.count("\\LIB\\OLD\\FORMAT.OBJ"));
  EXPECT_EQ(record("\\LIB\\FILEIO\\OPENDB.OBJ")[64], 'U');
  EXPECT_EQ(record("\\LIB\\STRINGS\\FORMAT.OBJ")[64], 'R');
  EXPECT_TRUE(needs("\\LIB\\STRINGS\\FORMAT.OBJ", "\\LIB\\STRINGS\\PADS.OBJ"));
  EXPECT_FALSE(needs("\\LIB\\STRINGS\\FORMAT.OBJ", "\\APP\\ORDERS.OBJ"));
}

}  // namespace
}  // namespace tx
