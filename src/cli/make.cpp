// talmorex make: the build step of choice 4 (one object file) or choice 1
// (routines named on the command line, or a saved list), with the defaults
// of TALMOREX.DEF: the same LIBRARY.MAK, QUICKLIB.MQL and ML.BAT, written by
// the same modules, and with --run the batch file run as the screens run it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "make";
// The library name fields of the screens: what was typed into them.
constexpr std::size_t kNameField = 64;

enum class Source { Object, Routines, List };

// A name as the screens' entry field returns it: letters in capitals. A "/"
// between directories, natural in a Unix shell, becomes the "\" that the DOS
// tools need (to them "/" starts an option).
std::string as_typed(const std::string& text) {
  std::string name = ascii_upper(text);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// A library name after its field (the preset as it stood, or what was
// typed): the extension added when it has no "." at all, as the screens do;
// empty stays empty.
std::string with_extension(const std::string& field, const char* extension) {
  std::string name = field.substr(0, kNameField);
  TRIMFIXD(name);
  if (name.empty()) return name;
  return TMADDEXT(name, extension);
}

bool is_none(const std::string& value) { return ascii_lower(value) == "none"; }

// A name option that leaves its library out: "none", or no name at all.
bool leaves_out(const std::string& value) { return is_none(value) || with_extension(value, "").empty(); }

// The name check of the screens. A name whose file exists is kept: the
// build replaces it, as the screens do once the user has said so.
[[nodiscard]] bool name_accepted(const std::string& name) {
  if (name.empty()) return true;
  int status = doserr::kOk;
  const bool forbidden = CHKFNAME(name, status) != 0;
  const std::string refusal = name_refusal(forbidden, status);
  if (!refusal.empty()) {
    message(kCommand, status == doserr::kFileNotFound ? refusal + ": " + name : name + " " + refusal);
    return false;
  }
  if (status == doserr::kOk || status == doserr::kFileExists) return true;
  message(kCommand, name + " cannot be created: " + message_error_text(status));
  return false;
}

// The names of --routines NAME[,NAME...], as the scanner stores names.
TextList routine_names(const std::string& value, int& count) {
  std::vector<std::string> picked = comma_words(value);
  for (std::string& name : picked) name = ascii_lower(name);
  TextList names = make_list(static_cast<int>(picked.size()));
  for (std::size_t i = 0; i < picked.size(); ++i) names[i + 1] = picked[i];
  count = static_cast<int>(picked.size());
  return names;
}

// The names of a saved list that the database has, in the database's order,
// as choice 1 marks them; each one it lacks is said, as the screens show
// "NOT FOUND" and go on.
TextList saved_names(DatabaseReader& db, const SavedList& list, const std::string& file, int& count) {
  TextList names = make_list(db.publics());
  const int stored = retrieve_public_names(names, db.table());
  std::vector<int> flags(names.size(), 0);
  for (const std::string& saved : list.names) {
    if (saved.empty()) continue;
    const int found = match_saved_name(names, stored, saved);
    if (found > 0) {
      flags[static_cast<std::size_t>(found)] = 1;
    } else {
      message(kCommand, saved + " of " + file + " is not in the database");
    }
  }
  count = 0;
  for (int i = 1; i <= stored; ++i) {
    if (flags[static_cast<std::size_t>(i)] != 0) names[static_cast<std::size_t>(++count)] = names[static_cast<std::size_t>(i)];
  }
  return names;
}

std::string defaults_hint() { return "enter them with talmorex, choice 3 (UPDATE DEFAULTS)"; }

// ---- What was asked for ------------------------------------------------------------

// The request of the words: one source, the library names as given.
struct Request {
  Source source = Source::Object;
  std::string object;           // FILE.OBJ as given
  std::string list;             // --list as given
  TextList routines;            // --routines, as the scanner stores names
  int routine_count = 0;
  bool lib_given = false;       // --lib, and its value
  std::string lib;
  bool qlb_given = false;       // --qlb, and its value
  std::string qlb;
  bool run = false;
  bool with = false;            // --with, and its libraries as given
  std::vector<std::string> with_libraries;
};

// The sources given, as a message names them: "A.OBJ and --list".
std::string given_sources(const Arguments& a) {
  std::vector<std::string> given = a.operands;
  for (const char* option : {"--routines", "--list"}) {
    if (a.has(option)) given.emplace_back(option);
  }
  std::string text;
  for (std::size_t i = 0; i < given.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == given.size() ? " and " : ", ") + given[i];
  }
  return text;
}

// False for wrong usage, which is said.
[[nodiscard]] bool parse_request(const Arguments& a, Request& r) {
  const int sources = static_cast<int>(a.operands.size()) + (a.has("--routines") ? 1 : 0) + (a.has("--list") ? 1 : 0);
  if (sources != 1) {
    // Said; the caller's status is kWrongUsage.
    (void)wrong_usage(kCommand, sources == 0 ? "for what? give FILE.OBJ, --routines or --list"
                                             : "one of FILE.OBJ, --routines and --list, not " + given_sources(a));
    return false;
  }
  r.source = !a.operands.empty() ? Source::Object : a.has("--routines") ? Source::Routines : Source::List;
  if (r.source == Source::Object) r.object = a.operands[0];
  if (r.source == Source::List) r.list = a.value("--list");
  if (r.source == Source::Routines) {
    r.routines = routine_names(a.value("--routines"), r.routine_count);
    if (r.routine_count == 0) {
      (void)wrong_usage(kCommand, "--routines names no routine");
      return false;
    }
  }
  r.lib_given = a.has("--lib");
  r.lib = a.value("--lib");
  r.qlb_given = a.has("--qlb");
  r.qlb = a.value("--qlb");
  r.run = a.has("--run");
  r.with = a.has("--with");
  if (r.with && r.source != Source::Object) {
    (void)wrong_usage(kCommand, "--with goes with FILE.OBJ, not with " + given_sources(a));
    return false;
  }
  r.with_libraries = comma_words(a.value("--with"));
  // Nothing to build is no request. Choice 1 has no LIB name unless one is
  // given, and its Quick library follows the LIB name; a saved list's own
  // names are known once it is read.
  const bool no_lib = r.lib_given ? leaves_out(r.lib) : r.source == Source::Routines;
  const bool no_qlb = r.qlb_given ? leaves_out(r.qlb) : r.source == Source::Routines && no_lib;
  if (r.lib_given && r.qlb_given && no_lib && no_qlb) {
    (void)wrong_usage(kCommand, "nothing to build: --lib " + r.lib + " and --qlb " + r.qlb + " leave out both libraries");
    return false;
  }
  if (no_lib && no_qlb) {
    (void)wrong_usage(kCommand, "nothing to build: --routines builds a library only when --lib NAME or --qlb NAME "
                                "names one");
    return false;
  }
  return true;
}

// ---- The work ------------------------------------------------------------------------

// The defaults of TALMOREX.DEF; false when there are none (said).
[[nodiscard]] bool load_defaults(DefaultsRecord& defaults) {
  if (!FILEEXST(kDefaultsFileName)) {
    message(kCommand, std::string("there are no defaults (") + kDefaultsFileName + ") in " + current_dos_directory() +
                          ": " + defaults_hint());
    return false;
  }
  if (const int err = read_defaults_file(defaults); err != doserr::kOk) {
    message(kCommand, std::string(kDefaultsFileName) + ": " + message_error_text(err));
    return false;
  }
  return true;
}

// What the screens preset the library names from: the object file's stem,
// or the saved list's names (with the list itself).
struct Presets {
  std::string object;  // the object file's full DOS name
  std::string lib;
  std::string qlb_held;
  SavedList list;
  std::string list_file;
};

// False when the object file or the saved list cannot be read (said).
[[nodiscard]] bool find_presets(const Request& r, Presets& p) {
  if (r.source == Source::Object) {
    if (!existing_file(kCommand, r.object, p.object)) return false;
    // The file selector gives the file's name in lower case, and choice 4
    // offers its stem.
    const auto slash = p.object.rfind('\\') + 1;
    p.lib = p.object.substr(0, slash) + ascii_lower(p.object.substr(slash));
    p.lib = p.lib.substr(0, p.lib.find('.'));
  } else if (r.source == Source::List) {
    // Named in messages as given, read under its DOS name.
    p.list_file = r.list;
    p.list_file = TMADDEXT(p.list_file, ".TLX");
    std::string full;
    if (!drive_entry(kCommand, p.list_file, Entry::File, full)) return false;
    if (const int err = read_saved_list(full, p.list); err != doserr::kOk) {
      message(kCommand, p.list_file + ": " + message_error_text(err));
      return false;
    }
    p.lib = p.list.lib_name;
    p.qlb_held = p.list.qlb_name;
  }
  return true;
}

// The two library names as the screens would take them: kError when one is
// refused, kWrongUsage when neither is wanted (said).
[[nodiscard]] int library_names(const Request& r, const Presets& p, std::string& lib_name, std::string& qlb_name) {
  lib_name = r.lib_given ? (is_none(r.lib) ? "" : with_extension(as_typed(r.lib), ".LIB")) : with_extension(p.lib, ".LIB");
  // Choice 4 offers the object file's stem again; choice 1 the LIB name.
  const std::string qlb_preset = r.source == Source::Object ? p.lib : lib_name;
  qlb_name = r.qlb_given ? (is_none(r.qlb) ? "" : with_extension(as_typed(r.qlb), ".QLB"))
                         : with_extension(quicklib_preset(p.qlb_held, lib_name, qlb_preset), ".QLB");
  // The words asked for a library, but a saved list may name none.
  if (lib_name.empty() && qlb_name.empty()) {
    std::string why = p.list_file + " names no library";
    if (r.lib_given) why = "--lib " + r.lib + " leaves out the LIB library and " + p.list_file + " names no Quick library";
    if (r.qlb_given) why = p.list_file + " names no LIB library and --qlb " + r.qlb + " leaves out the Quick library";
    return wrong_usage(kCommand, "nothing to build: " + why);
  }
  if (!name_accepted(lib_name) || !name_accepted(qlb_name)) return kError;
  return kSuccess;
}

// The names to resolve, as choice 4 or choice 1 has them; false when there
// are none to be had (said).
[[nodiscard]] bool names_to_resolve(const Request& r, const Presets& p, DatabaseReader& db, TextList& names, int& count) {
  if (r.source == Source::Routines) {
    names = r.routines;
    count = r.routine_count;
  } else if (r.source == Source::Object) {
    // At most P EXTERNAL names, as choice 4 collects them.
    names = make_list(db.publics());
    if (!object_externals(kCommand, p.object, names, count, ": a library can not be created for it")) return false;
    if (count <= 0) {
      message(kCommand, "This object module makes no external calls. It is not possible or necessary to "
                        "create a library.");
      return false;
    }
  } else {
    names = saved_names(db, p.list, p.list_file, count);
    if (count == 0) {
      message(kCommand, "no routine of " + p.list_file + " is in the database");
      return false;
    }
  }
  return true;
}

// The names the database lacks that the libraries supply, as the linker
// finds them for the object file and the modules of its library; false when
// a file cannot be read (said).
[[nodiscard]] bool left_to_linker(DatabaseReader& db, const Presets& p, const TextList& names, int count,
                                  const std::vector<std::string>& libraries, std::vector<std::string>& supplied) {
  const NeededModules needed = needed_modules(db, names, count);
  LinkResult linked;
  if (!resolve_program(kCommand, &db, p.object, &needed, libraries, linked)) return false;
  for (const std::string& name : needed.unresolved) {
    if (supplier(linked, name) != nullptr) supplied.push_back(name);
  }
  tell_missing_libraries(kCommand, linked);
  return true;
}

// The modules of the names, as the resolution of both choices flags them;
// false when a name or a module's object file is missing (said). With
// --with, a name the database lacks is no fault when a library supplies it:
// the linker finds it there.
[[nodiscard]] bool resolve(const Request& r, const Presets& p, DatabaseReader& db, const TextList& names, int count,
                           std::vector<int>& flags) {
  std::vector<std::string> libraries, supplied;
  if (r.with && (!library_arguments(kCommand, r.with_libraries, libraries) ||
                 !left_to_linker(db, p, names, count, libraries, supplied))) {
    return false;
  }
  flags.assign(static_cast<std::size_t>(db.modules()) + 1, 0);
  std::vector<int> unknown;
  for (const int entry : resolve_names(names, count, flags, db.modules(), db.table())) {
    const std::string& name = names[static_cast<std::size_t>(entry)];
    if (std::find(supplied.begin(), supplied.end(), name) != supplied.end()) continue;
    unknown.push_back(entry);
    message(kCommand, name + " is not in the database" + std::string(r.with ? " nor in the libraries" : "") +
                          ": build it again with: talmorex build");
  }
  if (!unknown.empty()) return false;
  if (!supplied.empty()) {
    message(kCommand, counted(static_cast<long long>(supplied.size()), "name is", "names are") +
                          " left to the linker's libraries (talmorex needs --with lists them)");
  }
  // The build step checks the module paths before it writes anything.
  if (const std::vector<std::string> problem = module_path_problem(flags, db.modules()); !problem.empty()) {
    message(kCommand, problem[0] + " " + problem[1] + " with: talmorex build");
    return false;
  }
  return true;
}

// The batch file and the response files, all three whole or none of them:
// they are written beside whatever files of those names are there, and take
// their places only when the step does not stop (a file that does not fit,
// a tool or a link library that is missing); the names of those written on
// stdout; with run, the batch file run.
[[nodiscard]] int write_files(const std::string& lib_name, const std::string& qlb_name, const std::vector<int>& flags,
                int modules, const DefaultsRecord& defaults, bool run) {
  const std::string prefix = work_prefix(defaults);
  Replacement step;
  for (const auto& [wanted, file] : {std::pair{true, kBatchFile}, std::pair{!lib_name.empty(), kLibraryResponse},
                                     std::pair{!qlb_name.empty(), kQuickResponse}}) {
    if (!wanted) continue;
    if (const int err = step.add(prefix + file); err != doserr::kOk) {
      message(kCommand, prefix + file + " cannot be created: " + write_error_reason(prefix + file, err));
      return kError;
    }
  }
  const BuildFiles files = write_build_files(lib_name, qlb_name, flags, modules, defaults);
  if (files.error != doserr::kOk) {
    message(kCommand, files.failed + (files.not_created ? " cannot be created: " : " could not be written: ") +
                          write_error_reason(files.failed, files.error));
    return kError;  // the step's new files go with it
  }
  const std::string& missing = !files.missing_tool.empty() ? files.missing_tool : files.missing_library;
  if (!missing.empty()) {
    message(kCommand, missing + " Not found.  You need to update your defaults: " + defaults_hint());
    return kError;
  }
  if (const int err = step.commit(); err != doserr::kOk) {
    message(kCommand, step.failed_name() + " could not be written: " + write_error_reason(step.failed_name(), err));
    return kError;
  }
  for (const std::string& file : files.written) result_line(file);
  if (!run) return kSuccess;

  std::fflush(stdout);  // before the programs of the batch file write
  if (run_build_batch(defaults) != 0) {
    message(kCommand, "a program of " + prefix + kBatchFile + " could not be run");
    return kError;
  }
  return kSuccess;
}

[[nodiscard]] int make(const Request& r) {
  DefaultsRecord defaults;
  if (!load_defaults(defaults)) return kError;
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;
  Presets presets;
  std::string lib_name;
  std::string qlb_name;
  if (!find_presets(r, presets)) return kError;
  if (const int status = library_names(r, presets, lib_name, qlb_name); status != kSuccess) return status;
  TextList names;
  int count = 0;
  std::vector<int> flags;
  if (!names_to_resolve(r, presets, db, names, count) || !resolve(r, presets, db, names, count, flags)) return kError;
  return write_files(lib_name, qlb_name, flags, db.modules(), defaults, r.run);
}

}  // namespace

int make_command(const Arguments& a) {
  Request request;
  if (!parse_request(a, request)) return kWrongUsage;
  return make(request);
}

}  // namespace tx::cli
