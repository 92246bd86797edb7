// talmorex link FILE.OBJ [LIBRARY...] [--json | --dot]: will it link? The
// object file and the modules the database would put in its library (the
// set of choice 4, as needs finds it), then the libraries named here and the
// default libraries the modules ask for, resolved as the DOS linker does:
// every module taken and why, every name left undefined and who needs it,
// every name defined twice, every default library not found.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "link";

std::vector<std::string> places(const LinkResult& r, const std::vector<int>& modules) {
  std::vector<std::string> out;
  for (const int m : modules) out.push_back(r.place(m));
  return out;
}

// The names of an object file for the database, as the scanner stores them:
// its EXTERNALs that it does not define itself, A to Z in lower case, each
// once, in the file's order.
TextList database_names(const LinkModule& module, int& count) {
  std::vector<std::string> own;
  for (const std::string& p : module.publics) own.push_back(ascii_lower(p));
  std::vector<std::string> names;
  for (const std::string& e : module.externals) {
    const std::string name = ascii_lower(e);
    if (std::find(own.begin(), own.end(), name) == own.end() &&
        std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  TextList list = make_list(static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) list[i + 1] = names[i];
  count = static_cast<int>(names.size());
  return list;
}

// The same file, however the two names spell it.
bool same_file(const std::string& a, const std::string& b) {
  std::string fa, fb;
  return full_dos_path(a, fa) == doserr::kOk && full_dos_path(b, fb) == doserr::kOk && ascii_upper(fa) == ascii_upper(fb);
}

// A file of the resolution opened; false when it cannot be (said, the tail
// after the reason).
[[nodiscard]] bool open_file(std::string_view command, const std::string& name, LinkFile& file,
                             std::string_view tail = {}) {
  const int err = open_dos_file(name, file);
  if (err == doserr::kOk) return true;
  message(command, name + ": " + message_error_text(err) + std::string(tail));
  return false;
}

bool open_libraries(std::string_view command, const std::vector<std::string>& names, std::vector<LinkFile>& files) {
  for (const std::string& name : names) {
    LinkFile file;
    if (!open_file(command, name, file)) return false;
    files.push_back(std::move(file));
  }
  return true;
}

[[nodiscard]] bool resolve(std::string_view command, LinkRequest& request, LinkResult& result) {
  request.find_library = dos_library_finder(library_directories());
  LinkError error;
  if (resolve_link(request, result, error)) return true;
  message(command, error.file + ": " + error.why);
  return false;
}

void write_json(const std::string& object, const LinkResult& r) {
  JsonWriter out([](std::string_view text) { result_text(text); });
  out.begin_object().key("object").string(object).key("modules").begin_array();
  for (std::size_t i = 0; i < r.modules.size(); ++i) {
    const LinkedModule& m = r.modules[i];
    out.begin_object().key("module").string(m.name).key("theadr").string(m.theadr);
    out.key("file");
    if (m.library < 0) out.string(m.file);
    else out.null();
    out.key("library");
    if (m.library >= 0) out.string(m.file);
    else out.null();
    out.key("translator");
    if (m.translator) out.string(*m.translator);
    else out.null();
    out.key("because");
    if (m.by >= 0 || !m.because.empty()) {
      out.begin_object().key("name").string(m.because).key("by");
      if (m.by >= 0) out.string(r.place(m.by));
      else out.null();
      out.end_object();
    } else {
      out.null();
    }
    out.end_object();
  }
  out.end_array().key("undefined").begin_array();
  for (const LinkName& u : r.undefined) {
    out.begin_object().key("name").string(u.name).key("needed_by").strings(places(r, u.modules)).end_object();
  }
  out.end_array().key("duplicates").begin_array();
  for (const LinkName& d : r.duplicates) {
    out.begin_object().key("name").string(d.name).key("defined_in").strings(places(r, d.modules)).end_object();
  }
  out.end_array().key("missing_libraries").begin_array();
  for (const LinkLibrary* l : r.missing_libraries()) out.string(l->name);
  out.end_array().key("libraries").begin_array();
  for (const LinkLibrary& l : r.libraries) {
    out.begin_object().key("library").string(l.name).key("file");
    if (!l.file.empty()) out.string(l.file);
    else out.null();
    out.key("named_by");
    if (l.named_by >= 0) out.string(r.place(l.named_by));
    else out.null();
    out.end_object();
  }
  out.end_array().end_object();
  out.flush();
  result_line("");
}

void write_text(const LinkResult& r) {
  for (std::size_t i = 0; i < r.modules.size(); ++i) {
    const LinkedModule& m = r.modules[i];
    std::string line = r.place(static_cast<int>(i));
    if (!m.because.empty()) line += "  " + m.because + (m.by >= 0 ? " needed by " + r.place(m.by) : "");
    result_line(line);
  }
  for (const LinkName& u : r.undefined) {
    result_line("undefined " + u.name + ": needed by " + joined_words(places(r, u.modules), ", "));
  }
  for (const LinkName& d : r.duplicates) {
    result_line("duplicate " + d.name + ": defined in " + joined_words(places(r, d.modules), ", "));
  }
  for (const LinkLibrary* l : r.missing_libraries()) {
    result_line("missing library " + l->name + ": asked for by " + r.place(l->named_by));
  }
}

}  // namespace

bool library_arguments(std::string_view command, const std::vector<std::string>& words,
                       std::vector<std::string>& libraries) {
  for (const std::string& word : words) {
    std::string full;
    if (!existing_file(command, library_file_name(word), full)) return false;
    const bool again = std::any_of(libraries.begin(), libraries.end(),
                                   [&](const std::string& l) { return ascii_upper(l) == ascii_upper(full); });
    if (!again) libraries.push_back(full);
  }
  return true;
}

bool resolve_program(std::string_view command, DatabaseReader* db, const std::string& object,
                     const NeededModules* needed, const std::vector<std::string>& libraries, LinkResult& result) {
  LinkRequest request;
  LinkFile file;
  if (!open_file(command, object, file)) return false;
  request.objects.push_back(LinkObject{file, "", -1});
  if (db != nullptr && needed != nullptr) {
    // The database's modules as objects after it, in database order; a
    // module of the object file itself is the object file.
    std::vector<int> object_of(needed->flags.size(), -1);
    object_of[0] = 0;
    std::vector<int> order;
    for (int r = 1; r <= db->modules(); ++r) {
      if (needed->flags[static_cast<std::size_t>(r)] != 1) continue;
      if (same_file(db->path(r), object)) {
        object_of[static_cast<std::size_t>(r)] = 0;
        continue;
      }
      object_of[static_cast<std::size_t>(r)] = static_cast<int>(order.size()) + 1;
      order.push_back(r);
    }
    for (const int r : order) {
      const auto at = static_cast<std::size_t>(r);
      const std::string path = db->path(r);
      if (!open_file(command, path, file, "; build the database again with: talmorex build")) return false;
      const bool reached = !needed->why[at].empty();
      request.objects.push_back(LinkObject{file, reached ? needed->why[at].back() : "",
                                           reached ? object_of[static_cast<std::size_t>(needed->from[at])] : -1});
    }
  }
  if (!open_libraries(command, libraries, request.libraries)) return false;
  return resolve(command, request, result);
}

bool resolve_objects(std::string_view command, const std::vector<std::string>& objects,
                     const std::vector<std::string>& libraries, LinkResult& result) {
  LinkRequest request;
  for (const std::string& path : objects) {
    LinkFile file;
    if (!open_file(command, path, file)) return false;
    request.objects.push_back(LinkObject{file, "", -1});
  }
  if (!open_libraries(command, libraries, request.libraries)) return false;
  return resolve(command, request, result);
}

const LinkedModule* supplier(const LinkResult& result, std::string_view name) {
  const int m = result.definer(name);
  if (m < 0 || result.modules[static_cast<std::size_t>(m)].library < 0) return nullptr;
  return &result.modules[static_cast<std::size_t>(m)];
}

void tell_missing_libraries(std::string_view command, const LinkResult& result) {
  for (const LinkLibrary* l : result.missing_libraries()) {
    message(command, "the default library " + l->name + " that " + result.place(l->named_by) +
                         " asks for is neither in the current directory nor on the LIB path");
  }
}

int link_command(const Arguments& a) {
  if (a.operands.empty()) return wrong_usage(kCommand, "which object file?");
  if (a.has("--json") && a.has("--dot")) return wrong_usage(kCommand, "--json or --dot, not both");
  std::string object;
  if (!existing_object_file(kCommand, a.operands[0], object)) return kError;
  std::vector<std::string> libraries;
  if (!library_arguments(kCommand, std::vector<std::string>(a.operands.begin() + 1, a.operands.end()), libraries)) {
    return kError;
  }
  DatabaseReader db;
  bool there = false;
  if (!open_database_if_there(kCommand, db, there)) return kError;
  NeededModules needed;
  if (there) {
    LinkModule module;
    std::string why;
    if (!read_object_file(object, module, why)) {
      message(kCommand, object + ": " + why);
      return kError;
    }
    int count = 0;
    const TextList names = database_names(module, count);
    needed = needed_modules(db, names, count);
    tell_unreached(kCommand, needed);
  } else {
    message(kCommand, "there is no cross-reference database in " + current_dos_directory() + ": " + object +
                          " is linked without modules of it (build one with: talmorex build)");
  }
  LinkResult result;
  if (!resolve_program(kCommand, there ? &db : nullptr, object, there ? &needed : nullptr, libraries, result)) {
    return kError;
  }
  if (a.has("--json")) {
    write_json(object, result);
  } else if (a.has("--dot")) {
    result_text(link_graph(result, "object files").text("talmorex link " + object));
  } else {
    write_text(result);
  }
  return result.undefined.empty() && result.duplicates.empty() ? kSuccess : kProblemsFound;
}

}  // namespace tx::cli
