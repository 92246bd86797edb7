// The way back to the terminal as the shell had it: its modes saved before
// curses changes them, and the bytes that undo what the program set. Every
// way out uses it: the normal end, a signal's handler, and exit() while the
// program has the terminal. A signal handler cannot reach a console object,
// so this is the process's state, prepared while the terminal is set up and
// read with async-signal-safe calls only.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/host.h"
#include "platform/terminal.h"

namespace tx {
namespace {

struct WayBack {
  termios original{};
  bool have_termios = false;
  char sequence[512] = {};
  std::size_t length = 0;
};
WayBack g_way_back;
volatile std::sig_atomic_t g_taken = 0;

// exit() while the program has the terminal puts it back too: this object's
// end runs with the other exit functions of the process.
struct RestoreAtExit {
  RestoreAtExit() = default;
  RestoreAtExit(const RestoreAtExit&) = delete;
  RestoreAtExit& operator=(const RestoreAtExit&) = delete;
  ~RestoreAtExit() { restore_terminal(); }
};
const RestoreAtExit g_restore_at_exit;

}  // namespace

void save_shell_modes() { g_way_back.have_termios = tcgetattr(STDIN_FILENO, &g_way_back.original) == 0; }

bool stop_flow_control() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  // A terminal that keeps flow control still shows the screen; Ctrl-S
  // then freezes it as in any program.
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  return true;
}

void keep_way_back(std::string_view sequence) {
  g_way_back.length = std::min(sequence.size(), sizeof g_way_back.sequence);
  std::memcpy(g_way_back.sequence, sequence.data(), g_way_back.length);
}

void terminal_taken(bool taken) { g_taken = taken ? 1 : 0; }

void restore_terminal() {
  if (g_taken == 0) return;
  g_taken = 0;
  // Nothing is left to do in a handler when the terminal takes no more.
  (void)write_all(STDOUT_FILENO, std::string_view(g_way_back.sequence, g_way_back.length));
  if (g_way_back.have_termios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_way_back.original);
}

void put_back_shell_modes() {
  if (g_way_back.have_termios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_way_back.original);
}

}  // namespace tx
