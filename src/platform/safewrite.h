// Inside the platform layer: what the write side of the files, the DOS path
// resolution and the signal handlers share so that a replaced file is
// reached by its name, and so that no new file outlives a signal.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace tx {

struct ReplacedFile;  // openfile.h

// ---- signals.cpp ------------------------------------------------------------

// Files that a signal ending the program removes: fixed slots that a signal
// handler reads without allocating. hold gives the slot, or -1 when every
// slot is taken or the path is too long to keep.
[[nodiscard]] int hold_scratch_file(const std::string& host_path);
void release_scratch_file(int slot);
// Removes every held file; async-signal-safe (the terminal backend's
// handlers call it before the program dies).
void remove_scratch_files();

// Blocks the signals that end the program while several files are put in
// place, so that a signal comes after the last of them, not between two.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_{};
};

// ---- dos.cpp ----------------------------------------------------------------

enum class EntryKind { None, File, Directory, Other };

// Where a DOS name leads on the host, never through a replacement: the
// drive, the DOS components (upper case), the host path (the last name in
// upper case when nothing is there) and what is there now. Other is a host
// entry that is not a visible file or directory (a FIFO, a broken link).
struct NameTarget {
  int drive = 0;
  std::vector<std::string> comps;
  std::string host;
  EntryKind kind = EntryKind::None;
};
[[nodiscard]] int resolve_target(const std::string& name, NameTarget& target);

// ---- replace.cpp ------------------------------------------------------------

// The host path of the new file of a replaced name, when the DOS path is one.
[[nodiscard]] bool replacement_path(int drive, const std::vector<std::string>& comps, std::string& host_path);

// ---- commitrec.cpp -----------------------------------------------------------

// The host path of the hidden file ".+NAME" beside a DOS name (NAME its last
// component as DOS spells it, in upper case) and its directory. A DOS error
// when the name does not lead into a directory.
[[nodiscard]] int hidden_file_beside(const std::string& name, std::string& dir, std::string& path);
// The switch of Replacement::commit(record) once the new files are durable:
// the record, the renames, the record's removal. Each new file that took
// its place has its temp cleared; what stays is the caller's to discard
// (after the record is in place, only what no record names). The DOS error
// of a step that failed, with failed set to the name to tell.
[[nodiscard]] int commit_through_record(std::vector<std::shared_ptr<ReplacedFile>>& files, const std::string& record,
                                        std::string& failed);

}  // namespace tx
