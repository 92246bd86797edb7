// The terminal backend: the console on a real terminal. It puts together
// the display (curses), the keyboard, the signal handlers and the way back
// to the shell's terminal; it paces the showings of long work and of
// animations, and hands the terminal to child processes and takes it back.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/host.h"
#include "platform/terminal.h"

namespace tx {
namespace {

using Clock = std::chrono::steady_clock;

// The pace of an animation step: the menu's 20-step slide takes about a
// quarter of a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(12);
// Long work shows the screen at most this often (about 60 times a second):
// more is not seen, and every showing costs a terminal write.
constexpr auto kUpdateInterval = std::chrono::microseconds(16667);

// The terminal is the process's, whichever host is current: one console at
// a time may have it.
bool g_console_exists = false;

class TerminalConsole : public Console {
 public:
  TerminalConsole() { g_console_exists = true; }
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  [[nodiscard]] bool start();

  void flush() override;
  void update() override;
  void frame() override;
  std::string getkey() override;
  void discard_typeahead() override;
  void bell() override;
  void suspend() override;
  void resume() override;
  bool is_terminal() const override { return true; }
  void abandon() override;
  void finish() override;

 private:
  TerminalDisplay display_;
  TerminalInput input_;
  TerminalSignals signals_;
  bool active_ = false;    // curses has the terminal
  bool finished_ = false;  // finish() ran
  Clock::time_point next_frame_{};
  Clock::time_point next_update_{};  // update() shows nothing before this
};

bool TerminalConsole::start() {
  display_.choose_glyphs();
  save_shell_modes();
  const char* term_env = std::getenv("TERM");
  const std::string terminal = term_env != nullptr ? term_env : "";
  if (terminal.empty()) return false;
  if (!display_.open(terminal)) return false;
  // The way back, prepared now for the signal handlers.
  keep_way_back(display_.way_back());
  input_.set_terminal(terminal, display_.key_sequences());
  signals_.install();

  active_ = true;
  terminal_taken(true);
  display_.begin();
  return true;
}

TerminalConsole::~TerminalConsole() {
  if (active_) {
    display_.end();
    active_ = false;
  }
  terminal_taken(false);
  signals_.uninstall();
  display_.close();
  g_console_exists = false;
}

void TerminalConsole::flush() {
  if (!active_) return;
  next_update_ = Clock::now() + kUpdateInterval;
  const TerminalSignals::Arrived arrived = TerminalSignals::take();
  if (arrived.continued) display_.forget_cursor();  // back from Ctrl-Z: the terminal may show anything
  if (arrived.resized) display_.resize();
  display_.show(cells, cursor);
}

void TerminalConsole::update() {
  if (Clock::now() >= next_update_) flush();
}

void TerminalConsole::frame() {
  const auto now = Clock::now();
  if (now < next_frame_) std::this_thread::sleep_for(next_frame_ - now);
  flush();
  next_frame_ = Clock::now() + kFrameInterval;
}

std::string TerminalConsole::getkey() {
  for (;;) {
    flush();
    if (input_.has_key()) return input_.take_key();
    if (!active_) end_program(1);  // no terminal to read from
    input_.wait(TerminalSignals::wake_fd(), !display_.too_small());
  }
}

void TerminalConsole::discard_typeahead() { input_.discard(active_); }

void TerminalConsole::bell() {
  if (active_) {
    display_.beep();
  } else {
    // An alert that cannot be written is not heard; nothing else depends on it.
    (void)write_all(STDOUT_FILENO, "\a");
  }
}

void TerminalConsole::suspend() {
  if (!active_) return;
  flush();  // what long work left unshown, before the child's screen
  display_.hand_over();
  terminal_taken(false);
  active_ = false;
  // The child starts on a clear screen, as after CLS.
  display_.send_clear_screen();
}

void TerminalConsole::resume() {
  if (active_ || finished_ || !display_.is_open()) return;
  active_ = true;
  terminal_taken(true);
  TerminalSignals::note_resize();  // the size may have changed meanwhile
  display_.forget_cursor();
  input_.reset();
  flush();  // the first update after endwin takes the terminal back
}

void TerminalConsole::abandon() {
  if (finished_ || !display_.is_open()) return;
  finished_ = true;
  if (active_) {
    display_.leave();
    active_ = false;
    terminal_taken(false);
  }
  // A tool ended by the signal may have left its own modes and colours.
  put_back_shell_modes();
  display_.send_plain();
}

void TerminalConsole::finish() {
  if (finished_ || !display_.is_open()) return;
  finished_ = true;
  if (active_) {
    display_.end();
    active_ = false;
    terminal_taken(false);
  }
  display_.send_last_screen(cells, cursor);
}

}  // namespace

std::unique_ptr<Console> make_terminal_console() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
  if (g_console_exists) return nullptr;  // one terminal, one console
  auto con = std::make_unique<TerminalConsole>();
  if (!con->start()) return nullptr;
  return con;
}

}  // namespace tx
