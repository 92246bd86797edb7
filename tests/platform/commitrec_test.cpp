// Files that change together through a commit record: a kill at every step
// of the switch and a failure of every step leave the whole old set or the
// whole new one once finish_switch has run; a record that names a file gone
// or cut keeps the old set; a record that is no record of these files
// touches none of them. The writer's lock, and the removal of what dead
// writers left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/support.h"

namespace tx {
namespace {

using test::ScriptedHost;
namespace fs = std::filesystem;

const std::vector<std::string> kNames = {"A.DAT", "B.DAT", "C.DAT"};
constexpr char kRecord[] = "SET.CMT";
constexpr int kLastStep = 5;  // the record's removal, for three files

std::vector<std::string> contents(ScriptedHost& h) {
  std::vector<std::string> files;
  for (const std::string& name : kNames) files.push_back(h.drive().exists(name) ? h.drive().read(name) : "-");
  return files;
}

const std::vector<std::string> kOld = {"old a", "old b, longer", "old c"};
const std::vector<std::string> kNew = {"new A\r\n", "new B\r\n", "new C, the longest of them\r\n"};

void write_old(ScriptedHost& h) {
  for (std::size_t i = 0; i < kNames.size(); ++i) h.drive().write(kNames[i], kOld[i]);
}

// The new set written through a replacement and committed through the record.
int switch_to_new() {
  Replacement r;
  for (const std::string& name : kNames) {
    if (const int err = r.add(name); err != doserr::kOk) return err;
  }
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string line = kNew[i].substr(0, kNew[i].size() - 2);
    if (open_output(1, kNames[i]) != doserr::kOk || write_line(1, line) != doserr::kOk ||
        close_output(1) != doserr::kOk) {
      return -1;
    }
  }
  return r.commit(kRecord);
}

// In a child process: the switch, killed before the step.
void killed_at(int step) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    set_commit_hook([step](int at) {
      if (at == step) ::raise(SIGKILL);
      return 0;
    });
    (void)switch_to_new();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step << ": " << status;
}

std::vector<std::string> with_record(std::vector<std::string> names) {
  names.push_back(kRecord);
  return names;
}

TEST(CommitRecord, TheFilesChangeTogether) {
  ScriptedHost h;
  write_old(h);
  EXPECT_EQ(switch_to_new(), doserr::kOk);
  EXPECT_EQ(contents(h), kNew);
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
  SwitchState state = SwitchState::kFinished;
  EXPECT_EQ(finish_switch(kRecord, kNames, true, state), doserr::kOk);
  EXPECT_EQ(state, SwitchState::kNone);
}

// Killed before the record is in place: the old set stays, and the dead
// writer's new files are left-overs. Killed after: the next finish_switch
// completes the switch, whoever runs it; only the lock holder's removes the
// record.
TEST(CommitRecord, AKillAtEveryStepLeavesTheOldSetOrTheNew) {
  for (int step = 0; step <= kLastStep; ++step) {
    ScriptedHost h;
    write_old(h);
    killed_at(step);
    SwitchState state = SwitchState::kNone;
    ASSERT_EQ(finish_switch(kRecord, kNames, false, state), doserr::kOk) << step;
    if (step <= 1) {
      EXPECT_EQ(state, SwitchState::kNone) << step;
      EXPECT_EQ(contents(h), kOld) << step;
      // The three new files, and from step 1 on the record beside its place.
      EXPECT_EQ(test::hidden_entries(h.drive().path()).size(), step == 0 ? 3u : 4u) << step;
    } else {
      EXPECT_EQ(state, SwitchState::kFinished) << step;
      EXPECT_EQ(contents(h), kNew) << step;
      EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{".+SET.CMT"}) << step;
      ASSERT_EQ(finish_switch(kRecord, kNames, true, state), doserr::kOk) << step;
      EXPECT_EQ(state, SwitchState::kFinished) << step;
    }
    EXPECT_EQ(remove_left_over_files(with_record(kNames)), step == 0 ? 3 : step == 1 ? 4 : 0) << step;
    EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{}) << step;
    EXPECT_EQ(contents(h), step <= 1 ? kOld : kNew) << step;
  }
}

// A step that fails: before the record is in place the old set stays; a
// rename that fails is tried again at once; a record that cannot be removed
// finds every file in place later.
TEST(CommitRecord, AFailureAtEveryStep) {
  for (int step = 0; step <= kLastStep; ++step) {
    ScriptedHost h;
    write_old(h);
    set_commit_hook([step](int at) { return at == step ? EIO : 0; });
    const int err = switch_to_new();
    set_commit_hook({});
    EXPECT_EQ(err, step <= 1 ? doserr::kWriteFault : doserr::kOk) << step;
    EXPECT_EQ(contents(h), step <= 1 ? kOld : kNew) << step;
    const std::vector<std::string> left =
        step == kLastStep ? std::vector<std::string>{".+SET.CMT"} : std::vector<std::string>{};
    EXPECT_EQ(test::hidden_entries(h.drive().path()), left) << step;
    SwitchState state = SwitchState::kNone;
    ASSERT_EQ(finish_switch(kRecord, kNames, true, state), doserr::kOk) << step;
    EXPECT_EQ(state, step == kLastStep ? SwitchState::kFinished : SwitchState::kNone) << step;
    EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{}) << step;
  }
}

// The new file named first of each host name beginning ".+A.DAT-" and so on.
fs::path new_file_of(ScriptedHost& h, const std::string& name) {
  for (const auto& e : fs::directory_iterator(h.drive().path())) {
    if (e.path().filename().string().rfind(".+" + name + "-", 0) == 0) return e.path();
  }
  return {};
}

// A record whose set is not whole: without the lock nothing is touched;
// with it the new files and the record go and the old set stays.
TEST(CommitRecord, ASetThatIsNotWholeIsDropped) {
  const struct {
    const char* name;
    std::function<void(ScriptedHost&)> spoil;
  } cases[] = {
      {"NewFileGone", [](ScriptedHost& h) { fs::remove(new_file_of(h, "B.DAT")); }},
      {"NewFileCut", [](ScriptedHost& h) { fs::resize_file(new_file_of(h, "C.DAT"), 3); }},
      {"NewFileLonger", [](ScriptedHost& h) {
         const fs::path p = new_file_of(h, "A.DAT");
         std::FILE* f = std::fopen(p.c_str(), "ab");
         std::fputs("more", f);
         std::fclose(f);
       }},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    write_old(h);
    killed_at(2);  // the record in place, no rename made
    c.spoil(h);
    SwitchState state = SwitchState::kNone;
    ASSERT_EQ(finish_switch(kRecord, kNames, false, state), doserr::kOk) << c.name;
    EXPECT_EQ(state, SwitchState::kPending) << c.name;
    EXPECT_EQ(contents(h), kOld) << c.name;
    ASSERT_EQ(finish_switch(kRecord, kNames, true, state), doserr::kOk) << c.name;
    EXPECT_EQ(state, SwitchState::kDropped) << c.name;
    EXPECT_EQ(contents(h), kOld) << c.name;
    EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{}) << c.name;
  }
}

// A record that is no record of these names, or none at all: it goes (with
// the lock) and renames nothing; its new files are left-overs then.
TEST(CommitRecord, ARecordOfOtherFilesRenamesNothing) {
  const struct {
    const char* name;
    std::function<std::string(std::string)> spoil;
  } cases[] = {
      {"AnotherName",
       [](std::string text) {
         const auto at = text.find("/B.DAT/");
         return text.replace(at, 7, "/OTHER.DAT/");
       }},
      {"APathOutOfTheDirectory",
       [](std::string text) {
         const auto at = text.find("/B.DAT/");
         return text.replace(at, 7, "/../B.DAT/");
       }},
      {"Cut", [](std::string text) { return text.substr(0, text.size() - 4); }},
      {"Garbage", [](std::string) { return std::string("\x80\x01\x02 no record\n", 15); }},
      {"Empty", [](std::string) { return std::string(); }},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    write_old(h);
    h.drive().write("OTHER.DAT", "other");
    killed_at(2);
    const fs::path record = h.drive().path() / ".+SET.CMT";
    h.drive().write(".+SET.CMT", c.spoil(h.drive().read(".+SET.CMT")));
    SwitchState state = SwitchState::kNone;
    ASSERT_EQ(finish_switch(kRecord, kNames, true, state), doserr::kOk) << c.name;
    EXPECT_EQ(state, SwitchState::kDropped) << c.name;
    EXPECT_FALSE(fs::exists(record)) << c.name;
    EXPECT_EQ(contents(h), kOld) << c.name;
    EXPECT_EQ(h.drive().read("OTHER.DAT"), "other") << c.name;
    EXPECT_EQ(remove_left_over_files(with_record(kNames)), 3) << c.name;
    EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{}) << c.name;
  }
}

// Some renames were made before the kill: the rest are made, whoever comes.
TEST(CommitRecord, RenamesMadeBeforeAKillCount) {
  ScriptedHost h;
  write_old(h);
  killed_at(4);  // A and B in place, C beside
  EXPECT_EQ(contents(h), (std::vector<std::string>{kNew[0], kNew[1], kOld[2]}));
  SwitchState state = SwitchState::kNone;
  ASSERT_EQ(finish_switch(kRecord, kNames, true, state), doserr::kOk);
  EXPECT_EQ(state, SwitchState::kFinished);
  EXPECT_EQ(contents(h), kNew);
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
}

// ---- The writer's lock ----------------------------------------------------------

TEST(WriterLockFile, OneHolderAtATime) {
  ScriptedHost h;
  WriterLock first;
  WriterLock second;
  ASSERT_EQ(first.take("SET.LCK"), doserr::kOk);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{".+SET.LCK"});
  EXPECT_EQ(second.take("SET.LCK"), doserr::kLockViolation);
  EXPECT_FALSE(second.held());
  first.release();
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
  EXPECT_EQ(second.take("set.lck"), doserr::kOk);
}

// Another process holds it until it dies, however it dies.
TEST(WriterLockFile, TheKernelLetsGoWhenTheHolderDies) {
  ScriptedHost h;
  test::HoldingChild holder([] {
    static WriterLock lock;  // held until the child is killed
    return lock.take("SET.LCK") == doserr::kOk;
  });
  ASSERT_TRUE(holder.holding());
  WriterLock mine;
  EXPECT_EQ(mine.take("SET.LCK"), doserr::kLockViolation);
  ASSERT_TRUE(holder.kill());
  // Its file stays behind; the lock does not.
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{".+SET.LCK"});
  EXPECT_EQ(mine.take("SET.LCK"), doserr::kOk);
  mine.release();
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
}

// A link where the lock file belongs is never followed: what it leads to
// stays as it was.
TEST(WriterLockFile, ALinkInItsPlaceIsNotFollowed) {
  ScriptedHost h;
  test::TempDir outside;
  outside.write("KEEP.TXT", "keep");
  fs::create_symlink(outside.path() / "KEEP.TXT", h.drive().path() / ".+SET.LCK");
  WriterLock lock;
  ASSERT_EQ(lock.take("SET.LCK"), doserr::kOk);
  EXPECT_FALSE(fs::is_symlink(h.drive().path() / ".+SET.LCK"));
  lock.release();
  EXPECT_EQ(outside.read("KEEP.TXT"), "keep");
  EXPECT_EQ(test::hidden_entries(h.drive().path()), std::vector<std::string>{});
}

// ---- What dead writers left ---------------------------------------------------------

TEST(LeftOverFiles, OnlyTheNewFilesOfTheNamesGo) {
  ScriptedHost h;
  write_old(h);
  for (const char* name : {".+A.DAT-abc123", ".+b.dat-XyZ789", ".+SET.CMT-Qwe123"}) h.drive().write(name, "dead");
  const std::vector<std::string> kept = {".+A.DAT-abc12", ".+A.DAT-abc1234", ".+A.DAT-abc12!", ".+D.DAT-abc123",
                                         ".+SET.CMT", ".A.DAT-abc123", ".profile"};
  for (const std::string& name : kept) h.drive().write(name, "keep");
  // A replacement of this process is alive: its new file stays.
  Replacement live;
  ASSERT_EQ(live.add("C.DAT"), doserr::kOk);
  const fs::path live_file = new_file_of(h, "C.DAT");
  ASSERT_FALSE(live_file.empty());
  EXPECT_EQ(remove_left_over_files(with_record(kNames)), 3);
  std::vector<std::string> expected = kept;
  expected.push_back(live_file.filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::hidden_entries(h.drive().path()), expected);
  EXPECT_EQ(contents(h), kOld);
}

}  // namespace
}  // namespace tx
