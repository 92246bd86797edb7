// The database as the reading commands open it, and what they say when it
// is not there or its files do not fit together (a build that stopped half
// way, a file copied from elsewhere) instead of a cross reference read from
// the wrong records.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "libbuild/libbuild.h"
#include "objscan/objscan.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr int kModuleNames = 60;  // the builder's lists of one module's names

// What the check found, in the words of the message.
std::string fault_detail(const DatabaseCheck& c) {
  switch (c.fault) {
    case DatabaseFault::kFileMissing: return c.file + " is missing";
    case DatabaseFault::kShortFile: return c.file + " is too short";
    case DatabaseFault::kNegativeCount: return c.file + " holds a negative count";
    case DatabaseFault::kKeyLength: return "the index has keys of " + counted(c.found, "byte", "bytes");
    case DatabaseFault::kKeyCount:
      return "the index holds " + counted(c.found, "name", "names") + ", " + kPointerFile + " counts " +
             std::to_string(c.expected);
    case DatabaseFault::kIndexEnd: return c.file + " does not end where its header says";
    case DatabaseFault::kModuleFileSize:
      return c.file + " holds " + counted(c.found, "byte", "bytes") + ", not the " + std::to_string(c.expected) +
             " of " + counted(c.modules, "module", "modules");
    case DatabaseFault::kIndexUnopened: return "the index cannot be opened";
    case DatabaseFault::kModuleFileUnopened: return c.file + " cannot be opened";
    case DatabaseFault::kNone:
    case DatabaseFault::kNoIndex: break;
  }
  return {};
}

}  // namespace

bool open_database(std::string_view command, DatabaseReader& db) {
  const DatabaseCheck check = db.open_checked();
  if (check.ok()) return true;
  if (check.fault == DatabaseFault::kNoIndex) {
    message(command, "there is no cross-reference database in " + current_dos_directory() +
                         "; build one with: talmorex build");
  } else {
    (void)damaged(command, fault_detail(check));  // said; the caller's status is kError
  }
  return false;
}

bool open_database_if_there(std::string_view command, DatabaseReader& db, bool& there) {
  const DatabaseCheck check = db.open_checked();
  there = check.fault != DatabaseFault::kNoIndex;
  if (check.ok() || !there) return true;
  (void)damaged(command, fault_detail(check));  // said; the caller's status is kError
  return false;
}

int damaged(std::string_view command, const std::string& detail) {
  message(command, "the database in " + current_dos_directory() + " is damaged (" + detail +
                       "); build it again with: talmorex build");
  return kError;
}

int no_such_module(std::string_view command, const DatabaseReader& db, int m) {
  return damaged(command, "the index names module " + std::to_string(m) + " of " + std::to_string(db.modules()));
}

std::vector<std::string> module_externals(const std::string& path) {
  NameList publics(kModuleNames + 1);
  NameList externals(kModuleNames + 1);
  int public_count = 0;
  int external_count = 0;
  int error = objerr::kOk;
  PROCOBJ(path, publics, public_count, externals, external_count, error);
  if (error != objerr::kOk) return {};
  return std::vector<std::string>(externals.begin() + 1, externals.begin() + 1 + external_count);
}

bool object_externals(std::string_view command, const std::string& object, std::vector<std::string>& names,
                      int& count, std::string_view tail) {
  const int error = read_externals(object, names, count);
  if (error != objerr::kTooManyExternals && error != objerr::kTooManyPublics) return true;
  const bool externals = error == objerr::kTooManyExternals;
  message(command, std::string("The amount of ") + (externals ? "externals" : "publics") + " found in " + object +
                       " exceeded the maximum of " +
                       std::to_string(externals ? capacity(names) : kMaxLibraryPublics) + std::string(tail));
  return false;
}

}  // namespace tx::cli
