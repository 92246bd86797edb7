// Files under file numbers: records, text lines, the lowest free number.
#include <gtest/gtest.h>

#include "support/support.h"

namespace tx {
namespace {

using test::ScriptedHost;

TEST(Files, LowestFreeNumber) {
  ScriptedHost h;
  EXPECT_EQ(FREEFILE(), 1);
  ASSERT_EQ(open_output(1, "A.TXT"), 0);
  ASSERT_EQ(open_output(2, "B.TXT"), 0);
  EXPECT_EQ(FREEFILE(), 3);
  close_file(1);
  EXPECT_EQ(FREEFILE(), 1);
  {
    FileGuard g(FREEFILE());
    ASSERT_EQ(open_output(g.number(), "C.TXT"), 0);
    EXPECT_EQ(FREEFILE(), 3);
  }
  EXPECT_EQ(FREEFILE(), 1);
  close_all_files();
  EXPECT_FALSE(file_is_open(2));
}

TEST(Files, RecordsPastTheEndReadAsZero) {
  ScriptedHost h;
  ASSERT_EQ(open_random(1, "R.DAT", 4), 0);
  std::vector<std::uint8_t> rec;
  get_record(1, 1, rec);
  EXPECT_EQ(rec, std::vector<std::uint8_t>(4, 0));
  ASSERT_EQ(put_record(1, 3, {1, 2, 3, 4}), 0);
  EXPECT_EQ(h.drive().read("R.DAT"), std::string("\0\0\0\0\0\0\0\0\1\2\3\4", 12));
  get_record(1, 3, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  ASSERT_EQ(put_record(1, 1, {9}), 0);  // a short buffer is padded with zeros
  get_record(1, 1, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{9, 0, 0, 0}));
  EXPECT_EQ(record_count(1), 3);
  close_file(1);
  h.drive().write("SHORT.DAT", std::string("\x0C\x00\x8C", 3));
  ASSERT_EQ(open_random(1, "SHORT.DAT", 4), 0);
  get_record(1, 1, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{0x0C, 0, 0x8C, 0}));
  get_record(1, 0, rec);
  EXPECT_EQ(rec, std::vector<std::uint8_t>(4, 0));
}

TEST(Files, SeveralRecordsInOneWrite) {
  ScriptedHost h;
  ASSERT_EQ(open_random(1, "R.DAT", 2), 0);
  ASSERT_EQ(put_records(1, 2, {1, 2, 3, 4}), 0);
  EXPECT_EQ(h.drive().read("R.DAT"), std::string("\0\0\1\2\3\4", 6));
  std::vector<std::uint8_t> rec;
  get_record(1, 3, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{3, 4}));
  EXPECT_EQ(record_count(1), 3);
}

TEST(Files, TextLines) {
  ScriptedHost h;
  ASSERT_EQ(open_output(1, "T.TXT"), 0);
  write_line(1, "one");
  write_line(1, ",A.LIB,B.LIB");
  write_line(1, "");
  close_file(1);
  EXPECT_EQ(h.drive().read("T.TXT"), "one\r\n,A.LIB,B.LIB\r\n\r\n");
  h.drive().write("U.TXT", "a\nb\r\nc\rd");
  ASSERT_EQ(open_input(1, "U.TXT"), 0);
  std::vector<std::string> lines;
  std::string line;
  while (read_line(1, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(end_of_file(1));
  EXPECT_EQ(open_input(2, "NOSUCH.TXT"), doserr::kFileNotFound);
  EXPECT_EQ(open_output(2, "NOSUCH\\X.TXT"), doserr::kPathNotFound);
}

}  // namespace
}  // namespace tx
