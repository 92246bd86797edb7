// DOS drive, directory and file services on host directories: visible
// names, case-insensitive path resolution that never leaves a drive, the
// directory search in name order, and DOS error codes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "platform/host.h"
#include "platform/safewrite.h"

namespace tx {
namespace {

constexpr std::string_view kForbiddenInName = ".\"/\\[]:|<>+=;,*?";

bool valid_part(std::string_view part, std::size_t max) {
  if (part.empty() || part.size() > max) return false;
  for (char ch : part) {
    auto u = static_cast<unsigned char>(ch);
    if (u <= 32 || u >= 127) return false;
    if (kForbiddenInName.find(ch) != std::string_view::npos) return false;
  }
  return true;
}

// Whether a canonical host path lies in (or is) the canonical root.
bool lies_inside(const std::string& root, const std::string& path) {
  if (path == root || root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string canonical_path(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return {};
  return buf;
}

// Where the directories on the way from the root to dir (a host path built
// from the root and visible names) really are, dir's own place last.
std::vector<std::string> places_on_the_way(const std::string& root, const std::string& dir) {
  std::vector<std::string> places = {root};
  std::string path = root;
  for (const std::string& name : split_list(std::string_view(dir).substr(std::min(root.size(), dir.size())), '/')) {
    path += "/" + name;
    places.push_back(canonical_path(path));
  }
  return places;
}

// A link is visible when it leads inside the drive: to a file, or to a
// directory that is none of the directories on the way to the link (a loop
// such as LOOP -> . would make the drive endless).
bool visible_link(const std::string& root, const std::vector<std::string>& places, const std::string& link,
                  bool& is_dir) {
  const std::string target = canonical_path(link);
  if (target.empty() || !lies_inside(root, target)) return false;
  struct stat st{};
  if (stat(target.c_str(), &st) != 0) return false;
  is_dir = S_ISDIR(st.st_mode);
  if (!is_dir) return S_ISREG(st.st_mode);
  for (const std::string& place : places) {
    if (!place.empty() && lies_inside(target, place)) return false;
  }
  return true;
}

// What the program sees of a host directory: every entry under the name
// DOSBox gives it (the numbers of the aliases follow the order the host lists
// the entries in, so every entry counts, whatever it is), where that name is
// a DOS name that reaches the entry, and the entry is a file, a directory, or
// a link that stays inside the drive. With unseen, also the entries that are
// not visible, and why.
DirListing read_listing(const std::string& root, const std::string& dir,
                        std::vector<UnseenEntry>* unseen = nullptr) {
  DirListing listing;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return listing;
  std::vector<std::string> names;
  std::vector<unsigned char> types;
  while (dirent* e = readdir(d)) {
    names.emplace_back(e->d_name);
    types.push_back(e->d_type);
  }
  closedir(d);
  const std::vector<DosboxName> shown = dosbox_short_names(names);
  std::vector<std::string> places;  // found on the first link
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name == "." || name == "..") continue;
    const DosboxName& dos = shown[i];
    std::string why;
    bool is_dir = types[i] == DT_DIR;
    bool is_link = false;
    if (!is_dos_name(dos.name)) {
      why = "its name has no DOS form (DOSBox shows it as " + dos.name + ")";
    } else if (!dos.reached) {
      why = "DOSBox gives its DOS name " + dos.name + " to another entry";
    } else if (types[i] != DT_DIR && types[i] != DT_REG) {
      // Links and file systems without types: what the entry is, and for a
      // link, where it leads.
      const std::string path = dir + "/" + name;
      struct stat st{};
      if (lstat(path.c_str(), &st) != 0) {
        why = "it has gone";
      } else if (S_ISLNK(st.st_mode)) {
        is_link = true;
        if (places.empty()) places = places_on_the_way(root, dir);
        if (!visible_link(root, places, path, is_dir)) why = "it is a link that leads out of the drive, nowhere or round in a loop";
      } else {
        is_dir = S_ISDIR(st.st_mode);
        if (!is_dir && !S_ISREG(st.st_mode)) why = "it is neither a file nor a directory";
      }
    }
    if (!why.empty()) {
      listing.taken.push_back(dos.name);
      // The program's own new files before they are put in place (.+NAME-XXXXXX)
      // are nothing a user has to know of.
      if (unseen != nullptr && name.rfind(".+", 0) != 0) unseen->push_back({name, why});
      continue;
    }
    listing.entries.push_back({dos.name, name, is_dir, is_link});
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.dos < b.dos; });
  std::sort(listing.taken.begin(), listing.taken.end());
  return listing;
}

// The visible entries of a host directory of the drive with this root,
// sorted by their DOS names, kept while the directory stays as it was.
Listing visible_entries(const std::string& root, const std::string& dir) {
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::make_shared<const DirListing>();
  }
  auto& cache = host().listings;
  // Which links are visible depends on the drive (drives may nest).
  const std::string cache_key = root + '\0' + dir;
  auto it = cache.find(cache_key);
  if (it != cache.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      it->second.mtime.tv_sec == st.st_mtim.tv_sec && it->second.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return it->second.entries;
  }
  auto entries = std::make_shared<const DirListing>(read_listing(root, dir));
  // A change within the file system's clock tick after the last one would
  // leave the time unchanged: a listing is only kept when it was read well
  // after the directory last changed.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
               static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
  if (age > 0.05) {
    if (cache.size() > 4096) cache.clear();
    cache[cache_key] = CachedListing{entries, st.st_dev, st.st_ino, st.st_mtim};
  } else {
    cache.erase(cache_key);
  }
  return entries;
}

const DirEntry* find_entry(const std::vector<DirEntry>& entries, const std::string& dos_upper) {
  auto it = std::lower_bound(entries.begin(), entries.end(), dos_upper,
                             [](const DirEntry& e, const std::string& n) { return e.dos < n; });
  if (it != entries.end() && it->dos == dos_upper) return &*it;
  return nullptr;
}

// DOS keeps the first 8 characters of a name and 3 of an extension.
std::string cut_to_83(const std::string& part) {
  if (part == "." || part == "..") return part;
  auto dot = part.find('.');
  if (dot == std::string::npos) return part.substr(0, 8);
  return part.substr(0, std::min<std::size_t>(dot, 8)) + "." + part.substr(dot + 1, 3);
}

struct Resolved {
  int drive = 0;
  std::vector<std::string> comps;  // DOS names, upper case
  std::string host;                // host path
  bool exists = false;             // the last component is a visible entry
  bool is_dir = false;
  bool is_link = false;            // the last component is a (visible) link
  bool blocked = false;            // a host entry that is not visible is in the way
};

[[nodiscard]] int parse_drive(const std::string& name, int& drive, std::string& rest) {
  auto& h = host();
  drive = h.current_drive;
  rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    char letter = name[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') return doserr::kInvalidDrive;
    drive = letter - 'A';
    rest = name.substr(2);
  }
  if (h.drives[drive].root.empty()) return doserr::kInvalidDrive;
  return doserr::kOk;
}

// Resolves a DOS path; every component but the last must be an existing
// directory. ".." at the root stays at the root. A replaced name leads to its
// new file unless `redirect` is off.
[[nodiscard]] int resolve(const std::string& name, Resolved& out, bool redirect = true) {
  std::string rest;
  int err = parse_drive(name, out.drive, rest);
  if (err != doserr::kOk) return err;
  auto& drive = host().drives[out.drive];
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  std::vector<std::string> parts;
  std::size_t start = absolute ? 1 : 0;
  while (start <= rest.size()) {
    auto sep = rest.find_first_of("\\/", start);
    if (sep == std::string::npos) sep = rest.size();
    parts.push_back(rest.substr(start, sep - start));
    start = sep + 1;
  }
  if (!parts.empty() && parts.back().empty()) parts.pop_back();

  std::vector<std::string> comps = absolute ? std::vector<std::string>{} : drive.cwd;
  std::vector<std::string> host_names;
  // Host names of the starting components.
  std::string dir = drive.root;
  for (auto& c : comps) {
    auto entries = visible_entries(drive.root, dir);  // e points into it
    const DirEntry* e = find_entry(entries->entries, c);
    if (e == nullptr || !e->is_dir) return doserr::kPathNotFound;
    host_names.push_back(e->name);
    dir += "/" + e->name;
  }
  out.exists = true;
  out.is_dir = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    std::string part = cut_to_83(parts[i]);
    if (part == ".") continue;
    if (part == "..") {
      if (!comps.empty()) {
        comps.pop_back();
        host_names.pop_back();
      }
      out.exists = true;
      out.is_dir = true;
      out.is_link = false;
      continue;
    }
    if (!is_dos_name(part)) return doserr::kPathNotFound;
    std::string dir_host = drive.root;
    for (auto& hn : host_names) dir_host += "/" + hn;
    auto entries = visible_entries(drive.root, dir_host);
    const DirEntry* e = find_entry(entries->entries, ascii_upper(part));
    if (!last) {
      if (e == nullptr || !e->is_dir) return doserr::kPathNotFound;
      comps.push_back(e->dos);
      host_names.push_back(e->name);
      continue;
    }
    if (e != nullptr) {
      comps.push_back(e->dos);
      host_names.push_back(e->name);
      out.exists = true;
      out.is_dir = e->is_dir;
      out.is_link = e->is_link;
    } else {
      // A new file gets its name in upper case, as DOS makes it. An entry
      // that is not visible but has the name, on the host or in DOSBox, is
      // in the way: a file made beside it would not be reached by the name.
      const std::string made = ascii_upper(part);
      comps.push_back(made);
      host_names.push_back(made);
      out.exists = false;
      out.is_dir = false;
      struct stat st{};
      out.blocked = lstat((dir_host + "/" + made).c_str(), &st) == 0 ||
                    std::binary_search(entries->taken.begin(), entries->taken.end(), made);
    }
  }
  out.comps = comps;
  out.host = drive.root;
  for (auto& hn : host_names) out.host += "/" + hn;
  if (redirect && replacement_path(out.drive, out.comps, out.host)) {
    out.exists = true;
    out.is_dir = false;
    out.is_link = false;  // the new file, made here
    out.blocked = false;
  }
  return doserr::kOk;
}

int errno_to_dos(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return doserr::kTooManyOpen;
    case EEXIST:
      return doserr::kFileExists;
    default:
      return doserr::kAccessDenied;
  }
}

// O_NOFOLLOW unless the name resolved to a visible link that may be
// followed (the program's own files never follow one).
int no_follow(const Resolved& r, std::string_view name) {
  return r.exists && r.is_link && !is_own_file(name) ? 0 : O_NOFOLLOW;
}

// FCB form of a pattern or a name: 8 name and 3 extension characters.
std::string fcb_form(std::string_view text, bool pattern) {
  std::string fcb(11, ' ');
  auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      char ch = part[i];
      if (pattern && ch == '*') {
        for (std::size_t j = i; j < width; ++j) fcb[at + j] = '?';
        return;
      }
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      fcb[at + i] = ch;
    }
  };
  if (text == "." || text == "..") {
    fill(text, 0, 8);
    return fcb;
  }
  auto dot = text.find('.');
  fill(text.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) fill(text.substr(dot + 1), 8, 3);
  return fcb;
}

}  // namespace

std::string ascii_upper(std::string text) {
  for (auto& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return text;
}

std::string ascii_lower(std::string text) {
  for (auto& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  return text;
}

bool is_dos_name(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return valid_part(name, 8);
  return valid_part(name.substr(0, dot), 8) && valid_part(name.substr(dot + 1), 3);
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  std::string p = fcb_form(pattern, true);
  std::string n = fcb_form(name, false);
  for (std::size_t i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

int resolve_dos_path(const std::string& name, std::string& host_path) {
  Resolved r;
  int err = resolve(name, r);
  if (err != doserr::kOk) return err;
  host_path = r.host;
  return doserr::kOk;
}

int full_dos_path(const std::string& name, std::string& full) {
  Resolved r;
  int err = resolve(name, r);
  if (err != doserr::kOk) return err;
  full = std::string(1, static_cast<char>('A' + r.drive)) + ":";
  if (r.comps.empty()) full += "\\";
  for (auto& c : r.comps) full += "\\" + c;
  return doserr::kOk;
}

std::string full_dos_name(const std::string& name) {
  std::string full;
  return full_dos_path(name, full) == doserr::kOk ? full : name;
}

std::string current_dos_directory() {
  std::string dir;
  (void)GETCDIR(0, dir);  // the current drive has one; empty would be its root
  return std::string(1, static_cast<char>('A' + GETCDRIV())) + ":\\" + dir;
}

int GETCDRIV() { return host().current_drive; }

int SETCDRIV(int drive) {
  auto& h = host();
  if (drive >= 0 && drive < 26 && !h.drives[drive].root.empty()) h.current_drive = drive;
  int last = h.current_drive;
  for (int d = 0; d < 26; ++d) {
    if (!h.drives[d].root.empty()) last = std::max(last, d);
  }
  return last + 1;
}

int LASTDRIV() { return SETCDRIV(-1) - 1; }

int GETCDIR(int drive, std::string& dir) {
  auto& h = host();
  int d = drive == 0 ? h.current_drive : drive - 1;
  dir.clear();
  if (d < 0 || d >= 26 || h.drives[d].root.empty()) return doserr::kInvalidDrive;
  for (std::size_t i = 0; i < h.drives[d].cwd.size(); ++i) {
    if (i > 0) dir += '\\';
    dir += h.drives[d].cwd[i];
  }
  return doserr::kOk;
}

int change_dir(const std::string& path) {
  if (path.empty()) return doserr::kPathNotFound;
  Resolved r;
  int err = resolve(path, r);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? err : doserr::kPathNotFound;
  if (!r.exists || !r.is_dir) return doserr::kPathNotFound;
  host().drives[r.drive].cwd = r.comps;
  return doserr::kOk;
}

bool FILEEXST(const std::string& name) {
  Resolved r;
  if (name.empty() || resolve(name, r) != doserr::kOk || !r.exists || r.is_dir) return false;
  int fd = ::open(r.host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | no_follow(r, name));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int CHKFNAME(const std::string& name, int& status) {
  constexpr std::string_view kForbidden = "[]=+*?<> ,|";
  for (char ch : name) {
    if (kForbidden.find(ch) != std::string_view::npos) return static_cast<unsigned char>(ch);
  }
  if (name.empty() || name.back() == '\\' || name.back() == '/' || name.back() == ':') {
    status = doserr::kFileNotFound;
    return 0;
  }
  Resolved r;
  int err = resolve(name, r);
  if (err != doserr::kOk) {
    status = doserr::kPathNotFound;
    return 0;
  }
  if (r.exists) {
    status = r.is_dir ? doserr::kAccessDenied : doserr::kFileExists;
    return 0;
  }
  if (r.blocked) {
    status = doserr::kAccessDenied;
    return 0;
  }
  int fd = ::open(r.host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    status = errno_to_dos(errno);
    return 0;
  }
  ::close(fd);
  ::unlink(r.host.c_str());
  forget_listings();
  status = doserr::kOk;
  return 0;
}

int DIRFIRST(const std::string& pattern, int mask, std::string& buffer) {
  auto& h = host();
  h.search = SearchState{};
  auto sep = pattern.find_last_of("\\/:");
  std::string dir = sep == std::string::npos ? "" : pattern.substr(0, sep + 1);
  std::string name = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  Resolved r;
  std::string dir_path = dir;
  if (dir_path.empty()) dir_path = ".";
  else if (dir_path.back() == ':') dir_path += ".";
  else if (dir_path.size() > 1 && (dir_path.back() == '\\' || dir_path.back() == '/')) {
    bool root = dir_path.size() == 1 || (dir_path.size() == 3 && dir_path[1] == ':');
    if (!root) dir_path.pop_back();
  }
  int err = resolve(dir_path, r);
  if (err != doserr::kOk) return doserr::kPathNotFound;
  if (!r.exists || !r.is_dir) return doserr::kPathNotFound;
  bool want_dirs = (mask & 16) != 0;
  if (want_dirs && !r.comps.empty()) {
    for (const char* special : {".", ".."}) {
      if (dos_wildcard_match(name, special)) h.search.names.push_back(special);
    }
  }
  auto listing = visible_entries(drive_root(r.drive), r.host);
  for (auto& e : listing->entries) {
    if (e.is_dir != want_dirs) continue;
    if (dos_wildcard_match(name, e.dos)) h.search.names.push_back(e.dos);
  }
  h.search.active = true;
  return DIRNEXT(buffer);
}

int DIRNEXT(std::string& buffer) {
  auto& s = host().search;
  if (!s.active || s.next >= s.names.size()) {
    s.active = false;
    return doserr::kNoMoreFiles;
  }
  buffer = s.names[s.next++];
  buffer += '\0';
  if (buffer.size() < 13) buffer.append(13 - buffer.size(), ' ');
  return doserr::kOk;
}

int DOSOPEN(const std::string& name, int access, int sharing, int& handle) {
  (void)sharing;  // one program, no other users of the files
  handle = 0;
  Resolved r;
  int err = resolve(name, r);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  if (!r.exists) return doserr::kFileNotFound;
  if (r.is_dir) return doserr::kAccessDenied;
  int flags = (access & 7) == 1 ? O_WRONLY : (access & 7) == 2 ? O_RDWR : O_RDONLY;
  int fd = ::open(r.host.c_str(), flags | O_NONBLOCK | O_CLOEXEC | no_follow(r, name));
  if (fd < 0) return errno_to_dos(errno);
  auto& h = host();
  handle = h.next_dos_handle++;
  h.dos_handles[handle] = fd;
  return doserr::kOk;
}

int DOSCLOSE(int handle) {
  auto& h = host();
  auto it = h.dos_handles.find(handle);
  if (it == h.dos_handles.end()) return doserr::kInvalidHandle;
  int rc = ::close(it->second);
  h.dos_handles.erase(it);
  return rc == 0 ? doserr::kOk : doserr::kAccessDenied;
}

int DOSKILL(const std::string& name) {
  Resolved r;
  int err = resolve(name, r);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  if (!r.exists) return doserr::kFileNotFound;
  if (r.is_dir) return doserr::kAccessDenied;
  if (::unlink(r.host.c_str()) != 0) return errno_to_dos(errno);
  forget_listings();
  return doserr::kOk;
}

int FILESTMP(int handle, int& month, int& day, int& year, int& hour, int& minute, int& second) {
  auto& h = host();
  auto it = h.dos_handles.find(handle);
  if (it == h.dos_handles.end()) return doserr::kInvalidHandle;
  struct stat st{};
  if (fstat(it->second, &st) != 0) return doserr::kAccessDenied;
  std::tm tm{};
  time_t t = st.st_mtime;
  localtime_r(&t, &tm);
  year = tm.tm_year + 1900;
  // A DOS stamp holds 1980 to 2107.
  if (year < 1980) {
    year = 1980;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  } else if (year > 2107) {
    year = 2107;
  }
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
  hour = tm.tm_hour;
  minute = tm.tm_min;
  second = tm.tm_sec & ~1;
  return doserr::kOk;
}

void forget_listings() { host().listings.clear(); }

int resolve_target(const std::string& name, NameTarget& target) {
  Resolved r;
  int err = resolve(name, r, false);
  if (err != doserr::kOk) return err;
  target.drive = r.drive;
  target.comps = r.comps;
  target.host = r.host;
  target.kind = r.exists ? (r.is_dir ? EntryKind::Directory : EntryKind::File)
                         : (r.blocked ? EntryKind::Other : EntryKind::None);
  return doserr::kOk;
}

bool same_dos_entry(const std::string& a, const std::string& b) {
  NameTarget ta;
  NameTarget tb;
  if (resolve_target(a, ta) != doserr::kOk || resolve_target(b, tb) != doserr::kOk) return false;
  if (ta.comps.empty() || tb.comps.empty() || ta.comps.back() != tb.comps.back()) return false;
  // The directories are one when the host says so (two drives on one host
  // directory, a link between directories).
  auto parent = [](const std::string& host_path) {
    const auto slash = host_path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : host_path.substr(0, slash);
  };
  struct stat sa{};
  struct stat sb{};
  if (stat(parent(ta.host).c_str(), &sa) != 0 || stat(parent(tb.host).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int resolve_for_file(const std::string& name, bool create, FileTarget& target) {
  Resolved r;
  int err = resolve(name, r);
  if (err != doserr::kOk) return err == doserr::kInvalidDrive ? doserr::kPathNotFound : err;
  if (r.comps.empty() || r.is_dir) return doserr::kAccessDenied;
  if (!r.exists) {
    if (!create) return doserr::kFileNotFound;
    if (r.blocked) return doserr::kAccessDenied;
  }
  target.host_path = r.host;
  target.drive_root = drive_root(r.drive);
  target.follow_link = no_follow(r, name) == 0;
  return doserr::kOk;
}

bool opened_inside(int fd, const FileTarget& target) {
  // The link's target now, and that it is the very file that was opened.
  const std::string real = canonical_path(target.host_path);
  struct stat opened{}, there{};
  return !real.empty() && lies_inside(target.drive_root, real) && fstat(fd, &opened) == 0 &&
         stat(real.c_str(), &there) == 0 && opened.st_dev == there.st_dev && opened.st_ino == there.st_ino;
}

std::string visible_dos_name(const std::string& root, const std::string& dir, const std::string& name) {
  for (const DirEntry& e : read_listing(root, dir).entries) {
    if (e.name == name) return e.dos;
  }
  return {};
}

int unseen_entries(const std::string& dos_dir, std::vector<UnseenEntry>& unseen) {
  unseen.clear();
  Resolved r;
  const int err = resolve(dos_dir, r);
  if (err != doserr::kOk) return err;
  if (!r.exists || !r.is_dir) return doserr::kPathNotFound;
  read_listing(drive_root(r.drive), r.host, &unseen);
  return doserr::kOk;
}

bool is_own_file(std::string_view dos_name) {
  const std::size_t cut = dos_name.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
  return ascii_upper(std::string(last.substr(0, last.find('.')))) == "TALMOREX";
}

}  // namespace tx
