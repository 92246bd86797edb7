// The tmux harness of the terminal tests.
#include "terminal/tmux.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/support.h"

namespace tx::test {
namespace {

// Runs argv with stdout captured; stdin and stderr go to /dev/null.
std::string run_capture(const std::vector<std::string>& argv, int* status) {
  int out[2];
  if (pipe(out) != 0) {
    if (status != nullptr) *status = -1;
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The tmux server that a command starts ends on the SIGTERM it sends
    // itself at kill-server; inherited blocked, it would outlive the test.
    const DefaultSignals defaults({SIGTERM, SIGHUP, SIGINT});
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(null, 2);
    close(out[0]);
    close(out[1]);
    unsetenv("TMUX");  // the tests may themselves run inside tmux
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int st = 0;
  while (pid > 0 && waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (status != nullptr) *status = pid > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

void apply_sgr(const std::string& params, Style& s) {
  std::vector<int> codes;
  std::size_t start = 0;
  while (start <= params.size()) {
    auto semi = params.find(';', start);
    if (semi == std::string::npos) semi = params.size();
    codes.push_back(semi > start ? std::atoi(params.substr(start, semi - start).c_str()) : 0);
    start = semi + 1;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      s = Style{};
    } else if (c == 1) {
      s.bold = true;
    } else if (c == 22) {
      s.bold = false;
    } else if (c == 5) {
      s.blink = true;
    } else if (c == 25) {
      s.blink = false;
    } else if ((c >= 30 && c <= 37) || (c >= 90 && c <= 97)) {
      s.fg = c;
    } else if (c == 39) {
      s.fg = -1;
    } else if (c >= 40 && c <= 47) {
      s.bg = c;
    } else if (c == 49) {
      s.bg = -1;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      // 256-colour form: the first 16 as their plain codes
      const int n = codes[i + 2];
      const int code = n < 8 ? 30 + n : n < 16 ? 90 + n - 8 : -1;
      if (c == 38) {
        s.fg = code;
      } else {
        s.bg = code >= 30 && code <= 37 ? code + 10 : -1;
      }
      i += 2;
    }
  }
}

}  // namespace

bool tmux_available() {
  int status = 0;
  run_capture({"tmux", "-V"}, &status);
  return status == 0;
}

std::string shell_quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string tool_path(const std::string& name) { return std::string(TALMOREX_TOOLS_DIR) + "/" + name; }

std::string program_path() { return TALMOREX_BINARY; }

std::string shell_command(const std::string& term) {
  return "env -i PATH=/usr/bin:/bin TERM=" + term + " PS1='$ ' ENV= /bin/sh";
}

bool shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

bool style_of(const std::string& line, const std::string& text, Style& style) {
  Style s;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      if (end < line.size() && line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), s);
      i = end + 1;
      continue;
    }
    if (line.compare(i, text.size(), text) == 0) {
      style = s;
      return true;
    }
    ++i;
  }
  return false;
}

Tmux::Tmux() {
  static std::atomic<int> counter{0};
  socket_ = "talmorex-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

Tmux::~Tmux() { run({"kill-server"}); }

std::string Tmux::run(std::vector<std::string> args, int* status) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_capture(argv, status);
}

bool Tmux::start(const std::string& command, int cols, int rows, const std::string& dir) {
  std::vector<std::string> args = {"new-session", "-d", "-s", "t", "-x", std::to_string(cols),
                                   "-y", std::to_string(rows)};
  if (!dir.empty()) {
    args.push_back("-c");
    args.push_back(dir);
  }
  args.push_back(command);
  int status = 0;
  run(args, &status);
  if (status != 0) return false;
  // The pane keeps its size whatever clients come and go.
  run({"set-option", "-t", "t", "window-size", "manual"});
  return true;
}

void Tmux::keys(const std::vector<std::string>& names) const {
  std::vector<std::string> args = {"send-keys", "-t", "t"};
  args.insert(args.end(), names.begin(), names.end());
  run(args);
}

void Tmux::type(const std::string& text) const { run({"send-keys", "-t", "t", "-l", text}); }

void Tmux::bytes(const std::string& raw) const {
  std::vector<std::string> args = {"send-keys", "-t", "t", "-H"};
  char hex[4];
  for (unsigned char c : raw) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.push_back(hex);
  }
  run(args);
}

void Tmux::resize(int cols, int rows) const {
  run({"resize-window", "-t", "t", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

std::vector<std::string> Tmux::screen() const { return split_lines(run({"capture-pane", "-p", "-t", "t"})); }

std::vector<std::string> Tmux::screen_escaped() const {
  return split_lines(run({"capture-pane", "-p", "-e", "-t", "t"}));
}

std::string Tmux::screen_text() const { return run({"capture-pane", "-p", "-t", "t"}); }

std::string Tmux::format(const std::string& f) const {
  std::string out = run({"display-message", "-p", "-t", "t", f});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool Tmux::wait_for(const std::function<bool(const std::vector<std::string>&)>& pred) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    if (pred(screen())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

bool Tmux::wait_for_text(const std::string& text) const {
  return wait_for([&](const std::vector<std::string>& rows) { return shows(rows, text); });
}

bool Tmux::run_to_menu(const std::string& dir, const std::string& command_line,
                       const std::string& term) {
  if (!start(shell_command(term), 80, 25, dir) || !wait_for_text("$")) return false;
  type(command_line);
  keys({"Enter"});
  return wait_for_text("Please make a selection:");
}

}  // namespace tx::test
