// The inside of the platform layer: the state of the host that its modules
// share, and their helpers. Private to this folder; everything above it goes
// through platform.h.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/platform.h"

namespace tx {

class OpenFile;  // a file under a file number (openfile.h)

struct DriveState {
  std::string root;                 // host directory, empty when unmapped
  std::vector<std::string> cwd;     // current directory, DOS components
};

struct SearchState {
  std::vector<std::string> names;   // matches, in order
  std::size_t next = 0;
  bool active = false;
};

// One visible entry of a host directory (dos.cpp).
struct DirEntry {
  std::string dos;   // upper case
  std::string name;  // host name
  bool is_dir = false;
  bool is_link = false;  // a link, visible because it leads inside the drive
};
// What the program sees of a host directory.
struct DirListing {
  std::vector<DirEntry> entries;   // visible, sorted by DOS name
  std::vector<std::string> taken;  // DOS names of the entries that are not visible, sorted
};
using Listing = std::shared_ptr<const DirListing>;

// A listing kept while the directory's identity and modification time stay
// the same; the program's own changes drop every listing (forget_listings).
struct CachedListing {
  Listing entries;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
};

// Everything a run of the program keeps in the platform. One host is current
// at a time (HostScope); reset_platform_state() brings it back to the start.
class Host {
 public:
  Host(HostConfig config, std::unique_ptr<Console> console);
  ~Host();

  Console& con() { return *console_; }
  const HostConfig& config() const { return config_; }
  std::optional<std::string> host_env(const std::string& name) const;

  // Drives and current directories as at start.
  void reset_drives();

  std::array<DriveState, 26> drives;
  int current_drive = 2;
  int start_drive = 2;
  std::vector<std::string> start_cwd;
  SearchState search;
  std::map<int, int> dos_handles;  // DOS handle -> host descriptor
  int next_dos_handle = 5;
  std::map<int, std::shared_ptr<OpenFile>> files;
  std::vector<std::shared_ptr<ReplacedFile>> replaced;  // names whose opens reach a new file
  std::map<std::string, CachedListing> listings;  // by host directory
  std::map<std::type_index, std::unique_ptr<RunState>> run_states;
  // The first DOSBox of a run of the batch file starts its log afresh;
  // later ones add to it, so that the log tells of the whole build.
  bool dosbox_log_started = false;
  // Program lines of the current run of the batch file whose program could
  // not be started.
  int programs_not_started = 0;

 private:
  HostConfig config_;
  std::unique_ptr<Console> console_;
};

// The current host; the program ends at once when there is none.
Host& host();

// ---- Shared by the modules of this folder -------------------------------------

// Where a file to open lies on the host.
struct FileTarget {
  std::string host_path;
  std::string drive_root;    // the host directory of its drive
  bool follow_link = false;  // the name is a visible link to follow
};
// Resolves a DOS name for opening a file (create: the file may be missing
// and is then made under the name in upper case). A link in the name's
// place is followed only when it is visible (its target lies inside the
// drive) and the name is none of the program's own files. Returns a DOS
// error code.
[[nodiscard]] int resolve_for_file(const std::string& name, bool create, FileTarget& target);
// After a link was followed: the opened file lies inside the drive.
bool opened_inside(int fd, const FileTarget& target);
// Opens the host file of a DOS name with these open(2) flags (create: it
// may be missing and is then made): a regular file only, reached through a
// link only as resolve_for_file allows and where it stays inside the drive.
// Returns a DOS error code; fd is the open descriptor when it is 0.
[[nodiscard]] int open_in_drive(const std::string& name, bool create, int flags, int& fd);
// The DOS name of the entry `name` of the host directory `dir` on the drive
// with this root, read afresh (no listing of the host is kept); empty when
// it is not visible.
std::string visible_dos_name(const std::string& root, const std::string& dir, const std::string& name);
// The program's own files (TALMOREX.*): a link in their place is never
// followed.
bool is_own_file(std::string_view dos_name);
// The program changed a directory: its listings are read afresh.
void forget_listings();

// While the batch file runs (for the guard's lifetime), SIGTERM and SIGHUP
// do not end the program at once: they are passed on to the process group of
// the tool that is running and noted, so that the program can end once the
// tool has ended and the batch file is deleted.
class SignalsPassedOn {
 public:
  SignalsPassedOn();
  ~SignalsPassedOn();
  SignalsPassedOn(const SignalsPassedOn&) = delete;
  SignalsPassedOn& operator=(const SignalsPassedOn&) = delete;
  // The process group of the tool that runs now; 0 when none does.
  static void tool_group(pid_t group);
  // The signal that arrived meanwhile; 0 when none did.
  static int noted();
  // In a tool's process before it starts: the signals as the tool expects
  // them (a signal the program ignores stays ignored).
  static void child_defaults();

 private:
  struct sigaction old_[2] = {};
  bool installed_[2] = {};
};

// Writes the whole text to a descriptor, retrying interrupted writes; false
// when a write failed.
[[nodiscard]] bool write_all(int fd, std::string_view text);

// The non-empty entries of a list such as a search path, in order.
std::vector<std::string> split_list(std::string_view text, char separator);

}  // namespace tx
