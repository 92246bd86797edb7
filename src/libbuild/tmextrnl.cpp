// TMEXTRNL: the modules a library needs for a list of names. Each name's
// defining module comes from the PUBLIC-name index, and the builder has
// already stored in that module's record every module it needs, directly or
// not; the result is the union of both over all names. The database is read
// as the screens trust it: a module file that is not there reads as records
// of zero bytes, an index that is not there finds no name, and an index the
// caller holds open is used as it is.
#include <algorithm>

#include "libbuild/libbuild.h"
#include "ui/ui.h"

namespace tx {
namespace {

[[noreturn]] void missing(DatabaseReader& db, const std::string& name) {
  db.close();
  alert_message({"There are calls made to external routines not found",
                 "in the files created by the current cross reference",
                 "A new cross reference must be built, select the",
                 "CREATE CROSS REFERENCE DATABASE option from the", "MAIN MENU", "",
                 "Press any key to return to the MAIN MENU", name});
  CLS();
  restart_program();
}

// The resolution; stops at the first unknown name when told to.
std::vector<int> resolve(DatabaseReader& db, const TextList& names, int count, std::vector<int>& module_flags,
                         int module_count, bool stop) {
  // Only flags that the table holds are touched.
  const int n = std::clamp(module_count, 0, std::max(static_cast<int>(module_flags.size()) - 1, 0));
  for (int r = 1; r <= n; ++r) module_flags[static_cast<std::size_t>(r)] = 0;
  std::vector<int> unknown;
  const int last = std::min(count, capacity(names));
  for (int i = 1; i <= last; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i)];
    const int d = db.find(name);
    // A module number beyond the module file means the database no longer
    // describes itself: the user is sent to rebuild it, as for a missing name.
    if (d < 1 || d > n) {
      unknown.push_back(i);
      if (stop) break;
      continue;
    }
    module_flags[static_cast<std::size_t>(d)] = 1;
    for (const int w : db.needs(d)) {
      if (w <= n) module_flags[static_cast<std::size_t>(w)] = 1;
    }
  }
  return unknown;
}

}  // namespace

std::vector<int> resolve_names(const TextList& names, int count, std::vector<int>& module_flags,
                               int module_count, IndexTable& table) {
  DatabaseReader db(table);
  db.open(module_count);
  return resolve(db, names, count, module_flags, module_count, false);
}

void TMEXTRNL(const TextList& names, int count, std::vector<int>& module_flags, int module_count,
              IndexTable& table) {
  DatabaseReader db(table);
  db.open(module_count);
  const std::vector<int> unknown = resolve(db, names, count, module_flags, module_count, true);
  if (!unknown.empty()) missing(db, names[static_cast<std::size_t>(unknown.front())]);
}

}  // namespace tx
