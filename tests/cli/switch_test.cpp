// The database changes as a whole: a build killed at any step of its
// switch, or whose renames fail (strace's fault injection on the real
// program), leaves the whole old database or the whole new one, as
// `talmorex xref` and the screens' report read it, never a damaged one.
// One build at a time: a second is told so at once, on the command line
// and in the screens, while readers go on. What a dead build left goes with
// the next build.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
using test::ScriptedHost;
namespace omf = test::omf;
namespace fs = std::filesystem;

constexpr int kLastStep = 6;  // the record's removal, for the four files
const std::string kRebuilt = "The cross reference database is being rebuilt by another TALMOREX";

// What a database is, as the program reads it.
struct Seen {
  std::vector<std::string> files;  // the four, as on the drive
  std::string xref;                // talmorex xref
  std::string report;              // choice 2's report of All mode
};

class DatabaseSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    host.drive().write("TALMOREX.DEF", std::string(675, ' '));
    host.drive().write("LIBS/ALPHA.OBJ", omf::make_module({"alpha"}, {"beta"}));
    host.drive().write("LIBS/BETA.OBJ", omf::make_module({"beta"}, {}));
    ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
    old_ = read_through_cli();
    // The new one has more modules and names: a mix of the two does not fit.
    host.drive().write("LIBS/GAMMA.OBJ", omf::make_module({"gamma", "delta"}, {"alpha"}));
    host.drive().write("APP/MAIN.OBJ", omf::make_module({"main"}, {"gamma"}));
    ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
    new_ = read_through_cli();
    ASSERT_NE(old_.files, new_.files);
    restore_old();
  }

  void restore_old() {
    static const char* const kNames[] = {"TALMOREX.ODB", "TALMOREX.PTR", "TALMOREX.HDR", "TALMOREX.IDX"};
    for (std::size_t i = 0; i < 4; ++i) host.drive().write(kNames[i], old_.files[i]);
    for (const std::string& name : test::hidden_entries(host.drive().path())) fs::remove(host.drive().path() / name);
  }

  Seen read_through_cli() {
    Seen s;
    s.xref = xref();
    s.report = report();
    s.files = test::database_files(host);
    return s;
  }
  // The screens open the database first, then the command line.
  Seen read_through_screens() {
    Seen s;
    s.report = report();
    s.xref = xref();
    s.files = test::database_files(host);
    return s;
  }
  std::string xref() {
    const Result x = run_talmorex(host, {"xref"});
    EXPECT_EQ(x.status, 0) << x.err;
    return x.status == 0 ? x.out : "xref: " + x.err;
  }
  std::string report() {
    fs::remove(host.drive().path() / "R.TXT");
    const std::optional<int> end = test::run_program(host, {"2", "F", "Enter", "R.TXT", "Enter", "A", "Enter", "6"});
    if (end != 0) return "the screens did not end";
    return host.drive().read("R.TXT");
  }
  // "old", "new", or what the reads found instead.
  std::string which(const Seen& s) {
    for (const auto& [name, db] : {std::pair{"old", &old_}, std::pair{"new", &new_}}) {
      if (s.files == db->files && s.xref == db->xref && s.report == db->report) return name;
    }
    return "a mix: " + s.xref.substr(0, 300);
  }

  // The full-screen-less build of the command line started in a child
  // process, the commit hook set there, its output thrown away.
  pid_t start_build(const std::function<int(int)>& hook) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      set_commit_hook(hook);
      HostConfig config;
      config.drives = "C=" + host.drive().path().string();
      config.start_dir = host.drive().path().string();
      ::_exit(command_line({"build"}, config, "test"));
    }
    return pid;
  }
  // Its exit status, 128 + the signal when one ended it.
  static int wait_build(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int build_in_child(const std::function<int(int)>& hook) { return wait_build(start_build(hook)); }

  // A build held at step `at` of its switch: back once it is held there.
  void hold_build_at(int at) {
    ASSERT_EQ(::pipe(held_), 0);
    ASSERT_EQ(::pipe(go_), 0);
    held_build_ = start_build([this, at](int step) {
      if (step != at) return 0;
      char c = 'h';
      if (::write(held_[1], &c, 1) != 1 || ::read(go_[0], &c, 1) != 1) ::_exit(3);
      return 0;
    });
    ASSERT_GE(held_build_, 0);
    char c = 0;
    ASSERT_EQ(::read(held_[0], &c, 1), 1);
  }
  // Lets the held build go on; it ends as it should.
  void finish_held_build() {
    char c = 'g';
    ASSERT_EQ(::write(go_[1], &c, 1), 1);
    EXPECT_EQ(wait_build(held_build_), 0);
    for (int fd : {held_[0], held_[1], go_[0], go_[1]}) ::close(fd);
  }

  ScriptedHost host;
  Seen old_;
  Seen new_;
  int held_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t held_build_ = -1;
};

// Killed before the commit record is in place (steps 0 and 1): the old
// database, its new files left over. From then on: the new one, finished
// by whoever opens the database first, the screens or the command line.
TEST_F(DatabaseSwitch, AKillAtEveryStepLeavesTheOldOrTheNewDatabase) {
  for (const bool screens_first : {true, false}) {
    for (int step = 0; step <= kLastStep; ++step) {
      restore_old();
      ASSERT_EQ(build_in_child([step](int at) {
                  if (at == step) ::raise(SIGKILL);
                  return 0;
                }),
                128 + SIGKILL)
          << step;
      const Seen seen = screens_first ? read_through_screens() : read_through_cli();
      EXPECT_EQ(which(seen), step <= 1 ? "old" : "new") << "step " << step << (screens_first ? ", screens first" : "");
      // The readers leave what the dead build wrote beside the old files
      // (its four new files, from step 1 on its record's new file, its lock
      // file); a finished switch leaves nothing.
      const std::size_t left = step == 0 ? 5 : step == 1 ? 6 : 0;
      EXPECT_EQ(test::hidden_entries(host.drive().path()).size(), left) << step;
    }
  }
}

// strace makes the real program's Nth rename fail with EIO: the first is
// the commit record's (the build fails, the old database stays), the others
// a file's (tried again at once: the new database).
TEST_F(DatabaseSwitch, AFailedRenameAtEveryStep) {
  const std::string strace = test::find_program("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  // LeakSanitizer cannot work under a tracer (the sanitizer build's program).
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TALMOREX_DRIVES=C=" + host.drive().path().string(),
                                                "ASAN_OPTIONS=detect_leaks=0"};
  const Result probe = test::run_process(strace, {"-f", "-o", "/dev/null", "true"}, environment, "/");
  if (probe.status != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;
  for (int n = 1; n <= 5; ++n) {
    restore_old();
    const Result r = test::run_process(strace,
                                       {"-f", "-o", "/dev/null", "-e", "trace=rename",
                                        "-e", "inject=rename:error=EIO:when=" + std::to_string(n), TALMOREX_BINARY,
                                        "build"},
                                       environment, host.drive().path().string());
    EXPECT_EQ(r.status, n == 1 ? 1 : 0) << n << ": " << r.err;
    if (n == 1) {
      EXPECT_NE(r.err.find("could not be written: a write to the disk failed"), std::string::npos) << r.err;
    }
    EXPECT_EQ(which(read_through_cli()), n == 1 ? "old" : "new") << n;
    EXPECT_EQ(test::hidden_entries(host.drive().path()), std::vector<std::string>{}) << n;
  }
}

// A build that is at work (here: held at the start of its switch) keeps a
// second one out, on the command line and in the screens, choice 5 and the
// start-up build alike; readers read the old database meanwhile, and the
// new one once the first build is done.
TEST_F(DatabaseSwitch, OneBuildAtATime) {
  ASSERT_NO_FATAL_FAILURE(hold_build_at(0));

  const Result second = run_talmorex(host, {"build"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "talmorex build: " + kRebuilt + "\n");
  EXPECT_EQ(which(read_through_cli()), "old");

  // Choice 5: the message, then the main menu.
  host.con().add_keys({"5", "Alt-F5", "x"});
  EXPECT_EQ(test::run_program(host, {"6"}), 0);
  const std::size_t after = host.con().keys_read();
  EXPECT_EQ(test::message_lines(host.con().snapshot(after - 2), kRebuilt),
            (std::vector<std::string>{kRebuilt, "", "Press any key to return to the MAIN MENU"}));
  EXPECT_TRUE(test::screen_contains(host.con().snapshot(after - 1), "MAIN MENU"));

  // The start-up build of a drive without an index: the message, then the
  // menu, as when the files cannot be written.
  const std::string index = host.drive().read("TALMOREX.IDX");
  fs::remove(host.drive().path() / "TALMOREX.IDX");
  EXPECT_EQ(test::run_program(host, {"Enter", "x", "6"}), 0);
  const std::size_t end = host.con().keys_read();
  EXPECT_FALSE(test::message_lines(host.con().snapshot(end - 2), kRebuilt).empty())
      << test::screen_text(host.con().snapshot(end - 2));
  EXPECT_TRUE(test::screen_contains(host.con().snapshot(end - 1), "MAIN MENU"));
  host.drive().write("TALMOREX.IDX", index);

  ASSERT_NO_FATAL_FAILURE(finish_held_build());
  EXPECT_EQ(which(read_through_cli()), "new");
  EXPECT_EQ(test::hidden_entries(host.drive().path()), std::vector<std::string>{});
}

// A build that stops half way through its renames (here: held after the
// first): readers do not wait for it; they finish the renames themselves
// and read the whole new database. The build then finds its files in place
// and ends as it should.
TEST_F(DatabaseSwitch, ReadersFinishASwitchThatStandsStill) {
  // The module file is in place, the index not yet.
  ASSERT_NO_FATAL_FAILURE(hold_build_at(3));
  EXPECT_EQ(which(read_through_cli()), "new");
  EXPECT_EQ(which(read_through_screens()), "new");
  // The record is the build's to remove.
  const std::vector<std::string> hidden = test::hidden_entries(host.drive().path());
  EXPECT_EQ(hidden, (std::vector<std::string>{".+TALMOREX.CMT", ".+TALMOREX.LCK"}));
  ASSERT_NO_FATAL_FAILURE(finish_held_build());
  EXPECT_EQ(which(read_through_cli()), "new");
  EXPECT_EQ(test::hidden_entries(host.drive().path()), std::vector<std::string>{});
}

// A build killed in its switch leaves its new files; the next build removes
// them (and its own lock), and nothing else that begins with a period: the
// new files of another of the program's files, a user's own.
TEST_F(DatabaseSwitch, WhatADeadBuildLeftGoesWithTheNextBuild) {
  const std::vector<std::string> others = {".+TALMOREX.DEF-AbC123", ".+REPORT.TXT-AbC123", ".profile"};
  for (const std::string& name : others) host.drive().write(name, "keep");
  ASSERT_EQ(build_in_child([](int at) {
              if (at == 1) ::raise(SIGKILL);
              return 0;
            }),
            128 + SIGKILL);
  EXPECT_EQ(test::hidden_entries(host.drive().path()).size(), others.size() + 6);
  const Result r = run_talmorex(host, {"build"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> expected = others;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::hidden_entries(host.drive().path()), expected);
  EXPECT_EQ(which(read_through_cli()), "new");
}

}  // namespace
}  // namespace tx
