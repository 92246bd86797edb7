// talmorex needs FILE.OBJ [--with LIBRARY[,LIBRARY...]] [--json | --dot]:
// the modules that a library for the object file gets, resolved as choice 4
// resolves them, and for each the shortest chain of names that pulls it in.
// With --with the names the database lacks are looked for as the linker
// looks for them, in those libraries and the default libraries the modules
// ask for: what one supplies is listed with the member that supplies it,
// and only the rest count as missing.
//
// The database keeps only each module's closed set of needed modules, so the
// chains come from the object files themselves, read as the builder reads
// them: breadth first over FILE.OBJ's EXTERNALs in the file's order and then
// each module's EXTERNALs in its own order, up to the first name the database
// lacks. A module of the set is reached through modules of the set only.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "needs";

// A name the database lacks that a library supplies.
struct Supplied {
  std::string name;
  const LinkedModule* member;
};

void write_json(DatabaseReader& db, const std::string& object, const NeededModules& needed,
                const std::vector<std::string>& unresolved, const std::vector<Supplied>& supplied,
                const LinkResult* linked) {
  JsonWriter out([](std::string_view text) { result_text(text); });
  out.begin_object().key("object").string(object).key("translator");
  if (const auto t = object_translator(object)) out.string(*t);
  else out.null();
  out.key("modules").begin_array();
  for (int r = 1; r <= db.modules(); ++r) {
    if (needed.flags[static_cast<std::size_t>(r)] != 1) continue;
    const std::string path = db.path(r);
    out.begin_object().key("module").string(path).key("why").strings(needed.why[static_cast<std::size_t>(r)]);
    out.key("translator");
    if (const auto t = object_translator(path)) out.string(*t);
    else out.null();
    out.end_object();
  }
  out.end_array().key("unresolved").strings(unresolved).key("supplied").begin_array();
  for (const Supplied& s : supplied) {
    out.begin_object().key("name").string(s.name).key("library").string(s.member->file);
    out.key("member").string(s.member->name).end_object();
  }
  out.end_array().key("missing_libraries").begin_array();
  if (linked != nullptr) {
    for (const LinkLibrary* l : linked->missing_libraries()) out.string(l->name);
  }
  out.end_array().end_object();
  out.flush();
  result_line("");
}

void write_text(DatabaseReader& db, const NeededModules& needed, const std::vector<Supplied>& supplied) {
  for (int r = 1; r <= db.modules(); ++r) {
    if (needed.flags[static_cast<std::size_t>(r)] != 1) continue;
    const std::vector<std::string>& chain = needed.why[static_cast<std::size_t>(r)];
    std::string line = db.path(r);
    for (std::size_t i = 0; i < chain.size(); ++i) line += (i == 0 ? "  " : " -> ") + chain[i];
    result_line(line);
  }
  for (const Supplied& s : supplied) {
    result_line(s.name + "  from " + s.member->file + "(" + s.member->name + ")");
  }
}

// The object file, the modules of its library in a cluster of their own,
// what the libraries supply for the names the database lacks, and the rest
// in red.
void write_dot(DatabaseReader& db, const std::string& object, const NeededModules& needed,
               const std::vector<std::string>& unresolved, const LinkResult* linked) {
  DotGraph g;
  const int own = g.cluster("object file");
  const int set = g.cluster("its library: the modules of the database");
  std::vector<int> node(needed.flags.size(), -1);
  std::map<std::string, int> by_file;  // the object files' nodes, by their names
  node[0] = by_file[object] = g.module(object, own);
  for (int r = 1; r <= db.modules(); ++r) {
    if (needed.flags[static_cast<std::size_t>(r)] != 1) continue;
    node[static_cast<std::size_t>(r)] = g.module(db.path(r), set);
    by_file.emplace(db.path(r), node[static_cast<std::size_t>(r)]);
  }
  for (int r = 1; r <= db.modules(); ++r) {
    const auto at = static_cast<std::size_t>(r);
    if (node[at] < 0 || needed.why[at].empty()) continue;
    g.edge(node[static_cast<std::size_t>(needed.from[at])], node[at], needed.why[at].back());
  }
  if (linked != nullptr) {
    // The members the libraries gave, as the linker takes them.
    std::vector<int> link_node(linked->modules.size(), -1);
    std::vector<int> library_cluster(linked->libraries.size(), -1);
    for (std::size_t m = 0; m < linked->modules.size(); ++m) {
      const LinkedModule& lm = linked->modules[m];
      if (lm.library < 0) {
        const auto it = by_file.find(lm.file);
        if (it != by_file.end()) link_node[m] = it->second;
        continue;
      }
      int& c = library_cluster[static_cast<std::size_t>(lm.library)];
      if (c < 0) c = g.cluster(lm.file);
      link_node[m] = g.module(lm.name, c);
    }
    for (std::size_t m = 0; m < linked->modules.size(); ++m) {
      const LinkedModule& lm = linked->modules[m];
      if (lm.library < 0 || lm.by < 0 || link_node[static_cast<std::size_t>(lm.by)] < 0) continue;
      g.edge(link_node[static_cast<std::size_t>(lm.by)], link_node[m], lm.because);
    }
  }
  for (const std::string& name : unresolved) g.edge(node[0], g.undefined(name), "", true);
  result_text(g.text("talmorex needs " + object));
}

}  // namespace

NeededModules needed_modules(DatabaseReader& db, const TextList& names, int count) {
  NeededModules n;
  n.flags.assign(static_cast<std::size_t>(db.modules()) + 1, 0);
  n.why.assign(n.flags.size(), {});
  n.from.assign(n.flags.size(), 0);
  for (const int entry : resolve_names(names, count, n.flags, db.modules(), db.table())) {
    n.unresolved.push_back(names[static_cast<std::size_t>(entry)]);
  }
  // Breadth first; why[m] stays empty for a module not reached yet.
  std::deque<int> queue;
  auto reach = [&](int from, const std::string& name) {
    const int m = db.find(name);
    if (!db.is_module(m)) return false;
    const auto at = static_cast<std::size_t>(m);
    if (n.flags[at] == 1 && n.why[at].empty()) {
      if (from != 0) n.why[at] = n.why[static_cast<std::size_t>(from)];
      n.why[at].push_back(name);
      n.from[at] = from;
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
  for (std::size_t r = 1; r < n.flags.size(); ++r) n.unreached = n.unreached || (n.flags[r] == 1 && n.why[r].empty());
  return n;
}

void tell_unreached(std::string_view command, const NeededModules& needed) {
  if (!needed.unreached) return;
  message(command, "no chain of names leads to some of the modules: the object files have changed "
                   "since the database was built; build it again with: talmorex build");
}

int needs_command(const Arguments& a) {
  if (a.operands.size() != 1) {
    return wrong_usage(kCommand, a.operands.empty() ? "which object file?"
                                                    : "one object file at a time, not " + joined_words(a.operands));
  }
  if (a.has("--json") && a.has("--dot")) return wrong_usage(kCommand, "--json or --dot, not both");
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;

  std::string object;
  if (!existing_object_file(kCommand, a.operands[0], object)) return kError;
  std::vector<std::string> libraries;
  if (a.has("--with") && !library_arguments(kCommand, comma_words(a.value("--with")), libraries)) return kError;
  // The object file's names as choice 4 collects them: at most P EXTERNALs.
  TextList names = make_list(db.publics());
  int count = 0;
  if (!object_externals(kCommand, object, names, count)) return kError;
  const NeededModules needed = needed_modules(db, names, count);

  // With libraries, what the linker would find for the names the database
  // lacks.
  LinkResult linked;
  std::vector<Supplied> supplied;
  std::vector<std::string> unresolved = needed.unresolved;
  if (a.has("--with")) {
    if (!resolve_program(kCommand, &db, object, &needed, libraries, linked)) return kError;
    unresolved.clear();
    for (const std::string& name : needed.unresolved) {
      if (const LinkedModule* member = supplier(linked, name)) supplied.push_back(Supplied{name, member});
      else unresolved.push_back(name);
    }
  }
  const LinkResult* with = a.has("--with") ? &linked : nullptr;
  if (a.has("--json")) {
    write_json(db, object, needed, unresolved, supplied, with);
  } else if (a.has("--dot")) {
    write_dot(db, object, needed, unresolved, with);
  } else {
    write_text(db, needed, supplied);
  }
  tell_unreached(kCommand, needed);
  if (with != nullptr) tell_missing_libraries(kCommand, linked);
  for (const std::string& name : unresolved) {
    message(kCommand, name + " (an EXTERNAL of " + object + ") is not in the database" +
                          (with != nullptr ? " nor in the libraries" : ""));
  }
  return unresolved.empty() ? kSuccess : kError;
}

}  // namespace tx::cli
