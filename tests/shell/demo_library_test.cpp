// Choice 4 on the demo drive that ./run opens: its \BIN\LIB.EXE runs the
// native librarian, so the batch file leaves a real ORDERS.LIB behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "libbuild/libbuild_fixture.h"
#include "omflib/omflib.h"
#include "shell/shell.h"
#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;

TEST(DemoDrive, ChoiceFourWritesARealLibrary) {
  test::ScriptedHost host;
  fs::copy(fs::path(TALMOREX_SOURCE_DIR) / "demo", host.drive().path(), fs::copy_options::recursive);
  // The database over every directory, the newer FORMAT.OBJ; the defaults
  // as the demo's README.TXT suggests them.
  reset_tag_direction();
  host.con().add_keys({"F10", "Esc", "1", "Enter"});
  IndexTable table{};
  ASSERT_EQ(test::run_call([&] { TMLBMAKE(table); }), test::Outcome::Returned);
  test::FixtureDefaults d;
  d.directory = "\\";
  d.link_libraries = ",C:\\QB\\BQLB40.LIB";
  ASSERT_EQ(write_defaults_file(test::make_defaults(d)), 0);
  host.reset();

  // Choice 4, \APP\ORDERS.OBJ; both libraries under the names offered.
  const std::vector<std::string> keys = {"4", "Enter", "Down", "Down", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "6"};
  ASSERT_EQ(test::run_program(host, keys), 0) << test::screen_text(host.con().cells);

  // The file selector offers C:\APP\orders.LIB; DOS makes it upper case.
  ASSERT_TRUE(host.drive().exists("APP/ORDERS.LIB"));
  const std::string bytes = host.drive().read("APP/ORDERS.LIB");
  Library lib;
  std::string why;
  ASSERT_TRUE(read_library(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), lib, why)) << why;
  EXPECT_EQ(library_warnings(lib), std::vector<std::string>{});
  std::vector<std::string> names;
  for (const auto& m : lib.members) names.push_back(m.module.name);
  // Every module of the database but ORDERS itself, which needs them all,
  // in the database's order, as LIBRARY.MAK lists them.
  EXPECT_EQ(names, (std::vector<std::string>{"KEYS", "BOXES", "FORMAT", "TRIM", "PADS", "VIDEO", "OPENDB", "RECORDS",
                                             "WRITE", "ENTRY", "REPORT"}));
  EXPECT_EQ(host.drive().read("LIBLIB.ERS"), "C:\\APP\\ORDERS.LIB: " + std::to_string(lib.members.size()) +
                                                " modules, " + std::to_string(lib.entries.size()) + " PUBLIC names\n");
  // The linker is still the stand-in: it wrote out its response file.
  EXPECT_EQ(host.drive().read("LIBLINK.ERS").rfind("Demo linker, response file:", 0), 0u);
}

}  // namespace
}  // namespace tx
