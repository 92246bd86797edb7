// talmorex needs FILE.OBJ [--json]: the modules that a library for the
// object file gets, resolved as choice 4 resolves them, and for each the
// shortest chain of names that pulls it in.
//
// The database keeps only each module's closed set of needed modules, so the
// chains come from the object files themselves, read as the builder reads
// them: breadth first over FILE.OBJ's EXTERNALs in the file's order and then
// each module's EXTERNALs in its own order, up to the first name the database
// lacks. A module of the set is reached through modules of the set only.
#include <deque>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "objscan/objscan.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "needs";

}  // namespace

int needs_command(const Arguments& a) {
  if (a.operands.size() != 1) {
    return wrong_usage(kCommand, a.operands.empty() ? "which object file?"
                                                    : "one object file at a time, not " + joined_words(a.operands));
  }
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;

  std::string object;
  if (!existing_file(kCommand, a.operands[0], object)) return kError;
  // Text, zeros or a library have no names to resolve; an empty answer
  // would read as "needs nothing".
  if (const ObjectFileKind kind = object_file_kind(object); kind != ObjectFileKind::kObjectModule) {
    message(kCommand, object + (kind == ObjectFileKind::kNotObject ? " is not an object module" : " cannot be read"));
    return kError;
  }
  // The object file's names as choice 4 collects them: at most P EXTERNALs.
  TextList names = make_list(db.publics());
  int count = 0;
  if (!object_externals(kCommand, object, names, count)) return kError;

  std::vector<int> flags(static_cast<std::size_t>(db.modules()) + 1, 0);
  std::vector<std::string> unresolved;
  for (const int entry : resolve_names(names, count, flags, db.modules(), db.table())) {
    unresolved.push_back(names[static_cast<std::size_t>(entry)]);
  }

  // Breadth first; why[m] stays empty for a module not reached yet.
  std::vector<std::vector<std::string>> why(flags.size());
  std::deque<int> queue;
  auto reach = [&](int from, const std::string& name) {
    const int m = db.find(name);
    if (!db.is_module(m)) return false;
    if (flags[static_cast<std::size_t>(m)] == 1 && why[static_cast<std::size_t>(m)].empty()) {
      if (from != 0) why[static_cast<std::size_t>(m)] = why[static_cast<std::size_t>(from)];
      why[static_cast<std::size_t>(m)].push_back(name);
      queue.push_back(m);
    }
    return true;
  };
  for (int i = 1; i <= count; ++i) reach(0, names[static_cast<std::size_t>(i)]);
  while (!queue.empty()) {
    const int m = queue.front();
    queue.pop_front();
    for (const std::string& name : module_externals(db.path(m))) {
      if (!reach(m, name)) break;
    }
  }

  JsonWriter out([](std::string_view text) { result_text(text); });
  if (a.has("--json")) out.begin_object().key("object").string(object).key("modules").begin_array();
  bool unreached = false;
  for (int r = 1; r <= db.modules(); ++r) {
    if (flags[static_cast<std::size_t>(r)] != 1) continue;
    const std::vector<std::string>& chain = why[static_cast<std::size_t>(r)];
    unreached = unreached || chain.empty();
    if (a.has("--json")) {
      out.begin_object().key("module").string(db.path(r)).key("why").strings(chain).end_object();
      continue;
    }
    std::string line = db.path(r);
    for (std::size_t i = 0; i < chain.size(); ++i) line += (i == 0 ? "  " : " -> ") + chain[i];
    result_line(line);
  }
  if (a.has("--json")) {
    out.end_array().key("unresolved").strings(unresolved).end_object();
    out.flush();
    result_line("");
  }
  if (unreached) {
    message(kCommand, "no chain of names leads to some of the modules: the object files have changed "
                      "since the database was built; build it again with: talmorex build");
  }
  for (const std::string& name : unresolved) {
    message(kCommand, name + " (an EXTERNAL of " + object + ") is not in the database");
  }
  return unresolved.empty() ? kSuccess : kError;
}

}  // namespace tx::cli
