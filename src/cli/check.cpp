// talmorex check [--with LIBRARY[,LIBRARY...]] [--json]: what the linker
// would trip over, found before it runs: EXTERNAL names that no module of
// the database defines (with --with, those the libraries do not supply
// either), PUBLIC names that several modules define (a library gets only
// the first), and programs whose BASIC modules ask for different run-time
// libraries.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "objscan/objscan.h"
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

// A name no module defines that a library supplies.
struct Supplied {
  std::string library;
  std::string member;
  std::vector<std::string> needed_by;
};

// A program (a module and all it needs) whose BASIC modules ask for more
// than one run-time library: each library with the modules that ask for it.
struct Mixed {
  std::string program;
  std::map<std::string, std::vector<std::string>> runtimes;
};

using Bits = std::vector<std::uint64_t>;

bool subset(const Bits& a, const Bits& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] & ~b[i]) != 0) return false;
  }
  return true;
}

// The programs of the database that mix run-time libraries: for each
// module, itself and the modules it needs; only the largest such sets are
// programs (a set inside another is part of that program), each once.
std::vector<Mixed> mixed_runtimes(DatabaseReader& db, const std::vector<std::string>& runtime) {
  const auto n = static_cast<std::size_t>(db.modules());
  std::vector<Bits> sets(n + 1, Bits((n + 64) / 64, 0));
  std::vector<bool> mixes(n + 1, false);
  for (std::size_t r = 1; r <= n; ++r) {
    sets[r][r / 64] |= 1ULL << (r % 64);
    std::string first;
    for (const int w : db.needs(static_cast<int>(r))) sets[r][static_cast<std::size_t>(w) / 64] |= 1ULL << (w % 64);
    for (std::size_t m = 1; m <= n; ++m) {
      if ((sets[r][m / 64] >> (m % 64) & 1) == 0 || runtime[m].empty()) continue;
      if (first.empty()) first = runtime[m];
      else if (runtime[m] != first) mixes[r] = true;
    }
  }
  std::vector<Mixed> found;
  for (std::size_t r = 1; r <= n; ++r) {
    if (!mixes[r]) continue;
    bool inside = false;
    for (std::size_t o = 1; o <= n && !inside; ++o) {
      if (o == r || !subset(sets[r], sets[o])) continue;
      // Equal sets: the first module stands for the program.
      inside = !subset(sets[o], sets[r]) || o < r;
    }
    if (inside) continue;
    Mixed m{db.path(static_cast<int>(r)), {}};
    for (std::size_t k = 1; k <= n; ++k) {
      if ((sets[r][k / 64] >> (k % 64) & 1) != 0 && !runtime[k].empty()) {
        m.runtimes[runtime[k]].push_back(db.path(static_cast<int>(k)));
      }
    }
    found.push_back(std::move(m));
  }
  return found;
}

}  // namespace

int check_command(const Arguments& a) {
  if (!a.operands.empty()) {
    return wrong_usage(kCommand, "takes only --with and --json, not " + joined_words(a.operands));
  }
  DatabaseReader db;
  if (!open_database(kCommand, db)) return kError;
  std::vector<std::string> libraries;
  if (a.has("--with") && !library_arguments(kCommand, comma_words(a.value("--with")), libraries)) return kError;

  // Names sort as byte strings.
  std::map<std::string, std::vector<std::string>> unresolved;
  bool unreadable = false;
  std::vector<std::string> objects;  // the object modules, for the libraries' search
  std::vector<std::string> runtime(static_cast<std::size_t>(db.modules()) + 1);
  for (int r = 1; r <= db.modules(); ++r) {
    // A module without PUBLIC names may have no path in the database.
    const std::string path = db.path(r);
    if (path.empty()) continue;
    if (!FILEEXST(path)) {
      message(kCommand, path + ": " + message_error_text(doserr::kFileNotFound));
      unreadable = true;
      continue;
    }
    if (LinkModule module; object_file_kind(path) == ObjectFileKind::kObjectModule) {
      objects.push_back(path);
      std::string why;
      if (read_object_file(path, module, why)) runtime[static_cast<std::size_t>(r)] = basic_runtime(module);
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

  // What the libraries supply of the names no module defines.
  std::map<std::string, Supplied> supplied;
  if (a.has("--with")) {
    LinkResult linked;
    if (!resolve_objects(kCommand, objects, libraries, linked)) return kError;
    for (auto it = unresolved.begin(); it != unresolved.end();) {
      if (const LinkedModule* member = supplier(linked, it->first)) {
        supplied.emplace(it->first, Supplied{member->file, member->name, it->second});
        it = unresolved.erase(it);
      } else {
        ++it;
      }
    }
    tell_missing_libraries(kCommand, linked);
  }
  const std::vector<Mixed> mixed = mixed_runtimes(db, runtime);

  if (a.has("--json")) {
    JsonWriter out([](std::string_view text) { result_text(text); });
    out.begin_object().key("unresolved").begin_array();
    for (const auto& [name, modules] : unresolved) {
      out.begin_object().key("name").string(name).key("needed_by").strings(modules).end_object();
    }
    out.end_array().key("supplied").begin_array();
    for (const auto& [name, s] : supplied) {
      out.begin_object().key("name").string(name).key("library").string(s.library).key("member").string(s.member);
      out.key("needed_by").strings(s.needed_by).end_object();
    }
    out.end_array().key("duplicates").begin_array();
    for (const Duplicate& d : duplicates) {
      out.begin_object().key("name").string(d.name).key("modules").strings(d.modules);
      out.key("used").string(d.used).end_object();
    }
    out.end_array().key("mixed_runtimes").begin_array();
    for (const Mixed& m : mixed) {
      out.begin_object().key("program").string(m.program).key("runtimes").begin_array();
      for (const auto& [library, modules] : m.runtimes) {
        out.begin_object().key("library").string(library).key("modules").strings(modules).end_object();
      }
      out.end_array().end_object();
    }
    out.end_array().end_object();
    out.flush();
    result_line("");
  } else {
    for (const auto& [name, modules] : unresolved) {
      result_line("unresolved " + name + ": needed by " + joined_words(modules, ", "));
    }
    for (const auto& [name, s] : supplied) {
      result_line("supplied " + name + ": from " + s.library + "(" + s.member + "), needed by " +
                  joined_words(s.needed_by, ", "));
    }
    for (const Duplicate& d : duplicates) {
      result_line("duplicate " + d.name + ": defined by " + joined_words(d.modules, ", ") + "; a library gets " +
                  d.used);
    }
    for (const Mixed& m : mixed) {
      std::string line = "mixed " + m.program + ": ";
      bool first = true;
      for (const auto& [library, modules] : m.runtimes) {
        line += (first ? "" : "; ") + library + " for " + joined_words(modules, ", ");
        first = false;
      }
      result_line(line);
    }
  }
  if (unreadable) return kError;
  return unresolved.empty() && duplicates.empty() && mixed.empty() ? kSuccess : kProblemsFound;
}

}  // namespace tx::cli
