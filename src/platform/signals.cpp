// The restart and the end of the program: the only non-local exits. The
// files that must not outlive the program when a signal ends it. And the one
// time a terminating signal does not end the program at once: while the
// batch file runs, SIGTERM and SIGHUP are passed on to the running tool and
// the program ends after it.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/host.h"
#include "platform/safewrite.h"

namespace tx {

void restart_program() { throw RestartSignal{}; }

void end_program(int status) { throw EndSignal{status}; }

void Console::fatal_text(std::string_view line) { print_line(line); }

void fatal_line(std::string_view line) {
  console().fatal_text(line);
  throw EndSignal{1};
}

namespace {

// The held files and the handlers installed for them are the process's,
// not a host's: a signal handler reads the slots, and the handlers are the
// process's too. They live at namespace scope for that.
constexpr int kScratchSlots = 16;
constexpr std::size_t kScratchPathMax = 4096;

struct ScratchSlot {
  volatile std::sig_atomic_t used = 0;  // set only once the path is whole
  char path[kScratchPathMax] = {};
};
ScratchSlot g_scratch[kScratchSlots];
int g_held = 0;

// The signals that end the program by default. Where nothing else handles
// them (no terminal backend) a handler of this file removes the held files
// first, for as long as any are held.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kEndingSignals)] = {};
bool g_installed[std::size(kEndingSignals)] = {};

void on_ending_signal(int sig) {
  remove_scratch_files();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_fallback_handlers() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction current {};
    if (sigaction(kEndingSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    g_installed[i] = sigaction(kEndingSignals[i], &sa, &g_previous[i]) == 0;
  }
}

void restore_fallback_handlers() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (g_installed[i]) sigaction(kEndingSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

}  // namespace

int hold_scratch_file(const std::string& host_path) {
  if (host_path.empty() || host_path.size() >= kScratchPathMax) return -1;
  for (int i = 0; i < kScratchSlots; ++i) {
    ScratchSlot& slot = g_scratch[i];
    if (slot.used != 0) continue;
    std::memcpy(slot.path, host_path.c_str(), host_path.size() + 1);
    slot.used = 1;
    if (g_held++ == 0) install_fallback_handlers();
    return i;
  }
  return -1;
}

void release_scratch_file(int slot) {
  if (slot < 0 || slot >= kScratchSlots || g_scratch[slot].used == 0) return;
  g_scratch[slot].used = 0;
  if (--g_held == 0) restore_fallback_handlers();
}

void remove_scratch_files() {
  for (auto& slot : g_scratch) {
    if (slot.used != 0) ::unlink(slot.path);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kEndingSignals) sigaddset(&block, sig);
  sigaddset(&block, SIGQUIT);
  sigprocmask(SIG_BLOCK, &block, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

// ---- Signals passed on to a tool ------------------------------------------------

namespace {

// Read and set by the handler: the process's, at namespace scope.
volatile sig_atomic_t g_tool_group = 0;
volatile sig_atomic_t g_noted = 0;

void pass_on(int sig) {
  const int saved = errno;
  g_noted = sig;
  if (g_tool_group > 0) kill(-static_cast<pid_t>(g_tool_group), sig);
  errno = saved;
}

constexpr int kPassedOn[] = {SIGTERM, SIGHUP};

}  // namespace

SignalsPassedOn::SignalsPassedOn() {
  g_noted = 0;
  g_tool_group = 0;
  for (int i = 0; i < 2; ++i) {
    struct sigaction sa {};
    sa.sa_handler = pass_on;
    sigemptyset(&sa.sa_mask);
    installed_[i] = sigaction(kPassedOn[i], &sa, &old_[i]) == 0;
    // A signal the program was started to ignore (nohup) stays ignored.
    if (installed_[i] && old_[i].sa_handler == SIG_IGN) {
      sigaction(kPassedOn[i], &old_[i], nullptr);
      installed_[i] = false;
    }
  }
}

SignalsPassedOn::~SignalsPassedOn() {
  g_tool_group = 0;
  for (int i = 0; i < 2; ++i) {
    if (installed_[i]) sigaction(kPassedOn[i], &old_[i], nullptr);
  }
}

void SignalsPassedOn::tool_group(pid_t group) { g_tool_group = static_cast<sig_atomic_t>(group); }

int SignalsPassedOn::noted() { return g_noted; }

void SignalsPassedOn::child_defaults() {
  for (int sig : kPassedOn) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == pass_on) signal(sig, SIG_DFL);
  }
}

}  // namespace tx
