// Files that change together, through a commit record: once the new files
// are durable, a small record beside them names each one, the name it takes
// and what tells it whole; then the renames; then the record goes. Whoever
// finds a record later completes the renames, or, when a new file is
// missing or not whole, drops the new files and keeps the old ones. No one
// who goes through here ever meets some of the old files with some of the
// new.
//
// The record is a hidden file (".+NAME", which no DOS name reaches) of text
// lines: a heading, one line "NEW/FINAL/SIZE/INODE" per file (host names in
// the record's directory, which no host name can hold a "/" of), and "end".
// A file took its place when the new name is gone and the final name is a
// file of the recorded inode and size.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "platform/openfile.h"
#include "platform/safewrite.h"

namespace tx {
namespace {

constexpr char kHeading[] = "TALMOREX commit record";
constexpr char kEnd[] = "end";
// A record is a few lines; anything larger is no record of ours.
constexpr std::size_t kMaxRecordBytes = 65536;
constexpr std::size_t kUniqueLength = 6;  // mkostemp's XXXXXX

// The process's, as the signal state is: tests set it around a commit.
std::function<int(int)>& commit_hook() {
  static std::function<int(int)> hook;
  return hook;
}

// The hook's errno for the step, 0 to go on.
int step_fault(int step) {
  const auto& hook = commit_hook();
  return hook ? hook(step) : 0;
}

struct Entry {
  std::string temp;        // host name of the new file
  std::string final_name;  // host name it takes
  long long size = 0;
  unsigned long long inode = 0;
};

std::string parent_of(const std::string& host_path) { return host_path.substr(0, host_path.rfind('/')); }
std::string base_of(const std::string& host_path) { return host_path.substr(host_path.rfind('/') + 1); }

// Makes the directory's entries durable (the renames and removals in it).
int sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return write_error_code(errno);
  const int err = ::fsync(fd) == 0 ? doserr::kOk : write_error_code(errno);
  ::close(fd);
  return err;
}

// The host directory of a DOS name's file and the file's host name in upper
// case (the name it has, or the one a new file gets).
bool file_in_directory(const std::string& name, std::string& dir, std::string& upper) {
  NameTarget target;
  if (resolve_target(name, target) != doserr::kOk || target.comps.empty()) return false;
  dir = parent_of(target.host);
  upper = ascii_upper(base_of(target.host));
  return true;
}

bool is_unique_part(std::string_view text) {
  return text.size() == kUniqueLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// Whether a host name is the new file of a replacement of the file whose
// host name is `upper` in upper case: ".+", that name in any case, "-" and
// six letters or digits.
bool is_new_file_of(std::string_view host_name, const std::string& upper) {
  if (host_name.size() != 2 + upper.size() + 1 + kUniqueLength) return false;
  if (host_name.substr(0, 2) != ".+" || host_name[2 + upper.size()] != '-') return false;
  return ascii_upper(std::string(host_name.substr(2, upper.size()))) == upper &&
         is_unique_part(host_name.substr(3 + upper.size()));
}

// The file at the path is a regular file of this inode and size.
bool is_the_file(const std::string& path, const Entry& e) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == e.inode &&
         st.st_size == e.size;
}

enum class Where { kBeside, kInPlace, kLost };

Where where_is(const std::string& dir, const Entry& e) {
  // The new name first: a rename between the two looks finds the file in place.
  if (is_the_file(dir + "/" + e.temp, e)) return Where::kBeside;
  if (is_the_file(dir + "/" + e.final_name, e)) return Where::kInPlace;
  return Where::kLost;
}

// Puts one new file in place; a rename that someone else made meanwhile
// (the file is in place already) counts as done.
int put_in_place(const std::string& dir, const Entry& e, int fault = 0) {
  const std::string from = dir + "/" + e.temp;
  if (fault == 0 && ::rename(from.c_str(), (dir + "/" + e.final_name).c_str()) == 0) return doserr::kOk;
  const int code = fault != 0 ? fault : errno;
  if (code == ENOENT && where_is(dir, e) == Where::kInPlace) return doserr::kOk;
  return write_error_code(code);
}

// The renames still to do, in the record's order, then the directory synced.
int finish_entries(const std::string& dir, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (where_is(dir, e) != Where::kBeside) continue;
    if (const int err = put_in_place(dir, e); err != doserr::kOk) return err;
  }
  return sync_directory(dir);
}

std::string record_text(const std::vector<Entry>& entries) {
  std::string text = std::string(kHeading) + "\n";
  for (const Entry& e : entries) {
    text += e.temp + "/" + e.final_name + "/" + std::to_string(e.size) + "/" + std::to_string(e.inode) + "\n";
  }
  return text + kEnd + "\n";
}

bool parse_number(std::string_view digits, unsigned long long& value) {
  if (digits.empty() || digits.size() > 19) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long long>(c - '0');
  }
  return true;
}

// The entries of a record's text; false when it is no record of these names.
bool parse_record(std::string_view text, const std::vector<std::string>& allowed, std::vector<Entry>& entries) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return false;  // every line is ended
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() < 2 || lines.front() != kHeading || lines.back() != kEnd) return false;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::string_view fields[4];
    for (int f = 0; f < 4; ++f) {
      const auto slash = f < 3 ? line.find('/') : line.size();
      if (slash == std::string_view::npos) return false;
      fields[f] = line.substr(0, slash);
      line.remove_prefix(std::min(slash + 1, line.size()));
    }
    Entry e;
    e.temp = std::string(fields[0]);
    e.final_name = std::string(fields[1]);
    const std::string upper = ascii_upper(e.final_name);
    unsigned long long size = 0;
    if (std::find(allowed.begin(), allowed.end(), upper) == allowed.end() || !is_new_file_of(e.temp, upper) ||
        !parse_number(fields[2], size) || !parse_number(fields[3], e.inode)) {
      return false;
    }
    e.size = static_cast<long long>(size);
    entries.push_back(std::move(e));
  }
  return true;
}

// Reads the record at the path: false when it is not a regular file of
// whole lines no larger than a record can be.
bool read_record(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxRecordBytes;
  if (ok) {
    text.resize(static_cast<std::size_t>(st.st_size));
    ok = read_at(fd, 0, reinterpret_cast<std::uint8_t*>(text.data()), text.size()) == text.size();
  }
  ::close(fd);
  return ok;
}

// The record written beside its place, made durable and renamed into
// place, the directory synced: from then on the switch is made.
int put_record(const std::string& dir, const std::string& path, const std::vector<Entry>& entries) {
  int fault = step_fault(0);
  if (fault != 0) return write_error_code(fault);
  std::string temp = path + "-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return write_error_code(errno);
  bool written = write_all(fd, record_text(entries)) && ::fsync(fd) == 0;
  if (!written) fault = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    fault = errno;
  }
  if (written) {
    fault = step_fault(1);
    if (fault == 0 && ::rename(temp.c_str(), path.c_str()) == 0) return sync_directory(dir);
    if (fault == 0) fault = errno;
  }
  ::unlink(temp.c_str());
  return write_error_code(fault);
}

}  // namespace

void set_commit_hook(std::function<int(int step)> hook) { commit_hook() = std::move(hook); }

int hidden_file_beside(const std::string& name, std::string& dir, std::string& path) {
  NameTarget target;
  int err = resolve_target(name, target);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  if (target.comps.empty()) return doserr::kAccessDenied;
  dir = parent_of(target.host);
  path = dir + "/.+" + target.comps.back();  // the components are in upper case
  return doserr::kOk;
}

int commit_through_record(std::vector<std::shared_ptr<ReplacedFile>>& files, const std::string& record,
                          std::string& failed) {
  if (files.empty()) return doserr::kOk;
  failed = files.front()->name;  // the set as a whole, until one file is to blame
  std::string dir;
  std::string path;
  if (const int err = hidden_file_beside(record, dir, path); err != doserr::kOk) return err;
  std::vector<Entry> entries;
  for (const auto& f : files) {
    struct stat st{};
    // One directory, so that one record and one sync cover every rename.
    if (parent_of(f->temp) != dir || parent_of(f->target) != dir) return doserr::kAccessDenied;
    if (::stat(f->temp.c_str(), &st) != 0) return write_error_code(errno);
    entries.push_back({base_of(f->temp), base_of(f->target), static_cast<long long>(st.st_size),
                       static_cast<unsigned long long>(st.st_ino)});
  }

  EndingSignalsHeld held;
  if (const int err = put_record(dir, path, entries); err != doserr::kOk) {
    ::unlink(path.c_str());  // a record that may not be durable names nothing
    return err;
  }
  // The new files are the record's now: a signal must not take them.
  for (auto& f : files) {
    release_scratch_file(f->slot);
    f->slot = -1;
  }
  int err = doserr::kOk;
  for (std::size_t i = 0; i < files.size() && err == doserr::kOk; ++i) {
    err = put_in_place(dir, entries[i], step_fault(static_cast<int>(i) + 2));
    if (err != doserr::kOk) failed = files[i]->name;
  }
  // Once more at once, as the next one to open the files would.
  if (err != doserr::kOk) err = finish_entries(dir, entries);
  for (auto& f : files) f->temp.clear();  // in place, or the record's to finish
  if (err != doserr::kOk) return err;
  failed.clear();
  (void)sync_directory(dir);  // the renames are made; a failed sync cannot undo them
  if (step_fault(static_cast<int>(files.size()) + 2) == 0 && ::unlink(path.c_str()) == 0) {
    (void)sync_directory(dir);  // a record left finds every file in place: harmless
  }
  return doserr::kOk;
}

int finish_switch(const std::string& record, const std::vector<std::string>& names, bool may_remove,
                  SwitchState& state) {
  state = SwitchState::kNone;
  std::string dir;
  std::string path;
  // A directory that is not there holds no record.
  if (hidden_file_beside(record, dir, path) != doserr::kOk) return doserr::kOk;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return doserr::kOk;

  std::vector<std::string> allowed;
  for (const std::string& name : names) {
    std::string name_dir;
    std::string upper;
    if (file_in_directory(name, name_dir, upper) && name_dir == dir) allowed.push_back(upper);
  }
  std::string text;
  std::vector<Entry> entries;
  const bool whole = read_record(path, text) && parse_record(text, allowed, entries);
  if (!whole) entries.clear();  // a record that is void names nothing
  std::vector<Where> where;
  for (const Entry& e : entries) where.push_back(where_is(dir, e));
  const bool lost = !whole || std::find(where.begin(), where.end(), Where::kLost) != where.end();
  if (!lost) {
    if (const int err = finish_entries(dir, entries); err != doserr::kOk) {
      state = SwitchState::kPending;
      forget_listings();
      return err;
    }
    state = SwitchState::kFinished;
  } else if (may_remove) {
    // Not whole: the old files stay, the new ones go.
    for (const Entry& e : entries) {
      const std::string temp = dir + "/" + e.temp;
      struct stat t{};
      if (::lstat(temp.c_str(), &t) == 0 && S_ISREG(t.st_mode)) ::unlink(temp.c_str());
    }
    state = SwitchState::kDropped;
  } else {
    state = SwitchState::kPending;
    return doserr::kOk;
  }
  forget_listings();
  if (!may_remove) return doserr::kOk;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return write_error_code(errno);
  return sync_directory(dir);
}

bool switch_pending(const std::string& record) {
  std::string dir;
  std::string path;
  struct stat st{};
  return hidden_file_beside(record, dir, path) == doserr::kOk && ::lstat(path.c_str(), &st) == 0;
}

FileIdentity file_identity(const std::string& name) {
  FileIdentity id;
  NameTarget target;
  struct stat st{};
  if (resolve_target(name, target) != doserr::kOk || target.comps.empty() || ::lstat(target.host.c_str(), &st) != 0) {
    return id;
  }
  id.device = static_cast<unsigned long long>(st.st_dev);
  id.inode = static_cast<unsigned long long>(st.st_ino);
  id.size = static_cast<long long>(st.st_size);
  id.changed_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return id;
}

int remove_left_over_files(const std::vector<std::string>& names) {
  int removed = 0;
  for (const std::string& name : names) {
    std::string dir;
    std::string upper;
    if (!file_in_directory(name, dir, upper)) continue;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) continue;
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d)) {
      if (is_new_file_of(e->d_name, upper)) found.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
    for (const std::string& path : found) {
      const auto& live = host().replaced;
      if (std::any_of(live.begin(), live.end(), [&path](const auto& f) { return f->temp == path; })) continue;
      struct stat st{};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
  }
  if (removed > 0) forget_listings();
  return removed;
}

}  // namespace tx
