// TMMKLIST: the response files of the librarian (LIBRARY.MAK) and the linker
// (QUICKLIB.MQL), one "+" item per flagged module, in module order.
#include <algorithm>
#include <string>

#include "libbuild/libbuild.h"
#include "libbuild/stepstop.h"
#include "ui/ui.h"

namespace tx {
namespace {

// The stems of the flagged modules 1..N, in order.
std::vector<std::string> flagged_stems(const std::vector<int>& module_flags, int module_count) {
  std::vector<std::string> stems;
  const int n = std::min(module_count, static_cast<int>(module_flags.size()) - 1);
  // A module file that is not there reads as records of zero bytes.
  DatabaseReader db;
  db.open_modules(module_count);
  ModuleRecord rec;
  for (int r = 1; r <= n; ++r) {
    if (module_flags[static_cast<std::size_t>(r)] != 1) continue;
    db.module(r, rec);
    stems.push_back(module_stem(rec.path));
  }
  return stems;
}

// Writes the lines and closes the file: the DOS error of the first write or
// of the close that failed, the file then removed; 0 when it is whole.
[[nodiscard]] int write_whole(int number, const std::string& name, const std::vector<std::string>& lines) {
  int err = doserr::kOk;
  for (const auto& line : lines) {
    if (err == doserr::kOk) err = write_line(number, line);
  }
  const int closed = close_output(number);
  if (err == doserr::kOk) err = closed;
  if (err != doserr::kOk) (void)DOSKILL(name);  // the write error is what is told
  return err;
}

[[noreturn]] void ask_for_rebuild(const std::string& first_line, const std::string& second_line) {
  alert_message({first_line, second_line, "", "Press any key to return to the MAIN MENU"});
  CLS();
  restart_program();
}

}  // namespace

void check_module_paths(const std::vector<int>& module_flags, int module_count) {
  const std::vector<std::string> problem = module_path_problem(module_flags, module_count);
  if (!problem.empty()) ask_for_rebuild(problem[0], problem[1]);
}

std::vector<std::string> module_path_problem(const std::vector<int>& module_flags, int module_count) {
  DatabaseReader db;
  db.open_modules(module_count);
  if (!db.has_module_file()) return {};
  const int n = std::min(module_count, static_cast<int>(module_flags.size()) - 1);
  ModuleRecord rec;
  for (int r = 1; r <= n; ++r) {
    if (module_flags[static_cast<std::size_t>(r)] != 1) continue;
    db.module(r, rec);
    std::string path = rec.path;
    TRIMFIXD(path);
    // A control character would end or bend a line of the librarian's input.
    if (std::any_of(path.begin(), path.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          return u < 32 || u == 127;
        })) {
      return {"The path of record " + std::to_string(r) + " of " + kModuleFile + " holds a control character:",
              "rebuild the cross reference database"};
    }
    // A path that fills its field may have been cut when it was stored; its
    // file is not looked for.
    if (!path.empty() && path.size() < static_cast<std::size_t>(odbrec::kPathLength) && !FILEEXST(path)) {
      return {path, "no longer exists; rebuild the cross reference database"};
    }
  }
  return {};
}

std::string work_prefix(const DefaultsRecord& record) {
  // A drive field that was never written holds zero bytes, which no file
  // name may carry: it counts as no drive.
  return record.trimmed(deffield::kWorkDrive) + record.trimmed(deffield::kWorkDirectory);
}

std::string module_stem(std::string path) {
  const auto slash = path.rfind('\\');
  const auto dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot != std::string::npos) path.erase(dot);
  return TRIMFIXD(path);
}

std::vector<std::string> library_response_lines(const std::string& lib_name,
                                                const std::string& library_flags,
                                                const std::vector<std::string>& stems) {
  std::vector<std::string> lines = {lib_name, "Y " + library_flags};
  std::string acc;
  for (const auto& stem : stems) {
    acc += "+" + stem;
    if (acc.size() > static_cast<std::size_t>(kResponseLineLimit)) {
      lines.push_back(acc + " &");
      acc.clear();
    }
  }
  lines.push_back(acc + " ;");
  return lines;
}

std::string quicklib_options(const std::string& linker_flags, bool create_map, int module_count) {
  const int segments = (module_count / 16) * 16 + 80;
  return "/Q " + linker_flags + (create_map ? " /M" : "") + "/SEG:" + std::to_string(segments) + " ";
}

std::vector<std::string> quicklib_response_lines(const std::string& qlb_name,
                                                 const std::string& linker_flags,
                                                 const std::string& link_libraries, bool create_map,
                                                 int module_count,
                                                 const std::vector<std::string>& stems) {
  std::string tail = "," + qlb_name + "," + link_libraries + ";";
  std::vector<std::string> lines;
  std::string acc = quicklib_options(linker_flags, create_map, module_count);
  for (std::size_t i = 0; i < stems.size(); ++i) {
    acc += "+" + stems[i];
    if (acc.size() <= static_cast<std::size_t>(kResponseLineLimit)) continue;
    // The last module keeps the tail on its own line.
    if (i + 1 == stems.size()) {
      acc += tail;
      tail.clear();
    } else {
      lines.push_back(acc + "+");
      acc.clear();
    }
  }
  lines.push_back(acc + tail);
  return lines;
}

std::vector<std::string> link_library_names(const std::string& link_libraries) {
  std::vector<std::string> names;
  if (link_libraries.empty()) return names;
  auto comma = link_libraries.find(',');
  if (comma == std::string::npos) return {link_libraries};
  while (comma != std::string::npos) {
    const auto next = link_libraries.find(',', comma + 1);
    names.push_back(link_libraries.substr(comma + 1, next == std::string::npos ? std::string::npos
                                                                                 : next - comma - 1));
    comma = next;
  }
  return names;
}

int write_response_file(ResponseFile kind, const std::string& library_name,
                        const std::vector<int>& module_flags, int module_count,
                        const DefaultsRecord& defaults, std::string& missing_library) {
  missing_library.clear();
  const std::vector<std::string> stems = flagged_stems(module_flags, module_count);
  const std::string prefix = work_prefix(defaults);
  const int number = FREEFILE();
  FileGuard guard(number);
  if (kind == ResponseFile::Library) {
    const std::string name = prefix + kLibraryResponse;
    if (const int err = open_output(number, name); err != doserr::kOk) return err;
    return write_whole(number, name,
                       library_response_lines(library_name, defaults.trimmed(deffield::kLibraryFlags), stems));
  }
  const std::string name = prefix + kQuickResponse;
  const std::string libraries = defaults.trimmed(deffield::kLinkLibraries);
  if (const int err = open_output(number, name); err != doserr::kOk) return err;
  for (const auto& library : link_library_names(libraries)) {
    if (FILEEXST(library)) continue;
    // The response file stays behind empty.
    close_file(number);
    missing_library = library;
    return doserr::kOk;
  }
  return write_whole(number, name,
                     quicklib_response_lines(library_name, defaults.trimmed(deffield::kLinkerFlags), libraries,
                                             defaults.trimmed(deffield::kCreateMap) == "Y", module_count,
                                             stems));
}

void refuse_missing_library(const std::string& library) {
  alert_message({library, "Not found.  You need to update your defaults!", "",
                 "Press any key to return to the MAIN MENU"});
  CLS();
  restart_program();
}

int TMMKLIST(ResponseFile kind, const std::string& library_name,
             const std::vector<int>& module_flags, int module_count,
             const DefaultsRecord& defaults) {
  std::string missing;
  const int err = write_response_file(kind, library_name, module_flags, module_count, defaults, missing);
  if (!missing.empty()) refuse_missing_library(missing);
  return err;
}

}  // namespace tx
