// talmorex check [--json]: what the linker would trip over, found before it
// runs: EXTERNAL names that no module of the database defines, and PUBLIC
// names that several modules define (a library gets only the first).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "util/util.h"
#include "xrefview/xrefview.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "check";

struct Duplicate {
  std::string name;
  std::vector<std::string> modules;  // in index order, each once
  std::string used;
};

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

int check_command(const Arguments& a) {
  if (!a.operands.empty()) {
    return wrong_usage(kCommand, "takes only --json, not " + joined_words(a.operands));
  }
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;

  // Names sort as byte strings.
  std::map<std::string, std::vector<std::string>> unresolved;
  bool unreadable = false;
  for (int r = 1; r <= db.modules(); ++r) {
    // A module without PUBLIC names may have no path in the database.
    const std::string path = db.path(r);
    if (path.empty()) continue;
    if (!FILEEXST(path)) {
      message(kCommand, path + ": " + message_error_text(doserr::kFileNotFound));
      unreadable = true;
      continue;
    }
    for (const std::string& name : module_externals(path)) {
      const int m = db.find(name);
      if (m < 1) {
        unresolved[name].push_back(path);
      } else if (!db.is_module(m)) {
        return no_such_module(kCommand, db, m);
      }
    }
  }

  // Equal keys stand together in the index, in the order of their modules.
  std::vector<Duplicate> duplicates;
  std::vector<int> group;
  std::string group_key;
  auto close_group = [&] {
    if (group.size() >= 2) {
      std::string name = group_key;
      Duplicate d{TRIMFIXD(name), {}, db.path(db.find(group_key))};
      for (const int m : group) d.modules.push_back(db.path(m));
      duplicates.push_back(d);
    }
    group.clear();
  };
  if (NameCursor c; db.first_name(c)) {
    do {
      if (!db.is_module(c.data)) {
        return no_such_module(kCommand, db, c.data);
      }
      if (c.key != group_key) {
        close_group();
        group_key = c.key;
      }
      if (std::find(group.begin(), group.end(), c.data) == group.end()) group.push_back(c.data);
    } while (db.step_name(c, true));
    close_group();
  }
  std::stable_sort(duplicates.begin(), duplicates.end(),
                   [](const Duplicate& x, const Duplicate& y) { return x.name < y.name; });

  if (a.has("--json")) {
    JsonWriter out([](std::string_view text) { result_text(text); });
    out.begin_object().key("unresolved").begin_array();
    for (const auto& [name, modules] : unresolved) {
      out.begin_object().key("name").string(name).key("needed_by").strings(modules).end_object();
    }
    out.end_array().key("duplicates").begin_array();
    for (const Duplicate& d : duplicates) {
      out.begin_object().key("name").string(d.name).key("modules").strings(d.modules);
      out.key("used").string(d.used).end_object();
    }
    out.end_array().end_object();
    out.flush();
    result_line("");
  } else {
    for (const auto& [name, modules] : unresolved) {
      result_line("unresolved " + name + ": needed by " + joined(modules));
    }
    for (const Duplicate& d : duplicates) {
      result_line("duplicate " + d.name + ": defined by " + joined(d.modules) + "; a library gets " + d.used);
    }
  }
  if (unreadable) return kError;
  return unresolved.empty() && duplicates.empty() ? kSuccess : kProblemsFound;
}

}  // namespace tx::cli
