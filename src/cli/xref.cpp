// talmorex xref [NAME...] [--json]: the cross reference of All mode (every
// PUBLIC in index order) or of Individual mode (each NAME as the index finds
// it), in the lines of the report file or as JSON. Either goes to stdout as
// it is made, never held whole: on the largest database the text runs to
// hundreds of megabytes.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "util/util.h"
#include "xrefview/xrefview.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "xref";

class Xref {
 public:
  Xref(const DatabaseReader& db, bool json)
      : json_(json), lines_(db), out_([](std::string_view text) { result_text(text); }) {
    if (json_) out_.begin_object().key("publics").begin_array();
  }

  // One PUBLIC of the module the cursor gives (a module of the database).
  void show(const NameCursor& c) {
    std::string name = c.key;
    TRIMFIXD(name);
    if (!json_) {
      // Each name in the shape the report of all of them gives it.
      xref_report_lines(name, c.data, lines_, [](const std::string& line) { result_line(line); });
      for (const std::string& line : xref_separator_lines()) result_line(line);
      return;
    }
    out_.begin_object().key("name").string(name).key("module").string(lines_.path(c.data));
    out_.key("flag").string(std::string(1, static_cast<char>(lines_.flag(c.data))));
    out_.key("needs").begin_array();
    for (const int j : lines_.needs(c.data)) out_.string(lines_.path(j));
    out_.end_array().key("translator");
    if (const std::optional<std::string>& t = translator(c.data)) out_.string(*t);
    else out_.null();
    out_.end_object();
  }

  void finish(const std::vector<std::string>& missing) {
    if (!json_) return;
    out_.end_array().key("missing").strings(missing).end_object();
    out_.flush();
    result_line("");
  }

 private:
  // A module's translator, its object file read once.
  const std::optional<std::string>& translator(int m) {
    const auto [it, added] = translators_.try_emplace(m);
    if (added) it->second = object_translator(std::string(lines_.path(m)));
    return it->second;
  }

  bool json_;
  ModuleLines lines_;
  JsonWriter out_;
  std::map<int, std::optional<std::string>> translators_;
};

// The first name of the walk whose module the database does not have
// (said), so that nothing of a result is written before the damage is
// found; true when there is none.
[[nodiscard]] bool every_module_there(DatabaseReader& db, const std::vector<NameCursor>& named, bool all) {
  auto there = [&db](int m) {
    if (db.is_module(m)) return true;
    (void)no_such_module(kCommand, db, m);  // said; the caller's status is kError
    return false;
  };
  NameCursor c;
  if (all && db.first_name(c)) {
    do {
      if (!there(c.data)) return false;
    } while (db.step_name(c, true));
  }
  for (const NameCursor& n : named) {
    if (!there(n.data)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> object_translator(const std::string& path) {
  LinkModule module;
  std::string why;
  if (path.empty() || !read_object_file(path, module, why)) return std::nullopt;
  return module.translator;
}

int xref_command(const Arguments& a) {
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;
  const bool all = a.operands.empty();

  std::vector<NameCursor> named;
  std::vector<std::string> missing;
  for (const std::string& name : a.operands) {
    const NameCursor c = db.find_name(ascii_lower(name));
    if (c.data < 1) {
      missing.push_back(name);
    } else {
      named.push_back(c);
    }
  }
  if (!every_module_there(db, named, all)) return kError;

  Xref xref(db, a.has("--json"));
  // An index without names has no first PUBLIC.
  if (NameCursor c; all && db.first_name(c)) {
    do {
      xref.show(c);
    } while (db.step_name(c, true));
  }
  for (const NameCursor& c : named) xref.show(c);
  xref.finish(missing);
  for (const std::string& name : missing) message(kCommand, name + " is not in the database");
  return missing.empty() ? kSuccess : kError;
}

}  // namespace tx::cli
