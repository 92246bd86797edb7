// LIBFIND: where the linker finds what it reads on the drives: a default
// library in the current directory or on the LIB path, and any DOS file
// opened in place for reading.
#include "linkres/linkres.h"
#include "platform/platform.h"

namespace tx {
namespace {

// A directory and a name in it, with one backslash between.
std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  const char last = dir.back();
  return dir + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
}

bool has_directory(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

}  // namespace

std::vector<std::string> library_directories() {
  std::vector<std::string> dirs{current_dos_directory()};
  const std::string lib = dos_getenv("LIB");
  std::size_t start = 0;
  while (start <= lib.size()) {
    std::size_t end = lib.find(';', start);
    if (end == std::string::npos) end = lib.size();
    std::string dir = lib.substr(start, end - start);
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    while (!dir.empty() && dir.front() == ' ') dir.erase(dir.begin());
    if (!dir.empty()) dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

std::string library_file_name(const std::string& name) {
  const auto last = name.find_last_of("\\/:");
  const std::string base = last == std::string::npos ? name : name.substr(last + 1);
  return base.find('.') == std::string::npos ? name + ".LIB" : name;
}

LibraryFinder dos_library_finder(std::vector<std::string> directories) {
  return [directories = std::move(directories)](const std::string& name) -> std::optional<LinkFile> {
    std::vector<std::string> tries;
    if (has_directory(name)) {
      tries.push_back(name);
    } else {
      for (const std::string& dir : directories) tries.push_back(joined(dir, name));
    }
    for (const std::string& candidate : tries) {
      std::string full;
      if (full_dos_path(candidate, full) != doserr::kOk || !FILEEXST(full)) continue;
      LinkFile file;
      if (open_dos_file(full, file) == doserr::kOk) return file;
    }
    return std::nullopt;
  };
}

int open_dos_file(const std::string& dos_name, LinkFile& file) {
  // Closed between reads: a program may name many libraries.
  auto source = std::make_shared<DosFileSource>(dos_name, true);
  const int err = source->open();
  if (err != doserr::kOk) return err;
  source->release();
  file = LinkFile{dos_name, std::move(source)};
  return doserr::kOk;
}

bool read_object_file(const std::string& dos_name, LinkModule& module, std::string& why) {
  LinkFile file;
  if (const int err = open_dos_file(dos_name, file); err != doserr::kOk) {
    why = dos_error_text(err);
    // Said after a colon: in lower case.
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
    return false;
  }
  return read_link_module(*file.bytes, 0, file.bytes->size(), module, &why);
}

}  // namespace tx
