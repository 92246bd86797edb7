// Shared by the library-builder tests: a database written straight through
// the index and database modules (so a case can hold exactly the records it
// needs, damaged ones too), a defaults record, and the way a call ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "platform/platform.h"
#include "platform/scriptcon.h"
#include "support/support.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {

struct FixtureModule {
  std::string path;                  // as the builder stores it: \SRC\ALPHA.OBJ
  std::vector<std::string> publics;  // keys of the index, lower case
  std::vector<int> needed;           // the vector's bytes, module 1 first
};

// Writes TALMOREX.hdr/.idx, .ODB and .PTR on the current host. Returns P, or
// -1 when a file could not be written whole.
inline int write_database(const std::vector<FixtureModule>& modules) {
  const int n = static_cast<int>(modules.size());
  int p = 0;
  IndexTable table{};
  const int handle = FREEFILE();
  KEYFCRET(handle, kIndexBase, kIndexKeyLength);
  KEYFOPEN(handle, kIndexBase, table);
  for (int r = 1; r <= n; ++r) {
    for (const auto& name : modules[static_cast<std::size_t>(r - 1)].publics) {
      if (KEYFINST(handle, table, name, r) == keyins::kInserted) ++p;
    }
  }
  if (KEYFCLOS(handle, table) != doserr::kOk) return -1;  // no P: the caller's checks fail
  const int number = FREEFILE();
  if (open_module_file(number, n) != doserr::kOk) return -1;
  for (int r = 1; r <= n; ++r) {
    const auto& m = modules[static_cast<std::size_t>(r - 1)];
    ModuleRecord rec = empty_module(n);
    rec.set_path(m.path);
    rec.flag = odbrec::kFlagResolved;
    for (std::size_t w = 0; w < m.needed.size() && w < rec.needed.size(); ++w) {
      rec.needed[w] = static_cast<std::uint8_t>(m.needed[w]);
    }
    if (write_module(number, n, r, rec) != doserr::kOk) return -1;
  }
  close_file(number);
  if (write_pointer_file(PointerRecord{n, p}) != doserr::kOk) return -1;
  return p;
}

struct FixtureDefaults {
  std::string librarian = "C:\\BIN\\LIB.EXE";
  std::string library_flags;
  std::string linker = "C:\\BIN\\LINK.EXE";
  std::string linker_flags;
  std::string drive = "C:";
  std::string directory = "\\WORK\\";
  std::string link_libraries;
  std::string map = "N";
};

inline DefaultsRecord make_defaults(const FixtureDefaults& d) {
  DefaultsRecord rec;
  rec.set(deffield::kCompiler, "C:\\BIN\\BC.EXE");
  rec.set(deffield::kCompilerFlags, "");
  rec.set(deffield::kLibrarian, d.librarian);
  rec.set(deffield::kLibraryFlags, d.library_flags);
  rec.set(deffield::kLinker, d.linker);
  rec.set(deffield::kLinkerFlags, d.linker_flags);
  rec.set(deffield::kWorkDrive, d.drive);
  rec.set(deffield::kWorkDirectory, d.directory);
  rec.set(deffield::kLinkLibraries, d.link_libraries);
  rec.set(deffield::kCreateMap, d.map);
  return rec;
}

enum class Outcome { Returned, Restarted, Ended, OutOfKeys };

// Runs one call as the program would and tells how it ended; the files it
// left open are closed as a restart or the end would close them.
inline Outcome run_call(const std::function<void()>& call, int* status = nullptr) {
  Outcome outcome = Outcome::Returned;
  try {
    call();
  } catch (const RestartSignal&) {
    outcome = Outcome::Restarted;
  } catch (const EndSignal& e) {
    outcome = Outcome::Ended;
    if (status != nullptr) *status = e.status;
  } catch (const ScriptExhausted&) {
    outcome = Outcome::OutOfKeys;
  }
  close_all_files();
  return outcome;
}

// A text file's lines as written (CR LF each).
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace tx::test
