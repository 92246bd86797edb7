// The terminal's keyboard: raw bytes read from standard input as they come,
// turned into key texts by the key decoder and queued until the program asks
// for a key. The wait also ends when a signal writes to the wake pipe, and
// after a short wait for the rest of an escape sequence.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"

namespace tx {
namespace {

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscWaitMs = 50;

}  // namespace

void TerminalInput::set_terminal(std::string_view terminal,
                                 const std::vector<std::pair<std::string, std::string>>& sequences) {
  decoder_ = KeyDecoder(terminal);
  for (const auto& [bytes, key] : sequences) decoder_.add_sequence(bytes, key);
}

std::string TerminalInput::take_key() {
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

void TerminalInput::accept(const std::vector<std::string>& keys, bool keep) {
  if (!keep) return;  // keys typed at a screen that cannot be seen go
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void TerminalInput::wait(int wake_fd, bool keep) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int n = poll(fds, wake_fd >= 0 ? 2 : 1, decoder_.pending() ? kEscWaitMs : -1);
  std::vector<std::string> decoded;
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    end_program(1);
  }
  if (n == 0) {
    decoder_.timeout(decoded);
    accept(decoded, keep);
    return;
  }
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  char buf[256];
  const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
  if (r > 0) {
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(r)), decoded);
    accept(decoded, keep);
  } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
    end_program(1);  // the terminal went away
  }
}

void TerminalInput::discard(bool flush) {
  if (flush) tcflush(STDIN_FILENO, TCIFLUSH);
  keys_.clear();
  decoder_.reset();
}

}  // namespace tx
