// Test support: temporary drives, a scripted host, and whole-program
// scenarios driven through the scripted console.
#pragma once

#include <signal.h>

#include <filesystem>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scriptcon.h"

namespace tx::test {

namespace fs = std::filesystem;

// A temporary host directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // Writes a file (creating directories) relative to the root.
  void write(const std::string& relative, const std::string& bytes) const;
  void write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
  void mkdir(const std::string& relative) const;
  // A sparse file of `size` bytes: these bytes at its start (and `tail` at
  // its end), a hole between that takes no disk space.
  void write_sparse(const std::string& relative, std::uint64_t size, const std::string& head,
                    const std::string& tail = "") const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  fs::path path_;
};

std::string read_host_file(const fs::path& path);
// The names in a host directory that begin with a period, sorted: no DOS name
// can, so the program's hidden new files (and nothing else of it) are these.
std::vector<std::string> hidden_entries(const fs::path& dir);

// A small disk of its own: a tmpfs of `bytes` mounted on a directory (made
// when missing) until the end. The tests run as root; where mounting is not
// allowed, mounted() is false and why() says so, and the test skips.
class SmallDisk {
 public:
  SmallDisk(const fs::path& where, std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Takes every free byte with the file FILLER.DAT, then gives back
  // `pages_left` pages of 4096 bytes.
  void fill(int pages_left = 0) const;

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

// Runs body in a child process as an unprivileged user (uid and gid 65534,
// no groups) and returns the text it returned, or why it gave none. The
// parent, still root, checks the files afterwards. Places the child is to
// reach must be open to others (TempDir is not: chmod it, 0555 for a place
// no one may write in, whoever runs the tests).
std::string as_unprivileged(const std::function<std::string()>& body);

// A scripted host on a temporary drive C: (more drives by name).
class ScriptedHost {
 public:
  explicit ScriptedHost(std::vector<std::string> keys = {});
  ~ScriptedHost();
  TempDir& drive() { return drive_; }
  ScriptConsole& con() { return *console_; }
  std::map<std::string, std::string> env;  // the host environment seen by the program
  // (Re)creates the host with the current settings; called by the
  // constructor, call again after changing env, dos_version or drives.
  void reset();
  int dos_version = 500;
  std::string extra_drives;  // appended to the mapping, e.g. ";D=/tmp/x"
  std::string start_subdir;  // start directory below the drive root

 private:
  TempDir drive_;
  std::vector<std::string> keys_;
  ScriptConsole* console_ = nullptr;
  std::unique_ptr<HostScope> scope_;
};

// Runs the work with a scripted host current on the directory as drive C:
// (its environment empty): a test prepares files through the program's own
// modules so.
void on_drive(const TempDir& dir, const std::function<void()>& work);

// A database written straight through the database modules into the
// current directory of the current host, not by the builder: `modules`
// modules (\LIB\MOD000.OBJ on), each needing every other one, and `names`
// PUBLIC names (name00000 on), name i defined by module i % modules + 1,
// inserted in a scattered order so that the index's tree stays shallow.
// The largest the formats allow is 500 modules and 32766 names. False when
// a file could not be written.
bool write_full_database(int modules, int names);

// Runs the whole program. Returns its exit status, or nullopt when the key
// script ran out first.
std::optional<int> run_program(ScriptedHost& host, const std::vector<std::string>& keys);

// These signals at their default actions and not blocked, as a program
// started from a shell has them, for the guard's lifetime; the old actions
// and mask come back at its end. A test run may inherit them ignored (nohup
// ignores SIGHUP) or blocked, which keeps a signal from a test that relies on
// its default action. A forked child makes one and never undoes it; making
// one calls only async-signal-safe functions, so that a child of a process
// with threads may.
class DefaultSignals {
 public:
  explicit DefaultSignals(std::initializer_list<int> signals);
  ~DefaultSignals();
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

 private:
  static constexpr std::size_t kMaxSignals = 8;  // more are left as they are
  int signals_[kMaxSignals] = {};
  struct sigaction old_[kMaxSignals] = {};
  std::size_t count_ = 0;
  sigset_t old_mask_{};
};

// Runs the function in a child process whose address space may grow by at
// most `budget` bytes beyond what it has at the start (not under the
// sanitizers, whose shadow memory needs address space of its own); returns
// the function's result as the child's exit status, 128 + the signal when it
// died of one (an allocation beyond the budget aborts it).
int run_with_memory_budget(std::size_t budget, const std::function<int()>& function);
// False under the sanitizers: run_with_memory_budget then sets no limit.
bool memory_budget_applies();

// Screen helpers.
std::string screen_row(const ScreenCells& cells, int row);  // code page 437 bytes
std::string screen_text(const ScreenCells& cells);          // 25 lines joined by \n
bool screen_contains(const ScreenCells& cells, const std::string& text);
int attr_at(const ScreenCells& cells, int row, int col);
char char_at(const ScreenCells& cells, int row, int col);
std::uint8_t byte_at(const ScreenCells& cells, int row, int col);  // the code page 437 byte
// Fills every row of the screen, to see what a box covers: row r holds 80
// times the letter a + r - 1 in the attribute.
void fill_screen(int attr = 7);

// A key script, and two of them one after the other.
using Keys = std::vector<std::string>;
Keys operator+(Keys a, const Keys& b);

// Sets a host file's last-write time to a local date and time; false when
// the file system refused.
bool set_write_time(const fs::path& file, int year, int month, int day, int hour, int minute,
                    int second);

// The lines of the message box that shows `line`, as the user reads them:
// the rows inside its single-line frame between the blank first and last
// ones, trimmed. Empty when no box holds the line.
std::vector<std::string> message_lines(const ScreenCells& cells, const std::string& line);

// A program's run: its exit status, stdout and stderr.
struct Result {
  int status = -1;  // the exit status; 128 + n for a signal
  std::string out;  // stdout
  std::string err;  // stderr
};

// The path of a program on the search path (PATH), empty when there is none.
std::string find_program(const std::string& name);

// Runs program with these arguments and only this environment in the host
// directory dir, input written to its stdin, and waits for it.
Result run_process(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string& dir,
                   const std::string& input = "");

// A child process that holds something while the test goes on: it runs
// `hold` (true when it got what it holds), tells the parent, and waits to be
// killed. The child is killed and reaped at the end of the scope too, so a
// failed assertion leaves no process behind to keep the test run's output
// open.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<bool()>& hold);
  ~HoldingChild();
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;
  // Whether the child started and got what it holds.
  bool holding() const { return holding_; }
  // Kills the child now and waits for it; false when it was not there.
  bool kill();

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

}  // namespace tx::test
