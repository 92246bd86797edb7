// The program itself with an address space of 64 MB on a drive whose
// database and defaults files are gigabytes long (sparse, their records at
// the start): the menu, choice 2 and the end are as on small files, since no
// file is read further than its format addresses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/support.h"
#include "terminal/tmux.h"
#include "xrefview/xref_common.h"

namespace tx::test {
namespace {

TEST(TerminalHugeFiles, MenuAndCrossReferenceWithinAMemoryLimit) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  on_drive(dir, [] { write_database({{"\\LIB\\PRINTIT.OBJ", {"printit"}, {2}}, {"\\QB\\SCREEN.OBJ", {"cls"}, {}}}); });
  dir.write("TALMOREX.DEF", std::string(675, ' '));
  constexpr std::uintmax_t kGiB = 1ULL << 30;
  for (const auto& [name, size] : {std::pair{"TALMOREX.PTR", 3 * kGiB}, std::pair{"TALMOREX.IDX", 6 * kGiB},
                                   std::pair{"TALMOREX.ODB", 3 * kGiB}, std::pair{"TALMOREX.DEF", 3 * kGiB}}) {
    std::filesystem::resize_file(dir.path() / name, size);
  }

  Tmux t;
  ASSERT_TRUE(t.run_to_menu(dir.path().string(),
                            "ulimit -v 65536; " + shell_quote(program_path()) + "; echo rc=$?"))
      << t.screen_text();
  t.type("2");
  ASSERT_TRUE(t.wait_for_text("Send output to (F)ile or (S)creen?")) << t.screen_text();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("Display (A)ll or (I)ndividual?")) << t.screen_text();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for_text("ESC = Exit  ENTER = Select  ? = Find")) << t.screen_text();
  t.keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for_text("PUBLIC: printit")) << t.screen_text();
  EXPECT_TRUE(shows(t.screen(), "Found in object file: \\LIB\\PRINTIT.OBJ"));
  EXPECT_TRUE(shows(t.screen(), "\\QB\\SCREEN.OBJ"));
  t.type("x");
  ASSERT_TRUE(t.wait_for_text("Please make a selection:")) << t.screen_text();
  t.keys({"Escape"});
  EXPECT_TRUE(t.wait_for_text("rc=0")) << t.screen_text();
}

}  // namespace
}  // namespace tx::test
