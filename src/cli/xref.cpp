// talmorex xref [NAME...] [--json]: the cross reference of All mode (every
// PUBLIC in index order) or of Individual mode (each NAME as the index finds
// it), in the lines of All mode's report file or as JSON.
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
  Xref(const DatabaseReader& db, bool json) : db_(db), json_(json), lines_(db) {
    if (json_) out_.begin_object().key("publics").begin_array();
  }

  // One PUBLIC of the module the cursor gives; false when the database names
  // a module it does not have (said).
  [[nodiscard]] bool show(const NameCursor& c) {
    if (!db_.is_module(c.data)) {
      (void)no_such_module(kCommand, db_, c.data);  // said; the caller's status is kError
      return false;
    }
    std::string name = c.key;
    TRIMFIXD(name);
    if (!json_) {
      // Each name in the shape the report of all of them gives it.
      xref_report_lines(name, c.data, lines_, [](const std::string& line) { result_line(line); });
      for (const std::string& line : xref_separator_lines()) result_line(line);
      return true;
    }
    out_.begin_object().key("name").string(name).key("module").string(lines_.path(c.data));
    out_.key("flag").string(std::string(1, static_cast<char>(lines_.flag(c.data))));
    out_.key("needs").begin_array();
    for (const int j : lines_.needs(c.data)) out_.string(lines_.path(j));
    out_.end_array().end_object();
    return true;
  }

  void finish(const std::vector<std::string>& missing) {
    if (!json_) return;
    out_.end_array().key("missing").strings(missing).end_object();
    result_line(out_.text());
  }

 private:
  const DatabaseReader& db_;
  bool json_;
  ModuleLines lines_;
  JsonWriter out_;
};

}  // namespace

int xref_command(const Arguments& a) {
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;
  const bool all = a.operands.empty();
  Xref xref(db, a.has("--json"));

  std::vector<std::string> missing;
  if (all) {
    // An index without names has no first PUBLIC.
    if (NameCursor c; db.first_name(c)) {
      do {
        if (!xref.show(c)) return kError;
      } while (db.step_name(c, true));
    }
  } else {
    for (const std::string& name : a.operands) {
      const NameCursor c = db.find_name(ascii_lower(name));
      if (c.data < 1) {
        missing.push_back(name);
        continue;
      }
      if (!xref.show(c)) return kError;
    }
  }
  xref.finish(missing);
  for (const std::string& name : missing) message(kCommand, name + " is not in the database");
  return missing.empty() ? kSuccess : kError;
}

}  // namespace tx::cli
