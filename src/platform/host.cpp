// The host: which console is in use, how DOS drives map onto host
// directories, and the environment in the form the program reads it.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/host.h"

namespace tx {
namespace fs = std::filesystem;

namespace {

Host* g_host = nullptr;

std::string canonical_or_empty(const std::string& path) {
  std::error_code ec;
  auto p = fs::canonical(path, ec);
  if (ec || !fs::is_directory(p, ec)) return {};
  return p.string();
}

std::string process_cwd() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

// Components of `path` below `root`, or nullopt when outside it.
std::optional<std::vector<std::string>> components_below(const std::string& root,
                                                         const std::string& path) {
  if (path == root) return std::vector<std::string>{};
  std::string prefix = root == "/" ? "/" : root + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::vector<std::string> comps;
  std::string rest = path.substr(prefix.size());
  std::size_t start = 0;
  while (start <= rest.size()) {
    auto slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > start) comps.push_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  return comps;
}

// The drive whose root holds the path most deeply, with the components below.
std::optional<std::pair<int, std::vector<std::string>>> locate_in_drives(
    const std::array<DriveState, 26>& drives, const std::string& path) {
  int best = -1;
  std::size_t best_len = 0;
  std::vector<std::string> best_comps;
  for (int d = 0; d < 26; ++d) {
    if (drives[d].root.empty()) continue;
    auto comps = components_below(drives[d].root, path);
    if (comps && (best < 0 || drives[d].root.size() > best_len)) {
      best = d;
      best_len = drives[d].root.size();
      best_comps = *comps;
    }
  }
  if (best < 0) return std::nullopt;
  return std::make_pair(best, best_comps);
}

// The DOS names of the host directories below a drive's root (the names as
// DOS and DOSBox show them); empty when one of them is not visible.
std::vector<std::string> dos_components(const std::string& root, const std::vector<std::string>& names) {
  std::vector<std::string> comps;
  std::string dir = root;
  for (const std::string& name : names) {
    std::string dos = visible_dos_name(root, dir, name);
    if (dos.empty()) return {};
    comps.push_back(std::move(dos));
    dir += "/" + name;
  }
  return comps;
}

}  // namespace

Host::Host(HostConfig config, std::unique_ptr<Console> console)
    : config_(std::move(config)), console_(std::move(console)) {
  if (config_.start_dir.empty()) config_.start_dir = process_cwd();
  std::string start = canonical_or_empty(config_.start_dir);
  if (start.empty()) start = process_cwd();
  config_.start_dir = start;

  for (const std::string& entry : split_list(config_.drives, ';')) {
    auto eq = entry.find('=');
    if (eq != 1) continue;
    char letter = entry[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') continue;
    std::string path = entry.substr(2);
    if (path.empty()) continue;
    if (path[0] != '/') path = start + "/" + path;
    std::string root = canonical_or_empty(path);
    if (!root.empty()) drives[letter - 'A'].root = root;
  }
  bool any = false;
  for (auto& d : drives) any = any || !d.root.empty();
  if (!any) drives[2].root = start;

  auto found = locate_in_drives(drives, start);
  if (found) {
    start_drive = found->first;
    start_cwd = dos_components(drives[start_drive].root, found->second);
  } else {
    for (int d = 0; d < 26; ++d) {
      if (!drives[d].root.empty()) {
        start_drive = d;
        break;
      }
    }
    start_cwd.clear();
  }
  reset_drives();
}

Host::~Host() {
  files.clear();
  for (auto& [handle, fd] : dos_handles) ::close(fd);
}

void Host::reset_drives() {
  for (auto& d : drives) d.cwd.clear();
  current_drive = start_drive;
  drives[start_drive].cwd = start_cwd;
  search = SearchState{};
}

std::optional<std::string> Host::host_env(const std::string& name) const {
  if (config_.getenv) return config_.getenv(name);
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Host& host() {
  if (g_host == nullptr) std::abort();
  return *g_host;
}

Console& console() { return host().con(); }

HostScope::HostScope(HostConfig config, std::unique_ptr<Console> console)
    : host_(std::make_unique<Host>(std::move(config), std::move(console))), previous_(g_host) {
  g_host = host_.get();
}

HostScope::~HostScope() { g_host = previous_; }

void reset_platform_state() {
  close_all_files();
  auto& h = host();
  for (auto& [handle, fd] : h.dos_handles) ::close(fd);
  h.dos_handles.clear();
  h.reset_drives();
  h.listings.clear();
  h.run_states.clear();
}

std::unique_ptr<RunState>& run_state_slot(std::type_index kind) { return host().run_states[kind]; }

std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto end = text.find(separator, pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) entries.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return entries;
}

int DOSVERSN() { return host().config().dos_version; }

std::string drive_root(int drive) {
  if (drive < 0 || drive >= 26) return {};
  return host().drives[drive].root;
}

std::string drive_mapping_text() {
  std::string text;
  auto& h = host();
  for (int d = 0; d < 26; ++d) {
    if (h.drives[d].root.empty()) continue;
    if (!text.empty()) text += ';';
    text += static_cast<char>('A' + d);
    text += '=';
    text += h.drives[d].root;
  }
  return text;
}

std::string program_path() {
  const std::string& configured = host().config().program_path;
  if (!configured.empty()) return configured;
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

std::optional<std::string> host_to_dos_path(const std::string& host_path) {
  std::string path = canonical_or_empty(host_path);
  if (path.empty()) return std::nullopt;
  auto found = locate_in_drives(host().drives, path);
  if (!found) return std::nullopt;
  std::string dos(1, static_cast<char>('A' + found->first));
  dos += ":";
  if (found->second.empty()) return dos + "\\";
  const std::vector<std::string> comps = dos_components(drive_root(found->first), found->second);
  if (comps.empty()) return std::nullopt;
  for (auto& c : comps) dos += "\\" + c;
  return dos;
}

HostEntryPlace locate_host_entry(const std::string& host_path) {
  HostEntryPlace place;
  if (host_path.empty()) return place;
  const fs::path given = host_path[0] == '/' ? fs::path(host_path) : fs::path(host().config().start_dir) / host_path;
  std::error_code ec;
  const std::string real = fs::canonical(given, ec).string();
  if (ec) return place;
  place.exists = true;
  const auto found = locate_in_drives(host().drives, real);
  if (!found) return place;
  place.drive = found->first;
  const std::string root = drive_root(place.drive);
  std::string dos = std::string(1, static_cast<char>('A' + place.drive)) + ":";
  std::string dir = root;
  for (const std::string& name : found->second) {
    const std::string shown = visible_dos_name(root, dir, name);
    if (shown.empty()) {
      place.unseen = dir + "/" + name;
      place.why = "no DOS name reaches it";
      std::vector<UnseenEntry> unseen;
      if (unseen_entries(dos.size() == 2 ? dos + "\\" : dos, unseen) == doserr::kOk) {
        for (const UnseenEntry& e : unseen) {
          if (e.host_name == name) place.why = e.why;
        }
      }
      return place;
    }
    dos += "\\" + shown;
    dir += "/" + name;
  }
  place.dos = found->second.empty() ? dos + "\\" : dos;
  return place;
}

std::string dos_getenv(const std::string& raw_name) {
  std::string name = ascii_upper(raw_name);
  auto& h = host();
  if (name == "PATH" || name == "LIB" || name == "LINK") {
    if (auto own = h.host_env("TALMOREX_" + name)) return *own;
  }
  auto value = h.host_env(name);
  if (!value) return {};
  if (name != "PATH") return *value;
  // The host's search path, with the entries that lie in mapped drives
  // written as DOS paths; the others are left out.
  std::string dos;
  for (std::string entry : split_list(*value, ':')) {
    if (entry[0] != '/') entry = h.config().start_dir + "/" + entry;
    if (auto d = host_to_dos_path(entry)) {
      if (!dos.empty()) dos += ';';
      dos += *d;
    }
  }
  return dos;
}

}  // namespace tx
