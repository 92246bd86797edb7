// talmorex make: the build step of choice 4 (one object file) or choice 1
// (routines named on the command line, or a saved list), with the defaults
// of TALMOREX.DEF: the same LIBRARY.MAK, QUICKLIB.MQL and ML.BAT, written by
// the same modules, and with --run the batch file run as the screens run it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "ui/ui.h"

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

// The name check of the screens. A name whose file exists is kept: the
// build replaces it, as the screens do once the user has said so.
bool name_accepted(const std::string& name) {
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
  std::vector<std::string> picked;
  std::size_t start = 0;
  while (start <= value.size()) {
    auto comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    std::string name = value.substr(start, comma - start);
    TRIMFIXD(name);
    if (!name.empty()) picked.push_back(ascii_lower(name));
    start = comma + 1;
  }
  TextList names = make_list(static_cast<int>(picked.size()));
  for (std::size_t i = 0; i < picked.size(); ++i) names[i + 1] = picked[i];
  count = static_cast<int>(picked.size());
  return names;
}

// The names of a saved list that the database has, in the database's order,
// as choice 1 marks them; each one it lacks is said, as the screens show
// "NOT FOUND" and go on.
TextList saved_names(Database& db, const SavedList& list, const std::string& file, int& count) {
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

}  // namespace

int make_command(const std::vector<std::string>& args) {
  Arguments a;
  if (!parse_arguments(kCommand, args,
                       {{"--routines", true}, {"--list", true}, {"--lib", true}, {"--qlb", true}, {"--run", false}},
                       a)) {
    return kWrongUsage;
  }
  const int sources = static_cast<int>(a.operands.size()) + (a.has("--routines") ? 1 : 0) + (a.has("--list") ? 1 : 0);
  if (sources != 1) {
    return wrong_usage(kCommand, sources == 0 ? "for what? give FILE.OBJ, --routines or --list"
                                              : "one of FILE.OBJ, --routines and --list");
  }
  const Source source = !a.operands.empty() ? Source::Object : a.has("--routines") ? Source::Routines : Source::List;
  int count = 0;
  TextList names;
  if (source == Source::Routines) {
    names = routine_names(a.values["--routines"], count);
    if (count == 0) return wrong_usage(kCommand, "--routines names no routine");
  }

  if (!FILEEXST(kDefaultsFileName)) {
    message(kCommand, std::string("there are no defaults (") + kDefaultsFileName + ") in " + current_dos_directory() +
                          ": " + defaults_hint());
    return kError;
  }
  DefaultsRecord defaults;
  if (const int err = read_defaults_file(defaults); err != doserr::kOk) {
    message(kCommand, std::string(kDefaultsFileName) + ": " + message_error_text(err));
    return kError;
  }
  Database db;
  if (!db.open(kCommand)) return kError;

  // What the screens preset: the object file's stem, or the saved list's names.
  std::string object;
  std::string lib_preset;
  std::string qlb_held;
  SavedList list;
  std::string list_file;
  if (source == Source::Object) {
    if (!existing_file(kCommand, a.operands[0], object)) return kError;
    // The file selector gives the file's name in lower case, and choice 4
    // offers its stem.
    const auto slash = object.rfind('\\') + 1;
    lib_preset = object.substr(0, slash) + ascii_lower(object.substr(slash));
    lib_preset = lib_preset.substr(0, lib_preset.find('.'));
  } else if (source == Source::List) {
    list_file = a.values["--list"];
    list_file = TMADDEXT(list_file, ".TLX");
    if (!FILEEXST(list_file)) {
      message(kCommand, list_file + ": " + message_error_text(doserr::kFileNotFound));
      return kError;
    }
    if (const int err = read_saved_list(list_file, list); err != doserr::kOk) {
      message(kCommand, list_file + ": " + message_error_text(err));
      return kError;
    }
    lib_preset = list.lib_name;
    qlb_held = list.qlb_name;
  }

  const std::string lib_name =
      a.has("--lib") ? (is_none(a.values["--lib"]) ? "" : with_extension(as_typed(a.values["--lib"]), ".LIB"))
                     : with_extension(lib_preset, ".LIB");
  // Choice 4 offers the object file's stem again; choice 1 the LIB name.
  const std::string qlb_preset = source == Source::Object ? lib_preset : lib_name;
  const std::string qlb_name =
      a.has("--qlb") ? (is_none(a.values["--qlb"]) ? "" : with_extension(as_typed(a.values["--qlb"]), ".QLB"))
                     : with_extension(quicklib_preset(qlb_held, lib_name, qlb_preset), ".QLB");
  if (!name_accepted(lib_name) || !name_accepted(qlb_name)) return kError;
  // Choice 4 builds even without a library; choice 1 does not.
  if (source != Source::Object && lib_name.empty() && qlb_name.empty()) {
    message(kCommand, "You did not request any work to be done: give --lib NAME or --qlb NAME");
    return kError;
  }

  if (source == Source::Object) {
    // At most P EXTERNAL names, as choice 4 collects them.
    names = make_list(db.publics());
    if (!object_externals(kCommand, object, names, count, ": a library can not be created for it")) return kError;
    if (count <= 0) {
      message(kCommand, "This object module makes no external calls. It is not possible or necessary to "
                        "create a library.");
      return kError;
    }
  } else if (source == Source::List) {
    names = saved_names(db, list, list_file, count);
    if (count == 0) {
      message(kCommand, "no routine of " + list_file + " is in the database");
      return kError;
    }
  }

  std::vector<int> flags(static_cast<std::size_t>(db.modules()) + 1, 0);
  const std::vector<int> unknown = resolve_names(names, count, flags, db.modules(), db.table());
  for (const int entry : unknown) {
    message(kCommand, names[static_cast<std::size_t>(entry)] +
                          " is not in the database: build it again with: talmorex build");
  }
  if (!unknown.empty()) return kError;

  // The build step: the module paths checked, the batch file, then the
  // response files.
  if (const std::vector<std::string> problem = module_path_problem(flags, db.modules()); !problem.empty()) {
    message(kCommand, problem[0] + " " + problem[1] + " with: talmorex build");
    return kError;
  }
  const BuildFiles files = write_build_files(lib_name, qlb_name, flags, db.modules(), defaults);
  if (files.error != doserr::kOk) {
    // What was written before it goes too: nothing is left to be run.
    for (const std::string& file : files.written) (void)DOSKILL(file);  // the write error is what is told
    message(kCommand, files.failed + (files.not_created ? " cannot be created: " : " could not be written: ") +
                          write_error_reason(files.failed, files.error));
    return kError;
  }
  const std::string& missing = !files.missing_tool.empty() ? files.missing_tool : files.missing_library;
  if (!missing.empty()) {
    message(kCommand, missing + " Not found.  You need to update your defaults: " + defaults_hint());
    return kError;
  }
  const std::string prefix = work_prefix(defaults);
  const std::vector<std::string>& written = files.written;
  for (const std::string& file : written) result_line(file);
  if (!a.has("--run")) return kSuccess;

  std::fflush(stdout);  // before the programs of the batch file write
  if (run_build_batch(defaults) != 0) {
    message(kCommand, "a program of " + prefix + kBatchFile + " could not be run");
    return kError;
  }
  return kSuccess;
}

}  // namespace tx::cli
