// Every way out of a program leaves the terminal as the shell had it: the
// same terminal modes, the normal screen, a visible cursor. A normal end and
// a fatal line leave the last screen on the terminal with the shell going on
// where the program put the cursor.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "support/support.h"
#include "terminal/tmux.h"

namespace tx::test {
namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return s;
}

struct WayOut {
  const char* name;
  std::function<void(const Tmux&, pid_t)> act;
  int status;
  bool keeps_last_screen;
};

class TerminalExits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Runs the key-echo program from a shell in the pane, with the terminal
  // modes written before and after, shows the block cursor, then ends it.
  std::vector<std::string> end_by(const WayOut& way) {
    TempDir dir;
    Tmux t;
    EXPECT_TRUE(t.start(shell_command("tmux-256color"), 80, 25, dir.path().string()));
    EXPECT_TRUE(t.wait_for_text("$"));
    t.type("ulimit -c 0; stty -g >before; KEYECHO_PIDFILE=pid " + shell_quote(tool_path("keyecho")) +
           "; echo rc=$?; stty -g >after");
    t.keys({"Enter"});
    EXPECT_TRUE(t.wait_for_text("KEY ECHO")) << t.screen_text();
    t.keys({"I"});
    EXPECT_TRUE(t.wait_for_text("key 1: I")) << t.screen_text();
    const pid_t pid = static_cast<pid_t>(std::atol(read_text(dir.path() / "pid").c_str()));
    way.act(t, pid);
    EXPECT_TRUE(t.wait_for_text("rc=" + std::to_string(way.status))) << t.screen_text();
    const auto rows = t.screen();
    std::string after;
    for (int i = 0; i < 300 && after.empty(); ++i) {
      after = read_text(dir.path() / "after");
      if (after.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(after, read_text(dir.path() / "before")) << "terminal modes";
    EXPECT_FALSE(after.empty());
    EXPECT_EQ(t.format("#{alternate_on} #{cursor_flag}"), "0 1") << "normal screen, cursor shown";
    return rows;
  }
};

TEST_F(TerminalExits, NormalEndLeavesTheLastScreenAndTheCursorWhereTheProgramSetIt) {
  const auto rows = end_by({"Q", [](const Tmux& t, pid_t) { t.keys({"Q"}); }, 0, true});
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[0].find(" KEY ECHO"), std::string::npos);
  EXPECT_NE(rows[3].find("key 2: Q"), std::string::npos);
  EXPECT_EQ(rows[21], "    rc=0");  // the program left the cursor at row 22, column 5
  EXPECT_EQ(rows[22].substr(0, 1), "$");
  EXPECT_NE(rows[24].find("corner"), std::string::npos);
}

TEST_F(TerminalExits, FatalLineStaysOnTheLastScreen) {
  const auto rows = end_by({"fatal", [](const Tmux& t, pid_t) { t.keys({"C-f"}); }, 1, true});
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[0].find(" KEY ECHO"), std::string::npos);
  EXPECT_EQ(rows[22], "keyecho: fatal line");
  EXPECT_EQ(rows[23].substr(0, 5), "rc=1 ");
}

TEST_F(TerminalExits, SignalsAndCrashesRestoreTheTerminal) {
  const WayOut ways[] = {
      {"Ctrl-C", [](const Tmux& t, pid_t) { t.keys({"C-c"}); }, 130, false},
      {"SIGTERM", [](const Tmux&, pid_t pid) { kill(pid, SIGTERM); }, 128 + SIGTERM, false},
      {"SIGHUP", [](const Tmux&, pid_t pid) { kill(pid, SIGHUP); }, 128 + SIGHUP, false},
      {"Ctrl-\\ (SIGQUIT)", [](const Tmux& t, pid_t) { t.keys({"C-\\"}); }, 128 + SIGQUIT, false},
      {"crash (abort)", [](const Tmux& t, pid_t) { t.keys({"C-x"}); }, 128 + SIGABRT, false},
      {"crash (SIGSEGV)", [](const Tmux&, pid_t pid) { kill(pid, SIGSEGV); }, 128 + SIGSEGV, false},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const auto rows = end_by(way);
    // The shell's own screen is back: the command line is on it.
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows[0].find("stty -g >before"), std::string::npos) << rows[0];
  }
}

}  // namespace
}  // namespace tx::test
