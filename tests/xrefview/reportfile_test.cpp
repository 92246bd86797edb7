// The report file is written beside a file of its name and replaces it only
// when it is whole: a full disk, or an end before the report is done,
// leaves the old file byte for byte as it was.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "xrefview/xref_common.h"

namespace tx {
namespace {

using test::BuiltDatabase;

using ReportFile = BuiltDatabase;

const std::string kOldReport = std::string(30000, 'o') + "\r\n";

// The disk takes part of the report: the message names the reason, and the
// user's file of that name is the one it was, with nothing beside it.
TEST_F(ReportFile, AFullDiskLeavesTheOldFileAsItWas) {
  test::SmallDisk disk(host.drive().path() / "DISK", 128 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  struct Case {
    const char* what;
    std::vector<std::string> mode_keys;  // after the file name
  };
  for (const Case& c : {Case{"All", {"A", "Enter"}}, Case{"Individual", {"I", "Enter", "Enter"}}}) {
    std::filesystem::remove(host.drive().path() / "DISK/FILLER.DAT");
    host.drive().write("DISK/R.TXT", kOldReport);
    disk.fill();
    std::vector<std::string> keys = {"2", "F", "Enter", "DISK\\R.TXT", "Enter"};
    keys.insert(keys.end(), c.mode_keys.begin(), c.mode_keys.end());
    keys.insert(keys.end(), {"x", "6"});
    EXPECT_EQ(run(keys), 0) << c.what;
    const ScreenCells& box = host.con().snapshot(host.con().keys_read() - 2);
    EXPECT_EQ(test::message_lines(box, "the disk is full"),
              (std::vector<std::string>{"The report file DISK\\R.TXT could not be written:", "the disk is full", "",
                                        "Press any key to return to the MAIN MENU"}))
        << c.what << "\n" << test::screen_text(box);
    EXPECT_TRUE(host.drive().read("DISK/R.TXT") == kOldReport) << c.what;
    EXPECT_EQ(test::hidden_entries(host.drive().path() / "DISK"), std::vector<std::string>{}) << c.what;
  }
  // With room the report takes the old file's place.
  std::filesystem::remove(host.drive().path() / "DISK/FILLER.DAT");
  EXPECT_EQ(run({"2", "F", "Enter", "DISK\\R.TXT", "Enter", "A", "Enter", "6"}), 0);
  EXPECT_TRUE(host.drive().read("DISK/R.TXT") == all_report());
}

// The display is left while the report file is open and empty (here: the
// keys run out in the key select box): the old file is whole.
TEST_F(ReportFile, AStopBeforeTheReportIsWholeLeavesTheOldFile) {
  host.drive().write("R.TXT", kOldReport);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The key select box waits for a key; the report file is open by then.
    const std::optional<int> end = test::run_program(host, {"2", "F", "Enter", "R.TXT", "Enter", "I", "Enter"});
    ::_exit(end.has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;  // stopped in the box
  EXPECT_TRUE(host.drive().read("R.TXT") == kOldReport);
}

}  // namespace
}  // namespace tx
