#include "support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "shell/shell.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "talmorex-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  path_ = fs::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
  write(relative, std::string(bytes.begin(), bytes.end()));
}

void TempDir::mkdir(const std::string& relative) const { fs::create_directories(path_ / relative); }

void TempDir::write_sparse(const std::string& relative, std::uint64_t size, const std::string& head,
                           const std::string& tail) const {
  write(relative, head);
  const fs::path p = path_ / relative;
  fs::resize_file(p, size);
  if (tail.empty()) return;
  const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  if (pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
      static_cast<ssize_t>(tail.size())) {
    std::abort();
  }
  ::close(fd);
}

#if defined(__SANITIZE_ADDRESS__)
#define TALMOREX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALMOREX_SANITIZED 1
#endif
#endif

bool memory_budget_applies() {
#ifdef TALMOREX_SANITIZED
  return false;
#else
  return true;
#endif
}

DefaultSignals::DefaultSignals(std::initializer_list<int> signals) {
  sigset_t unblock;
  sigemptyset(&unblock);
  for (int sig : signals) {
    if (count_ == kMaxSignals) break;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    if (sigaction(sig, &dfl, &old_[count_]) == 0) signals_[count_++] = sig;
    sigaddset(&unblock, sig);
  }
  sigprocmask(SIG_UNBLOCK, &unblock, &old_mask_);
}

DefaultSignals::~DefaultSignals() {
  for (std::size_t i = 0; i < count_; ++i) sigaction(signals_[i], &old_[i], nullptr);
  sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

int run_with_memory_budget(std::size_t budget, const std::function<int()>& function) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (memory_budget_applies()) {
      // The address space in use now, from /proc/self/statm (pages).
      std::ifstream statm("/proc/self/statm");
      unsigned long long pages = 0;
      statm >> pages;
      const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + budget;
      const rlimit lim{limit, limit};
      if (pages == 0 || setrlimit(RLIMIT_AS, &lim) != 0) _exit(125);
    }
    int status = 124;
    try {
      status = function();
    } catch (...) {
      status = 123;
    }
    _exit(status);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string TempDir::read(const std::string& relative) const { return read_host_file(path_ / relative); }

bool TempDir::exists(const std::string& relative) const { return fs::exists(path_ / relative); }

std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> hidden_entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

SmallDisk::SmallDisk(const fs::path& where, std::size_t bytes) : where_(where) {
  std::error_code ec;
  fs::create_directories(where_, ec);
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("no tmpfs can be mounted here (") + std::strerror(errno) + ")";
  }
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
}

void SmallDisk::fill(int pages_left) const {
  constexpr std::size_t kPage = 4096;
  const fs::path filler = where_ / "FILLER.DAT";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) std::abort();
  const std::string block(kPage, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Each cut below the last whole page gives one page back.
  for (int i = 0; i < pages_left; ++i) {
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0 || ::ftruncate(fd, (size - 1) / static_cast<off_t>(kPage) * static_cast<off_t>(kPage)) != 0) {
      break;
    }
  }
  ::close(fd);
}

std::string as_unprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    ::close(fds[0]);
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 && geteuid() == 0) _exit(3);
    if (::setgid(kNobody) != 0 && geteuid() == 0) _exit(3);
    if (::setuid(kNobody) != 0 && geteuid() == 0) _exit(3);
    const std::string text = body();
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with status " + std::to_string(status);
  return text;
}

ScriptedHost::ScriptedHost(std::vector<std::string> keys) : keys_(std::move(keys)) { reset(); }

ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::reset() {
  scope_.reset();
  HostConfig config;
  config.drives = "C=" + drive_.path().string() + extra_drives;
  config.start_dir = (drive_.path() / start_subdir).string();
  config.dos_version = dos_version;
  // The tests' "running TALMOREX" is the real program, for host programs
  // (the demo's librarian script) that run it.
  config.program_path = TALMOREX_BINARY;
  auto env_copy = env;
  config.getenv = [env_copy](const std::string& name) -> std::optional<std::string> {
    auto it = env_copy.find(name);
    if (it == env_copy.end()) return std::nullopt;
    return it->second;
  };
  auto console = std::make_unique<ScriptConsole>(keys_);
  console_ = console.get();
  scope_ = std::make_unique<HostScope>(config, std::move(console));
}

void on_drive(const TempDir& dir, const std::function<void()>& work) {
  HostConfig config;
  config.drives = "C=" + dir.path().string();
  config.start_dir = dir.path().string();
  config.getenv = [](const std::string&) { return std::optional<std::string>(); };
  HostScope scope(config, std::make_unique<ScriptConsole>());
  work();
}

bool write_full_database(int modules, int names) {
  IndexTable table{};
  KEYFCRET(1, kIndexBase, kIndexKeyLength);
  KEYFOPEN(1, kIndexBase, table);
  // A step prime to the count visits every name once, out of order.
  constexpr long kStep = 7919;
  bool ok = true;
  for (long i = 0; i < names && ok; ++i) {
    const long n = (i * kStep) % names;
    char name[16];
    std::snprintf(name, sizeof name, "name%05ld", n);
    ok = KEYFINST(1, table, name, static_cast<int>(n % modules) + 1) == keyins::kInserted;
  }
  ok = KEYFCLOS(1, table) == doserr::kOk && ok;
  const int odb = FREEFILE();
  if (!ok || open_module_file(odb, modules) != doserr::kOk) return false;
  std::vector<ModuleRecord> records;
  for (int m = 1; m <= modules; ++m) {
    ModuleRecord rec = empty_module(modules);
    char path[32];
    std::snprintf(path, sizeof path, "\\LIB\\MOD%03d.OBJ", m - 1);
    rec.set_path(path);
    rec.flag = odbrec::kFlagResolved;
    for (int j = 1; j <= modules; ++j) rec.needed[static_cast<std::size_t>(j) - 1] = j == m ? 0 : 1;
    records.push_back(rec);
  }
  ok = write_modules(odb, modules, 1, records) == doserr::kOk;
  close_file(odb);
  return write_pointer_file({modules, names}) == doserr::kOk && ok;
}

std::optional<int> run_program(ScriptedHost& host, const std::vector<std::string>& keys) {
  host.con().add_keys(keys);
  try {
    return TALMOREX();
  } catch (const ScriptExhausted&) {
    close_all_files();
    return std::nullopt;
  }
}

std::string screen_row(const ScreenCells& cells, int row) { return screen_row_bytes(cells, row); }

std::string screen_text(const ScreenCells& cells) {
  std::string text;
  for (int r = 1; r <= kScreenRows; ++r) {
    if (r > 1) text += '\n';
    text += screen_row(cells, r);
  }
  return text;
}

bool screen_contains(const ScreenCells& cells, const std::string& text) {
  for (int r = 1; r <= kScreenRows; ++r) {
    if (screen_row(cells, r).find(text) != std::string::npos) return true;
  }
  return false;
}

int attr_at(const ScreenCells& cells, int row, int col) {
  return cells[(row - 1) * kScreenCols + (col - 1)].attr;
}

char char_at(const ScreenCells& cells, int row, int col) {
  return static_cast<char>(cells[(row - 1) * kScreenCols + (col - 1)].ch);
}

std::uint8_t byte_at(const ScreenCells& cells, int row, int col) {
  return cells[(row - 1) * kScreenCols + (col - 1)].ch;
}

void fill_screen(int attr) {
  for (int r = 1; r <= kScreenRows; ++r) {
    VIDTEXT(std::string(kScreenCols, static_cast<char>('a' + r - 1)), r, 1, attr);
  }
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool set_write_time(const fs::path& file, int year, int month, int day, int hour, int minute,
                    int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  return utimes(file.c_str(), times) == 0;
}

std::vector<std::string> message_lines(const ScreenCells& cells, const std::string& line) {
  constexpr char kSide = '\xB3', kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0';
  for (int r = 1; r <= kScreenRows; ++r) {
    const std::string row = screen_row(cells, r);
    const auto at = row.find(line);
    if (line.empty() || at == std::string::npos) continue;
    const auto left = row.rfind(kSide, at);
    if (left == std::string::npos) return {};
    int top = r - 1;
    while (top >= 1 && screen_row(cells, top)[left] == kSide) --top;
    int bottom = r + 1;
    while (bottom <= kScreenRows && screen_row(cells, bottom)[left] == kSide) ++bottom;
    if (top < 1 || bottom > kScreenRows) return {};
    const std::string top_row = screen_row(cells, top);
    const auto right = top_row.find(kTopRight, left);
    if (top_row[left] != kTopLeft || screen_row(cells, bottom)[left] != kBottomLeft ||
        right == std::string::npos) {
      return {};
    }
    std::vector<std::string> lines;
    for (int i = top + 2; i <= bottom - 2; ++i) {
      std::string text = screen_row(cells, i).substr(left + 1, right - left - 1);
      const auto first = text.find_first_not_of(' ');
      text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
      lines.push_back(text);
    }
    return lines;
  }
  return {};
}

namespace {

// Writes text to fd and reads two others until both end, without blocking
// on any of them.
void exchange(int in_fd, const std::string& input, int out_fd, std::string& out, int err_fd,
              std::string& err) {
  std::size_t written = 0;
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
        continue;
      }
      ::close(fds[i].fd);
      (i == 0 ? out_fd : err_fd) = -1;
    }
    if (in_fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
  }
}

}  // namespace

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t pos = 0;
  while (pos <= list.size()) {
    auto colon = list.find(':', pos);
    if (colon == std::string::npos) colon = list.size();
    const std::string candidate = list.substr(pos, colon - pos) + "/" + name;
    pos = colon + 1;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Result run_process(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string& dir,
                   const std::string& input) {
  Result run;
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    return run;  // status -1: the caller's check of the status fails
  }
  std::vector<std::string> argv_store = {program};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = environment;
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  exchange(in[1], input, out[0], run.out, err[0], run.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

HoldingChild::HoldingChild(const std::function<bool()>& hold) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    const char answer = hold() ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  holding_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
}

HoldingChild::~HoldingChild() { (void)kill(); }

bool HoldingChild::kill() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGKILL);
  const bool reaped = ::waitpid(pid_, nullptr, 0) == pid_;
  pid_ = -1;
  return reaped;
}

}  // namespace tx::test
