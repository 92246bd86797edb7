// TMEXTRNL: the modules a library needs for a list of names. Each name's
// defining module comes from the PUBLIC-name index, and the builder has
// already stored in that module's record every module it needs, directly or
// not; the result is the union of both over all names.
#include <algorithm>

#include "libbuild/libbuild.h"
#include "ui/ui.h"

namespace tx {
namespace {

// The index and the module file, closed on every way out.
class Database {
 public:
  Database(IndexTable& table, int module_count) : table_(table), module_count_(module_count) {
    // An index the caller holds open already is used as it is.
    index_ = open_index_handle(table_, kIndexBase);
    borrowed_ = index_ != 0;
    if (index_ == 0) {
      index_ = FREEFILE();
      KEYFOPEN(index_, kIndexBase, table_);
    }
    // Opening a random file would create it; a missing module file reads
    // as records of zero bytes.
    if (FILEEXST(kModuleFile)) {
      modules_ = FREEFILE();
      if (modules_ != 0 && open_module_file(modules_, module_count_) != doserr::kOk) modules_ = 0;
    }
  }
  ~Database() { close(); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void close() {
    if (index_ != 0 && !borrowed_) KEYFCLOS(index_, table_);
    if (modules_ != 0) close_file(modules_);
    index_ = modules_ = 0;
  }

  // The module that defines the name, or 0 or less when there is none.
  int find(const std::string& name) {
    std::string key = name;
    int data = 0;
    int position = 0;
    KEYFFIND(index_, table_, key, data, position);
    return data;
  }

  ModuleRecord module(int record) {
    ModuleRecord rec = empty_module(module_count_);
    if (modules_ != 0) read_module(modules_, module_count_, record, rec);
    return rec;
  }

 private:
  IndexTable& table_;
  int module_count_;
  int index_ = 0;
  bool borrowed_ = false;  // the caller's, left open
  int modules_ = 0;
};

[[noreturn]] void missing(Database& db, const std::string& name) {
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
std::vector<int> resolve(Database& db, const TextList& names, int count, std::vector<int>& module_flags,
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
    const ModuleRecord rec = db.module(d);
    for (int w = 1; w <= n; ++w) {
      if (rec.needs(w)) module_flags[static_cast<std::size_t>(w)] = 1;
    }
  }
  return unknown;
}

}  // namespace

std::vector<int> resolve_names(const TextList& names, int count, std::vector<int>& module_flags,
                               int module_count, IndexTable& table) {
  Database db(table, module_count);
  return resolve(db, names, count, module_flags, module_count, false);
}

void TMEXTRNL(const TextList& names, int count, std::vector<int>& module_flags, int module_count,
              IndexTable& table) {
  Database db(table, module_count);
  const std::vector<int> unknown = resolve(db, names, count, module_flags, module_count, true);
  if (!unknown.empty()) missing(db, names[static_cast<std::size_t>(unknown.front())]);
}

}  // namespace tx
