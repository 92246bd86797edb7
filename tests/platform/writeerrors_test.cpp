// A text file's write that failed is never forgotten: every write after it,
// however small (one that would only wait in the buffer), and the close
// give its error, whether the lines go by write_line or write_text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/support.h"

namespace tx {
namespace {

TEST(TextFileWrites, AFailedWriteIsToldByEveryLaterOne) {
  test::ScriptedHost host;
  test::SmallDisk disk(host.drive().path() / "DISK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  disk.fill();
  const struct {
    const char* name;
    std::function<int(std::string_view)> write;
  } ways[] = {
      {"write_line", [](std::string_view text) { return write_line(1, text); }},
      {"write_text", [](std::string_view text) { return write_text(1, text); }},
  };
  for (const auto& way : ways) {
    ASSERT_EQ(open_output(1, "DISK\\OUT.TXT"), doserr::kOk) << way.name;
    // Large pieces until the buffer goes to the disk, which takes nothing.
    int first = doserr::kOk;
    for (int i = 0; i < 100 && first == doserr::kOk; ++i) first = way.write(std::string(16 * 1024, 'x'));
    ASSERT_EQ(first, doserr::kDiskFull) << way.name;
    EXPECT_EQ(way.write("x"), doserr::kDiskFull) << way.name;
    EXPECT_EQ(way.write(""), doserr::kDiskFull) << way.name;
    EXPECT_EQ(close_output(1), doserr::kDiskFull) << way.name;
  }
}

}  // namespace
}  // namespace tx
