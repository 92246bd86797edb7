// A small database for the tests of choice 1, made the way a user makes one:
// object files in C:\SRC, the database builder run on that directory.
//
// The twelve PUBLIC names in key order, with their modules (the builder's
// sort on the third character numbers them D 1, E 2, F 3, A 4, B 5, C 6):
//    1 alpha A   2 beta A    3 delta B   4 epsilon C   5 eta D    6 gamma B
//    7 iota E    8 kappa E   9 lambda F  10 mu F       11 theta D 12 zeta C
// A calls delta (needs B), D calls iota (needs E); the others call nothing.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "shell/shell.h"
#include "support/omf.h"
#include "support/support.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {

struct TestModule {
  std::string file;
  std::vector<std::string> publics;
  std::vector<std::string> externals;
};

inline const std::vector<TestModule>& greek_modules() {
  static const std::vector<TestModule> modules = {
      {"A.OBJ", {"alpha", "beta"}, {"delta"}},  {"B.OBJ", {"delta", "gamma"}, {}},
      {"C.OBJ", {"epsilon", "zeta"}, {}},        {"D.OBJ", {"eta", "theta"}, {"iota"}},
      {"E.OBJ", {"iota", "kappa"}, {}},          {"F.OBJ", {"lambda", "mu"}, {}},
  };
  return modules;
}

inline const std::vector<std::string>& greek_names() {
  static const std::vector<std::string> names = {"alpha", "beta",   "delta", "epsilon",
                                                 "eta",   "gamma",  "iota",  "kappa",
                                                 "lambda", "mu",    "theta", "zeta"};
  return names;
}

// Writes the modules into C:\SRC and runs the builder with \SRC tagged (the
// drive holds no other directory while it runs).
inline void build_database(ScriptedHost& h, const std::vector<TestModule>& modules) {
  for (const auto& m : modules) h.drive().write("SRC/" + m.file, omf::make_module(m.publics, m.externals));
  reset_tag_direction();
  h.con().add_keys({"Down", "Space", "Esc"});
  IndexTable table{};
  TMLBMAKE(table);
  reset_platform_state();
}

// Tools that copy their input to their output (the batch file sends that to
// LIBLIB.ERS and LIBLINK.ERS), a link library, the work directory and a
// defaults file naming them.
inline void install_tools(ScriptedHost& h) {
  for (const char* tool : {"BIN/LIB.EXE", "BIN/LINK.EXE"}) {
    h.drive().write(tool, "#!/bin/sh\ncat\n");
    fs::permissions(h.drive().path() / tool, fs::perms::owner_all);
  }
  h.drive().write("LIB/BQLB40.LIB", "");
  h.drive().mkdir("WORK");
  DefaultsRecord rec;
  rec.set(deffield::kCompiler, "C:\\BIN\\BC.EXE");
  rec.set(deffield::kLibrarian, "C:\\BIN\\LIB.EXE");
  rec.set(deffield::kLinker, "C:\\BIN\\LINK.EXE");
  rec.set(deffield::kWorkDrive, "C:");
  rec.set(deffield::kWorkDirectory, "\\WORK\\");
  rec.set(deffield::kLinkLibraries, ",C:\\LIB\\BQLB40.LIB");
  rec.set(deffield::kCreateMap, "N");
  rec.set(deffield::kCompilerFlags, "");
  rec.set(deffield::kLibraryFlags, "");
  rec.set(deffield::kLinkerFlags, "");
  if (write_defaults_file(rec) != doserr::kOk) throw std::runtime_error("TALMOREX.DEF could not be written");
}

// The lines of a text file ended by CR LF.
inline std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace tx::test
