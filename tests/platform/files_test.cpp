// Files under file numbers: records, text lines, the lowest free number.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "support/support.h"

namespace tx {
namespace {

using test::ScriptedHost;
using test::SmallDisk;
namespace fs = std::filesystem;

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
  ASSERT_EQ(open_random(1, "R.DAT", 4, 10), 0);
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
  ASSERT_EQ(open_random(1, "SHORT.DAT", 4, 10), 0);
  get_record(1, 1, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{0x0C, 0, 0x8C, 0}));
  get_record(1, 0, rec);
  EXPECT_EQ(rec, std::vector<std::uint8_t>(4, 0));
}

TEST(Files, SeveralRecordsInOneWrite) {
  ScriptedHost h;
  ASSERT_EQ(open_random(1, "R.DAT", 2, 10), 0);
  ASSERT_EQ(put_records(1, 2, {1, 2, 3, 4}), 0);
  EXPECT_EQ(h.drive().read("R.DAT"), std::string("\0\0\1\2\3\4", 6));
  std::vector<std::uint8_t> rec;
  get_record(1, 3, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{3, 4}));
  EXPECT_EQ(record_count(1), 3);
}

TEST(Files, HeldRecordsWaitForTheirWrite) {
  ScriptedHost h;
  h.drive().write("R.DAT", std::string("aabb", 4));
  ASSERT_EQ(open_random(1, "R.DAT", 2, 10), 0);
  hold_writes(1);
  ASSERT_EQ(put_record(1, 5, {5, 5}), 0);
  ASSERT_EQ(put_record(1, 1, {1, 1}), 0);
  ASSERT_EQ(put_records(1, 3, {3, 3, 4, 4}), 0);
  EXPECT_EQ(h.drive().read("R.DAT"), "aabb");
  // Reads and the count see the held records at once.
  std::vector<std::uint8_t> rec;
  get_record(1, 4, rec);
  EXPECT_EQ(rec, (std::vector<std::uint8_t>{4, 4}));
  EXPECT_EQ(record_count(1), 5);
  ASSERT_EQ(write_held_records(1), 0);
  EXPECT_EQ(h.drive().read("R.DAT"), std::string("bb", 10));
  ASSERT_EQ(put_record(1, 2, {2, 2}), 0);
  close_file(1);  // the close writes what is still held
  EXPECT_EQ(h.drive().read("R.DAT"), std::string("", 10));
}

// A write that fails is reported, and its records stay held until a later
// write can give them to the file. (The file size limit fails writes for
// root too.)
TEST(Files, HeldRecordsThatCannotBeWrittenStayHeld) {
  ScriptedHost h;
  ASSERT_EQ(open_random(1, "R.DAT", 512, 100), 0);
  hold_writes(1);
  ASSERT_EQ(put_record(1, 1, std::vector<std::uint8_t>(512, 1)), 0);
  ASSERT_EQ(put_record(1, 20, std::vector<std::uint8_t>(512, 9)), 0);  // far apart: two writes
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1024;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int err = write_held_records(1);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(err, doserr::kWriteFault);  // too large for the limit: the write failed
  EXPECT_EQ(write_error_reason("R.DAT", err), "a write to the disk failed");
  EXPECT_EQ(h.drive().read("R.DAT"), std::string(512, '\1'));
  ASSERT_EQ(write_held_records(1), 0);
  std::string expect = std::string(512, '\1') + std::string(18 * 512, '\0') + std::string(512, '\t');
  EXPECT_EQ(h.drive().read("R.DAT"), expect);
}

TEST(Files, TextInBlocksBesideLines) {
  ScriptedHost h;
  ASSERT_EQ(open_output(1, "T.TXT"), 0);
  const std::string block(200000, 'b');
  ASSERT_EQ(write_line(1, "first"), 0);
  ASSERT_EQ(write_text(1, block), 0);
  ASSERT_EQ(write_text(1, "small\r\n"), 0);
  ASSERT_EQ(write_line(1, "last"), 0);
  close_file(1);
  EXPECT_EQ(h.drive().read("T.TXT"), "first\r\n" + block + "small\r\nlast\r\n");
}

TEST(Files, TextLines) {
  ScriptedHost h;
  ASSERT_EQ(open_output(1, "T.TXT"), 0);
  ASSERT_EQ(write_line(1, "one"), 0);
  ASSERT_EQ(write_line(1, ",A.LIB,B.LIB"), 0);
  ASSERT_EQ(write_line(1, ""), 0);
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

// ---- Writes that fail, and replacements ------------------------------------------

// A drive whose current directory C:\DISK is a small disk of its own.
class SmallDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    h.start_subdir = "DISK";
    h.reset();
  }
  std::string file(const std::string& name) { return h.drive().read("DISK/" + name); }
  std::vector<std::string> hidden() { return test::hidden_entries(h.drive().path() / "DISK"); }

  ScriptedHost h;
  SmallDisk disk{h.drive().path() / "DISK", 64 * 1024};
};

// Text that the disk refuses is told at the latest by the close, also when
// it was only buffered.
TEST_F(SmallDrive, CloseOfAFullDiskTellsTheBufferedLines) {
  disk.fill();
  ASSERT_EQ(open_output(1, "LIST.TXT"), doserr::kOk);
  EXPECT_EQ(write_line(1, "a line that does not fit"), doserr::kOk);  // buffered
  EXPECT_EQ(close_output(1), doserr::kDiskFull);
  EXPECT_FALSE(file_is_open(1));
  EXPECT_EQ(write_error_reason("LIST.TXT", doserr::kDiskFull), "the disk is full");

  // A write that fails at once is told by the write and every one after it.
  ASSERT_EQ(open_output(1, "BIG.TXT"), doserr::kOk);
  int first = doserr::kOk;
  for (int i = 0; i < 2000 && first == doserr::kOk; ++i) first = write_line(1, std::string(100, 'x'));
  EXPECT_EQ(first, doserr::kDiskFull);
  EXPECT_EQ(write_line(1, "more"), doserr::kDiskFull);
  EXPECT_EQ(close_output(1), doserr::kDiskFull);
}

TEST_F(SmallDrive, RecordWritesOfAFullDisk) {
  disk.fill();
  ASSERT_EQ(open_random(1, "R.DAT", 512, 100), doserr::kOk);
  EXPECT_EQ(put_record(1, 1, std::vector<std::uint8_t>(512, 1)), doserr::kDiskFull);
  EXPECT_EQ(put_records(1, 1, std::vector<std::uint8_t>(8192, 1)), doserr::kDiskFull);
  EXPECT_EQ(close_output(1), doserr::kDiskFull);
}

TEST(Files, CloseOfWrittenLines) {
  ScriptedHost h;
  ASSERT_EQ(open_output(1, "T.TXT"), doserr::kOk);
  EXPECT_EQ(write_line(1, "one"), doserr::kOk);
  EXPECT_EQ(close_output(1), doserr::kOk);
  EXPECT_EQ(h.drive().read("T.TXT"), "one\r\n");
  EXPECT_EQ(close_output(1), doserr::kInvalidHandle);
}

// How a replacement ends: what the old file's place holds afterwards, and
// that no new file is left beside it.
struct ReplaceCase {
  const char* name;
  std::function<int(ScriptedHost&, Replacement&)> write;  // between add and the end
  bool commit;
  int result;           // of commit
  const char* content;  // of NOTES.TXT afterwards
};

class Replacing : public ::testing::TestWithParam<ReplaceCase> {};

// A file's bytes as the program reads them through its DOS name.
int read_by_name(const std::string& name, std::string& bytes) {
  bytes.clear();
  if (const int err = open_binary(9, name); err != doserr::kOk) return err;
  bytes.resize(static_cast<std::size_t>(binary_length(9)));
  bytes.resize(read_binary(9, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  close_file(9);
  return doserr::kOk;
}

TEST_P(Replacing, TheOldFileStaysUntilTheNewOneIsWhole) {
  const ReplaceCase& c = GetParam();
  ScriptedHost h;
  h.drive().write("NOTES.TXT", "old notes");
  {
    Replacement r;
    ASSERT_EQ(r.add("notes.txt"), doserr::kOk);
    // Until the end the name leads to the new file, which starts empty; the
    // host's file is the old one.
    EXPECT_TRUE(FILEEXST("NOTES.TXT"));
    std::string bytes = "?";
    EXPECT_EQ(read_by_name("C:\\NOTES.TXT", bytes), doserr::kOk);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(h.drive().read("NOTES.TXT"), "old notes");
    EXPECT_EQ(test::hidden_entries(h.drive().path()).size(), 1u);
    ASSERT_EQ(c.write(h, r), doserr::kOk);
    if (c.commit) {
      EXPECT_EQ(r.commit(), c.result);
    }
  }
  EXPECT_EQ(h.drive().read("NOTES.TXT"), c.content);
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
  std::string bytes;
  EXPECT_EQ(read_by_name("NOTES.TXT", bytes), doserr::kOk);
  EXPECT_EQ(bytes, c.content);
}

int write_new_notes(ScriptedHost&, Replacement&) {
  if (open_output(1, "NOTES.TXT") != doserr::kOk) return -1;
  const int written = write_line(1, "new");
  const int closed = close_output(1);
  return written != doserr::kOk ? written : closed;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Replacing,
    ::testing::Values(
        ReplaceCase{"Committed", write_new_notes, true, doserr::kOk, "new\r\n"},
        ReplaceCase{"Discarded", write_new_notes, false, doserr::kOk, "old notes"},
        // Still open at the commit: its lines are written first.
        ReplaceCase{"StillOpen",
                    [](ScriptedHost&, Replacement&) {
                      if (open_output(3, "NOTES.TXT") != doserr::kOk) return -1;
                      return write_line(3, "open");
                    },
                    true, doserr::kOk, "open\r\n"},
        // A record file is written from nothing: no byte of the old one stays.
        ReplaceCase{"RecordFile",
                    [](ScriptedHost&, Replacement&) {
                      if (open_random(2, "NOTES.TXT", 3, 1) != doserr::kOk) return -1;
                      const int err = put_record(2, 1, {'a', 'b', 'c'});
                      close_file(2);
                      return err;
                    },
                    true, doserr::kOk, "abc"},
        // The new file went away before the commit: nothing is replaced.
        ReplaceCase{"NewFileGone",
                    [](ScriptedHost& h, Replacement&) {
                      for (const auto& name : test::hidden_entries(h.drive().path())) {
                        std::filesystem::remove(h.drive().path() / name);
                      }
                      return doserr::kOk;
                    },
                    true, doserr::kPathNotFound, "old notes"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(SmallDrive, AReplacementOnAFullDiskKeepsTheOldFile) {
  h.drive().write("DISK/NOTES.TXT", "old notes");
  disk.fill();
  Replacement r;
  ASSERT_EQ(r.add("NOTES.TXT"), doserr::kOk);
  ASSERT_EQ(open_output(1, "NOTES.TXT"), doserr::kOk);
  ASSERT_EQ(write_line(1, std::string(200, 'n')), doserr::kOk);  // buffered
  close_file(1);  // the failure is kept for the replacement all the same
  EXPECT_EQ(r.error(), doserr::kDiskFull);
  EXPECT_EQ(r.failed_name(), "NOTES.TXT");
  EXPECT_EQ(r.commit(), doserr::kDiskFull);
  EXPECT_EQ(file("NOTES.TXT"), "old notes");
  EXPECT_EQ(hidden(), std::vector<std::string>{});
}

// Two new files of one replacement fail: the one that failed first is told,
// not the one added first; another replacement's failures count apart.
TEST_F(SmallDrive, AReplacementTellsItsFirstFailure) {
  h.drive().write("DISK/A.TXT", "old a");
  h.drive().write("DISK/B.TXT", "old b");
  h.drive().write("DISK/C.TXT", "old c");
  disk.fill();
  Replacement other;
  ASSERT_EQ(other.add("C.TXT"), doserr::kOk);
  Replacement r;
  ASSERT_EQ(r.add("A.TXT"), doserr::kOk);
  ASSERT_EQ(r.add("B.TXT"), doserr::kOk);
  for (const char* name : {"B.TXT", "C.TXT", "A.TXT"}) {
    ASSERT_EQ(open_output(1, name), doserr::kOk) << name;
    ASSERT_EQ(write_line(1, std::string(200, 'n')), doserr::kOk) << name;  // buffered
    EXPECT_EQ(close_output(1), doserr::kDiskFull) << name;
  }
  EXPECT_EQ(r.failed_name(), "B.TXT");
  EXPECT_EQ(other.failed_name(), "C.TXT");
  EXPECT_EQ(r.commit(), doserr::kDiskFull);
  EXPECT_EQ(r.failed_name(), "B.TXT");
  EXPECT_EQ(file("A.TXT"), "old a");
  EXPECT_EQ(file("B.TXT"), "old b");
}

// Several files: all of them or none, in the order added.
TEST(Files, AReplacementOfSeveralFiles) {
  ScriptedHost h;
  h.drive().write("A.DAT", "old a");
  h.drive().write("B.DAT", "old b");
  Replacement r;
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) ASSERT_EQ(r.add(name), doserr::kOk) << name;
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    ASSERT_EQ(open_output(1, name), doserr::kOk);
    ASSERT_EQ(write_line(1, name), doserr::kOk);
    ASSERT_EQ(close_output(1), doserr::kOk);
  }
  // A directory in the last one's place: the rename fails and nothing more
  // is renamed; the ones before it are in place.
  h.drive().mkdir("C.DAT");
  EXPECT_EQ(r.commit(), doserr::kAccessDenied);
  EXPECT_EQ(r.failed_name(), "C.DAT");
  EXPECT_EQ(h.drive().read("A.DAT"), "A.DAT\r\n");
  EXPECT_EQ(h.drive().read("B.DAT"), "B.DAT\r\n");
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
}

// The new file has the mode of the old one, and a link in the old one's
// place is replaced, never written through.
// A link inside the drive is replaced by the new file (what it led to stays
// as it was); a link out of the drive is no visible file, and is not
// replaced at all.
TEST(Files, AReplacementKeepsTheModeAndReplacesALink) {
  ScriptedHost h;
  h.drive().write("MODE.DAT", "old");
  ::chmod((h.drive().path() / "MODE.DAT").c_str(), 0640);
  h.drive().write("SUB/TARGET.DAT", "inside");
  std::filesystem::create_symlink(h.drive().path() / "SUB/TARGET.DAT", h.drive().path() / "LINK.DAT");
  test::TempDir outside;
  outside.write("TARGET.DAT", "outside");
  std::filesystem::create_symlink(outside.path() / "TARGET.DAT", h.drive().path() / "OUTLINK.DAT");
  Replacement r;
  for (const char* name : {"MODE.DAT", "LINK.DAT"}) {
    ASSERT_EQ(r.add(name), doserr::kOk);
    ASSERT_EQ(open_output(1, name), doserr::kOk);
    ASSERT_EQ(write_line(1, "new"), doserr::kOk);
    ASSERT_EQ(close_output(1), doserr::kOk);
  }
  EXPECT_EQ(r.add("OUTLINK.DAT"), doserr::kAccessDenied);
  ASSERT_EQ(r.commit(), doserr::kOk);
  struct stat st{};
  ASSERT_EQ(::stat((h.drive().path() / "MODE.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(std::filesystem::is_symlink(h.drive().path() / "LINK.DAT"));
  EXPECT_EQ(h.drive().read("LINK.DAT"), "new\r\n");
  EXPECT_EQ(h.drive().read("SUB/TARGET.DAT"), "inside");
  EXPECT_TRUE(std::filesystem::is_symlink(h.drive().path() / "OUTLINK.DAT"));
  EXPECT_EQ(outside.read("TARGET.DAT"), "outside");
}

// Names that cannot be replaced: nothing is created, and the reason reads
// after the name.
struct RefusedCase {
  const char* name;
  int code;
  const char* reason;
};

class ReplacementRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReplacementRefused, NothingIsCreated) {
  ScriptedHost h;
  h.drive().mkdir("DIR.DAT");
  ASSERT_EQ(::mkfifo((h.drive().path() / "PIPE.DAT").c_str(), 0644), 0);
  const RefusedCase& c = GetParam();
  Replacement r;
  EXPECT_EQ(r.add(c.name), c.code);
  EXPECT_EQ(write_error_reason(c.name, c.code), c.reason);
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, ReplacementRefused,
                         ::testing::Values(RefusedCase{"DIR.DAT", doserr::kAccessDenied, "is a directory"},
                                           RefusedCase{"C:\\", doserr::kAccessDenied, "is a directory"},
                                           RefusedCase{"PIPE.DAT", doserr::kAccessDenied, "is not a file"},
                                           RefusedCase{"NOWHERE\\X.DAT", doserr::kPathNotFound,
                                                       "the path does not exist"},
                                           RefusedCase{"Q:X.DAT", doserr::kPathNotFound,
                                                       "the path does not exist"}));

// A directory the user may not write in: the new file cannot be made.
TEST(Files, AReplacementInAReadOnlyDirectory) {
  ScriptedHost h;
  h.drive().write("OLD.DAT", "old");
  ::chmod(h.drive().path().c_str(), 0555);
  const std::string seen = test::as_unprivileged([] {
    Replacement r;
    const int err = r.add("OLD.DAT");
    return std::to_string(err) + " " + write_error_reason("OLD.DAT", err);
  });
  EXPECT_EQ(seen, "5 access is denied");
  EXPECT_EQ(h.drive().read("OLD.DAT"), "old");
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
}

// A signal that ends the program while a replacement is under way removes
// the new files; the old ones stay. (Here no terminal backend handles the
// signal: the fallback of the platform does.)
TEST(Files, ASignalRemovesTheNewFiles) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    ScriptedHost h;
    h.drive().write("OLD.DAT", "old");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const test::DefaultSignals defaults({sig});  // the fallback handles only a signal left at its default
      Replacement r;
      if (r.add("OLD.DAT") != doserr::kOk || open_output(1, "OLD.DAT") != doserr::kOk) _exit(2);
      if (write_line(1, "new") != doserr::kOk || close_output(1) != doserr::kOk) _exit(2);
      ::raise(sig);
      _exit(3);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(h.drive().read("OLD.DAT"), "old");
    EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{}) << sig;
  }
}

TEST(Files, SameDosEntry) {
  ScriptedHost h;
  h.extra_drives = ";D=" + h.drive().path().string();
  h.start_subdir = "SUB";
  h.drive().mkdir("SUB");
  h.drive().mkdir("OTHER");
  h.reset();
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Case& c : {Case{"TALMOREX.ODB", "talmorex.odb", true}, Case{"TALMOREX.ODB", "C:\\SUB\\TALMOREX.ODB", true},
                        Case{"TALMOREX.ODB", "D:\\SUB\\TALMOREX.ODB", true},
                        Case{"TALMOREX.ODB", "..\\SUB\\.\\TALMOREX.ODB", true},
                        Case{"TALMOREX.ODB", "\\TALMOREX.ODB", false},
                        Case{"TALMOREX.ODB", "..\\OTHER\\TALMOREX.ODB", false},
                        Case{"TALMOREX.ODB", "TALMOREX.PTR", false}, Case{"TALMOREX.ODB", "NOWHERE\\TALMOREX.ODB", false}}) {
    EXPECT_EQ(same_dos_entry(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

// Files far larger than anything their formats address, as sparse files: only
// what is asked for is read, in a child whose address space may grow by no
// more than 32 MB (a file read whole would need gigabytes).
constexpr std::uint64_t kGiB = 1ULL << 30;
constexpr std::size_t kBudget = 32u << 20;

TEST(FilesHuge, RecordsAreReadOnlyWithinWhatTheFormatAddresses) {
  ScriptedHost h;
  h.drive().write_sparse("ONE.DAT", 3 * kGiB, std::string("\x0C\x00\x8C\x00", 4));
  h.drive().write_sparse("NODES.DAT", 6 * kGiB, std::string(74, 'k'), "tail");
  const int status = test::run_with_memory_budget(kBudget, [] {
    std::vector<std::uint8_t> rec;
    if (open_random(1, "ONE.DAT", 4, 1) != 0 || record_count(1) != 1) return 1;
    get_record(1, 1, rec);
    if (rec != std::vector<std::uint8_t>{0x0C, 0, 0x8C, 0}) return 2;
    get_record(1, 2, rec);  // past what the format addresses
    if (rec != std::vector<std::uint8_t>(4, 0)) return 3;
    if (put_record(1, 2, {1, 2, 3, 4}) != doserr::kAccessDenied) return 4;
    if (open_random(2, "NODES.DAT", 74, 32767) != 0 || record_count(2) != 32767) return 5;
    get_record(2, 1, rec);
    if (rec != std::vector<std::uint8_t>(74, 'k')) return 6;
    for (long r = 2; r <= 32767; ++r) {
      get_record(2, r, rec);
      if (rec != std::vector<std::uint8_t>(74, 0)) return 7;
    }
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(fs::file_size(h.drive().path() / "ONE.DAT"), 3 * kGiB);
}

TEST(FilesHuge, BinaryAndTextFilesAreReadAsAsked) {
  ScriptedHost h;
  h.drive().write_sparse("BIG.OBJ", 4 * kGiB, "AB", "YZ");
  // Two lines, a line of 256 MB of zero bytes, and the last line.
  h.drive().write_sparse("BIG.TXT", kGiB / 4, "one\r\ntwo\r\n", "\r\nlast");
  const int status = test::run_with_memory_budget(kBudget, [] {
    std::uint8_t bytes[4] = {};
    if (open_binary(1, "BIG.OBJ") != 0 || binary_length(1) != static_cast<long long>(4 * kGiB)) return 1;
    if (read_binary(1, 0, bytes, 2) != 2 || bytes[0] != 'A' || bytes[1] != 'B') return 2;
    if (read_binary(1, static_cast<long long>(4 * kGiB) - 2, bytes, 4) != 2 || bytes[0] != 'Y') return 3;
    if (read_binary(1, static_cast<long long>(4 * kGiB), bytes, 4) != 0) return 4;
    if (open_input(2, "BIG.TXT") != 0) return 5;
    std::vector<std::string> lines;
    std::string line;
    while (read_line(2, line)) lines.push_back(line);
    const std::vector<std::string> expected = {"one", "two", std::string(kMaxLineLength, '\0'), "last"};
    return lines == expected ? 0 : 6;  // (status only: the lines are too long to show)
  });
  EXPECT_EQ(status, 0);
}

TEST(Files, LinesAcrossThePiecesAreWhole) {
  // CR LF falling on the edges of the pieces text is read in (64 KB): still
  // one line end. Both long lines keep their first kMaxLineLength bytes.
  ScriptedHost h;
  for (std::size_t at : {65535u, 65536u, 65537u}) {
    h.drive().write("P.TXT", std::string(at - 1, 'a') + "\r\n" + std::string(70000, 'b') + "\rc");
    ASSERT_EQ(open_input(1, "P.TXT"), 0);
    std::vector<std::string> lines;
    std::string line;
    while (read_line(1, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << at;
    EXPECT_TRUE(lines[0] == std::string(kMaxLineLength, 'a')) << at << ": " << lines[0].size();
    EXPECT_TRUE(lines[1] == std::string(kMaxLineLength, 'b')) << at << ": " << lines[1].size();
    EXPECT_EQ(lines[2], "c") << at;
    close_file(1);
  }
}

}  // namespace
}  // namespace tx
