// The terminal backend's signal handlers. Ctrl-C, the signals that end the
// program and the crashes put the terminal back and remove the new files of
// a replacement (the old files stay as they were) before the program dies; a
// resize and the return from Ctrl-Z are noted, and wake the key wait through
// a pipe. What the handlers set and read is the process's, as signals are:
// flags and a pipe, at namespace scope.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/safewrite.h"
#include "platform/terminal.h"

namespace tx {
namespace {

volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake[2] = {-1, -1};  // a signal wakes the key wait through this pipe

void wake() {
  if (g_wake[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], "!", 1);
    errno = saved;
  }
}

// Ctrl-C: restore, remove the new files of a replacement, end.
void on_interrupt(int) {
  restore_terminal();
  remove_scratch_files();
  _exit(130);
}

// SIGTERM, SIGHUP, SIGQUIT and the crashes: the same, then die of the signal.
void on_deadly(int sig) {
  restore_terminal();
  remove_scratch_files();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void on_resize(int) {
  g_resized = 1;
  wake();
}

void on_continue(int) {
  g_continued = 1;
  wake();
}

constexpr int kDeadlySignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void TerminalSignals::install() {
  // One pipe serves every console of the process; a key wait without it
  // still ends when a key comes.
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  auto install = [this](int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    if (sigaction(sig, &sa, &old_[sig]) != 0) return;
    caught_.push_back(sig);
    // A signal the program was started to ignore (nohup, a background job)
    // stays ignored.
    const bool may_be_ignored = sig == SIGINT || sig == SIGQUIT || sig == SIGHUP || sig == SIGTERM;
    if (may_be_ignored && old_[sig].sa_handler == SIG_IGN) sigaction(sig, &old_[sig], nullptr);
  };
  install(SIGINT, on_interrupt);
  for (int sig : kDeadlySignals) install(sig, on_deadly);
  install(SIGWINCH, on_resize);
  install(SIGCONT, on_continue);
}

void TerminalSignals::uninstall() {
  for (int sig : caught_) sigaction(sig, &old_[sig], nullptr);
  caught_.clear();
}

int TerminalSignals::wake_fd() { return g_wake[0]; }

TerminalSignals::Arrived TerminalSignals::take() {
  if (g_wake[0] >= 0) {
    char junk[64];
    while (::read(g_wake[0], junk, sizeof junk) > 0) {
    }
  }
  Arrived arrived;
  if (g_continued != 0) {
    g_continued = 0;
    g_resized = 1;
    arrived.continued = true;
  }
  if (g_resized != 0) {
    g_resized = 0;
    arrived.resized = true;
  }
  return arrived;
}

void TerminalSignals::note_resize() { g_resized = 1; }

}  // namespace tx
