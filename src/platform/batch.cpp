// The command interpreter for the build batch file. COMSPEC, when set,
// names a host program that gets "/C" and the batch file's DOS path; without
// it the batch file's lines run here: ECHO, DEL, REM and program lines with
// < and > redirection. Nothing is ever handed to a Unix shell: a program line
// runs exactly the program it names, a DOS program inside DOSBox. SIGTERM
// and SIGHUP meanwhile reach the running tool; the program ends after it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

extern char** environ;

namespace tx {
namespace {

constexpr int kMaxBatchDepth = 8;
// DOSBox's own messages, beside the database in the current directory.
constexpr const char* kDosboxLog = "TALMOREX.DBX";

// A program that exec could not start ends its child with this status.
constexpr int kExecFailed = 127;

bool started(int spawn_status) { return spawn_status != -1 && spawn_status != kExecFailed; }

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == ','; }

void output(int fd, std::string_view text) {
  if (fd < 0) {
    console().child_output(text);
    return;
  }
  // Output that a file does not take is lost, as under DOS.
  (void)write_all(fd, text);
}

struct Line {
  std::string command;  // the line without its redirections
  std::string input, output;
  bool append = false;
};

// Takes the redirections out of a command line, as COMMAND.COM does.
Line split_redirections(const std::string& text) {
  Line line;
  std::size_t i = 0;
  while (i < text.size()) {
    char ch = text[i];
    if (ch != '<' && ch != '>') {
      line.command += ch;
      ++i;
      continue;
    }
    bool is_output = ch == '>';
    ++i;
    bool append = false;
    if (is_output && i < text.size() && text[i] == '>') {
      append = true;
      ++i;
    }
    while (i < text.size() && is_blank(text[i])) ++i;
    std::string name;
    while (i < text.size() && !is_blank(text[i]) && text[i] != '<' && text[i] != '>' && text[i] != '|') {
      name += text[i++];
    }
    if (is_output) {
      line.output = name;
      line.append = append;
    } else {
      line.input = name;
    }
  }
  return line;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : text) {
    if (is_blank(ch)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The host directory of the current DOS directory.
std::string current_host_dir() {
  std::string host_dir;
  if (resolve_dos_path(".", host_dir) != doserr::kOk) host_dir = drive_root(GETCDRIV());
  return host_dir;
}

// What every host program of the batch file (and the COMSPEC program) is
// told: the drives, the current DOS drive and directory, and where the
// running TALMOREX is, so that a one-line script can run its librarian.
std::vector<std::string> child_environment() {
  return {"TALMOREX_DRIVES=" + drive_mapping_text(), "TALMOREX_CURDIR=" + current_dos_directory(),
          "TALMOREX_BIN=" + program_path()};
}

// A program on the host search path (for dosbox), or empty.
std::string find_host_program(const std::string& name) {
  auto path = host().host_env("PATH");
  if (!path) return {};
  for (const std::string& dir : split_list(*path, ':')) {
    std::string candidate = dir + "/" + name;
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

// Gives the terminal to a process group; false when the program does not
// hold it. Taking it back from the background needs SIGTTOU held off.
[[nodiscard]] bool hand_terminal_to(pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  const bool done = tcsetpgrp(STDIN_FILENO, group) == 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return done;
}

// Waits for the tool. When the terminal was handed to it, a tool stopped by
// Ctrl-Z stops the program too, as a shell's job; when the program goes on
// again, so does the tool, with the terminal.
[[nodiscard]] int wait_for_tool(pid_t pid, bool handed) {
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, handed ? WUNTRACED : 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (!WIFSTOPPED(status)) return status;
    // The tool had the terminal; should it not pass, the job stops and goes
    // on all the same, as a shell's would.
    (void)hand_terminal_to(getpgrp());
    kill(getpid(), SIGSTOP);
    (void)hand_terminal_to(pid);
    kill(-pid, SIGCONT);
  }
}

// Runs a host program and waits for it. It runs in a process group of its
// own, which has the terminal meanwhile (when the program has one to give):
// Ctrl-C stops the tool, not TALMOREX, and SIGTERM or SIGHUP sent to
// TALMOREX reach the tool's whole group.
[[nodiscard]] int spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
          const std::vector<std::string>& extra_env, int in_fd, int out_fd, int err_fd = -1) {
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (auto& x : extra_env) {
      auto eq = x.find('=');
      if (std::strncmp(*e, x.c_str(), eq + 1) == 0) replaced = true;
    }
    if (!replaced) env_store.emplace_back(*e);
  }
  for (auto& x : extra_env) env_store.push_back(x);
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_store) argv.push_back(s.data());
  argv.push_back(nullptr);

  struct sigaction ignore{}, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // A signal to pass on waits until the tool's group is known.
  sigset_t held, old_mask;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  sigprocmask(SIG_BLOCK, &held, &old_mask);
  const bool terminal = console().is_terminal() && isatty(STDIN_FILENO) != 0 &&
                        tcgetpgrp(STDIN_FILENO) == getpgrp();
  // The tool starts once its group has the terminal.
  int go[2] = {-1, -1};
  if (pipe2(go, O_CLOEXEC) != 0) go[0] = go[1] = -1;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    SignalsPassedOn::child_defaults();
    if (go[1] >= 0) {
      ::close(go[1]);
      char byte;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (in_fd >= 0) dup2(in_fd, 0);
    if (out_fd >= 0) dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  bool handed = false;
  if (pid > 0) {
    setpgid(pid, pid);
    SignalsPassedOn::tool_group(pid);
    handed = terminal && hand_terminal_to(pid);
  }
  if (go[0] >= 0) {
    ::close(go[0]);
    ::close(go[1]);
  }
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  int status = pid > 0 ? wait_for_tool(pid, handed) : -1;
  SignalsPassedOn::tool_group(0);
  if (handed) (void)hand_terminal_to(getpgrp());  // it was ours a moment ago
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (pid < 0 || status < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program named on a line: the file as named, or with .COM, .EXE or .BAT,
// in the current directory and then along PATH.
std::string find_dos_program(const std::string& name) {
  auto has_ext = [](const std::string& n) {
    auto slash = n.find_last_of("\\:");
    return n.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
  };
  std::vector<std::string> dirs = {""};
  if (name.find_first_of("\\:") == std::string::npos) {
    for (std::string dir : split_list(dos_getenv("PATH"), ';')) {
      if (dir.back() != '\\') dir += '\\';
      dirs.push_back(dir);
    }
  }
  for (auto& dir : dirs) {
    if (has_ext(name)) {
      if (FILEEXST(dir + name)) return dir + name;
      continue;
    }
    for (const char* ext : {".COM", ".EXE", ".BAT"}) {
      if (FILEEXST(dir + name + ext)) return dir + name + ext;
    }
  }
  return {};
}

// A .COM, or a file that starts with the MZ signature (its first two bytes
// are all that is read).
bool is_dos_executable(const std::string& dos_name) {
  std::string ext = ascii_upper(dos_name.substr(dos_name.find_last_of('.') + 1));
  if (ext == "COM") return true;
  const int number = FREEFILE();
  if (number == 0 || open_binary(number, dos_name) != doserr::kOk) return false;
  FileGuard guard(number);
  std::uint8_t bytes[2] = {};
  if (read_binary(number, 0, bytes, 2) < 2) return false;
  return (bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M');
}

int open_redirect(const std::string& dos_name, bool for_output, bool append);

[[nodiscard]] int run_in_dosbox(const std::string& dosbox, const std::string& command_line) {
  char conf[] = "/tmp/talmorex-dosbox-XXXXXX";
  int fd = mkstemp(conf);
  if (fd < 0) return -1;
  // Silent: no sound or MIDI device is opened, so a host without one has
  // nothing to complain about.
  const std::string settings =
      "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[midi]\nmpu401=none\n"
      "mididevice=none\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[sblaster]\nsbtype=none\n"
      "oplmode=none\n[gus]\ngus=false\n";
  output(fd, settings);
  ::close(fd);
  std::vector<std::string> args = {"-conf", conf, "-noconsole"};
  for (int d = 0; d < 26; ++d) {
    std::string root = drive_root(d);
    if (root.empty()) continue;
    args.push_back("-c");
    args.push_back(std::string("MOUNT ") + static_cast<char>('A' + d) + " \"" + root + "\"");
  }
  std::string dir;
  (void)GETCDIR(0, dir);  // the current drive has one; empty would be its root
  args.push_back("-c");
  args.push_back(std::string(1, static_cast<char>('A' + GETCDRIV())) + ":");
  args.push_back("-c");
  args.push_back("CD \\" + dir);
  args.push_back("-c");
  args.push_back(command_line);
  args.push_back("-c");
  args.push_back("EXIT");
  // DOSBox's own messages never reach the screen; the DOS program's output
  // goes where the line's redirections send it, inside DOS.
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int log_fd = open_redirect(kDosboxLog, true, host().dosbox_log_started);
  if (log_fd >= 0) host().dosbox_log_started = true;
  const int messages = log_fd >= 0 ? log_fd : null_fd;
  int rc = spawn(dosbox, args, current_host_dir(),
                 {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, null_fd, messages, messages);
  if (log_fd >= 0) ::close(log_fd);
  if (null_fd >= 0) ::close(null_fd);
  ::unlink(conf);
  return rc;
}

// Opens a redirection target; -1 with no target, -2 when it cannot be
// opened. The target is found and opened as every file is: a link only where
// it is visible, so a redirection never leaves the drive.
int open_redirect(const std::string& dos_name, bool for_output, bool append) {
  if (dos_name.empty()) return -1;
  const int flags = for_output ? (O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC)) : O_RDONLY;
  int fd = -1;
  return open_in_drive(dos_name, for_output, flags, fd) == doserr::kOk ? fd : -2;
}

// A descriptor that the line opened for a redirection, closed when the line
// is done; -1 when there is none, -2 when it could not be opened.
class Redirection {
 public:
  explicit Redirection(int fd) : fd_(fd) {}
  ~Redirection() { close(); }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  int fd() const { return fd_; }
  bool failed() const { return fd_ == -2; }
  // Closes it before the program that the line hands it over to runs.
  void close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// One line to run: as typed (without its @), its command without the
// redirections, and the words of that command.
struct Command {
  std::string text;
  Line line;
  std::vector<std::string> words;
  std::string verb;  // the first word, upper case
};

void interpret(const std::string& dos_name, int depth);

// ECHO (with ON, OFF, a text or nothing), DEL or ERASE, REM; false for any
// other verb. Their output goes to the line's output file when it has one.
bool run_builtin(const Command& c, bool& echo, int out_fd) {
  if (c.verb == "REM") return true;
  if (c.verb == "ECHO" || c.verb.rfind("ECHO.", 0) == 0) {
    std::size_t at = c.line.command.find_first_not_of(" \t");
    std::string rest = c.line.command.substr(at + 4);
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '.')) rest = rest.substr(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    std::string word = ascii_upper(rest);
    if (c.verb == "ECHO" && word == "OFF") echo = false;
    else if (c.verb == "ECHO" && word == "ON") echo = true;
    else if (c.verb == "ECHO" && rest.empty()) output(out_fd, echo ? "ECHO is on\r\n" : "ECHO is off\r\n");
    else output(out_fd, rest + "\r\n");
    return true;
  }
  if (c.verb == "DEL" || c.verb == "ERASE") {
    if (c.words.size() < 2) output(out_fd, "Required parameter missing\r\n");
    for (std::size_t i = 1; i < c.words.size(); ++i) {
      if (DOSKILL(c.words[i]) != doserr::kOk) output(out_fd, "File not found\r\n");
    }
    return true;
  }
  return false;
}

// A program line: another batch file (run to its end, then this one goes
// on), a DOS program in DOSBox, or a host program with the redirections.
void run_program(const Command& c, int depth, Redirection& out) {
  std::string program = find_dos_program(c.words[0]);
  if (program.empty()) {
    output(-1, "Bad command or file name\r\n");
    ++host().programs_not_started;
    return;
  }
  std::string ext = ascii_upper(program.substr(program.find_last_of('.') + 1));
  if (ext == "BAT") {
    out.close();
    if (depth < kMaxBatchDepth) interpret(program, depth + 1);
    return;
  }
  if (is_dos_executable(program)) {
    std::string dosbox = find_host_program("dosbox");
    if (dosbox.empty()) {
      // Into the line's output, so that the tool's error file tells why
      // nothing was built.
      output(out.fd(), "Cannot run DOS program " + program + "\r\n");
      ++host().programs_not_started;
      return;
    }
    // DOS makes the redirections itself, on the same files: the input must
    // be one that the program's own rules find inside the drive.
    if (!c.line.input.empty() && !FILEEXST(c.line.input)) {
      output(-1, "File not found\r\n");
      ++host().programs_not_started;
      return;
    }
    out.close();
    if (!started(run_in_dosbox(dosbox, c.text))) ++host().programs_not_started;
    return;
  }
  std::string host_path;
  if (resolve_dos_path(program, host_path) != doserr::kOk || access(host_path.c_str(), X_OK) != 0) {
    output(-1, "Bad command or file name\r\n");
    ++host().programs_not_started;
    return;
  }
  Redirection in(open_redirect(c.line.input, false, false));
  if (in.failed()) {
    output(-1, "File not found\r\n");
    ++host().programs_not_started;
    return;
  }
  std::vector<std::string> args(c.words.begin() + 1, c.words.end());
  if (!started(spawn(host_path, args, current_host_dir(), child_environment(),
                     in.fd(), out.fd()))) {
    ++host().programs_not_started;
  }
}

void run_line(const std::string& raw, bool& echo, int depth) {
  Command c;
  c.text = raw;
  std::string& text = c.text;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '\x1a')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  text = text.substr(start);
  bool quiet = !text.empty() && text[0] == '@';
  if (quiet) text = text.substr(1);
  if (text.empty()) return;
  if (echo && !quiet) output(-1, current_dos_directory() + ">" + text + "\r\n");

  c.line = split_redirections(text);
  c.words = split_words(c.line.command);
  if (c.words.empty()) return;
  c.verb = ascii_upper(c.words[0]);
  Redirection out(open_redirect(c.line.output, true, c.line.append));
  if (out.failed()) {
    output(-1, "File creation error\r\n");
    ++host().programs_not_started;
    return;
  }
  if (!run_builtin(c, echo, out.fd())) run_program(c, depth, out);
}

// Runs the lines of a batch file, read one at a time, until its end, a
// Ctrl-Z, or a terminating signal passed on to a tool. A batch file that is
// not there counts as a program not started.
void interpret(const std::string& dos_name, int depth) {
  const int number = FREEFILE();
  if (number == 0 || open_input(number, dos_name) != doserr::kOk) {
    output(-1, "Batch file missing\r\n");
    ++host().programs_not_started;
    return;
  }
  FileGuard guard(number);
  bool echo = true;
  std::string raw;
  while (SignalsPassedOn::noted() == 0 && read_line(number, raw)) {
    auto eof = raw.find('\x1a');  // Ctrl-Z ends a DOS text file
    if (eof != std::string::npos) {
      run_line(raw.substr(0, eof), echo, depth);
      break;
    }
    run_line(raw, echo, depth);
  }
}

}  // namespace

void Console::child_output(std::string_view text) { output(1, text); }

int run_batch_file(const std::string& dos_name) {
  Console& con = console();
  SignalsPassedOn passed_on;
  con.suspend();
  host().programs_not_started = 0;
  auto comspec = host().host_env("COMSPEC");
  if (comspec && !comspec->empty()) {
    std::string program = *comspec;
    if (program.find('/') == std::string::npos) program = find_host_program(program);
    if (program.empty()) {
      output(-1, "Bad command or file name\r\n");
      ++host().programs_not_started;
    } else if (!started(spawn(program, {"/C", dos_name}, current_host_dir(),
                              child_environment(), -1, -1))) {
      ++host().programs_not_started;
    }
  } else {
    host().dosbox_log_started = false;
    interpret(dos_name, 0);
  }
  forget_listings();  // the batch file's programs changed the drives
  if (const int sig = SignalsPassedOn::noted(); sig != 0) {
    // The tool has ended: the batch file goes as after a normal run, the
    // terminal stays as the shell has it, and the program ends.
    (void)DOSKILL(dos_name);  // the program ends either way; one left behind is not run again
    con.abandon();
    end_program(128 + sig);
  }
  con.resume();
  return host().programs_not_started == 0 ? 0 : 1;
}

}  // namespace tx
