// The cross-reference display (choice 2): for one PUBLIC name or for all of
// them, the object file that defines it and the object files it needs, on
// the screen page by page or in a text report file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xrefdb/xrefdb.h"

namespace tx {

// Asks the three questions, shows or writes the cross reference and returns
// to the main menu. publics is not needed; modules is N of the pointer file.
void TMLBLSTR(KeySelectParams& rec, int publics, int modules, IndexTable& table);

// ---- The cross reference without the screens (the command line too) ----------

// What the cross reference shows of each module of the reader's
// TALMOREX.ODB, read from the file the first time it is needed: one module
// defines many PUBLICs and is needed by many more, and the file does not
// change while it is shown.
class ModuleLines {
 public:
  explicit ModuleLines(const DatabaseReader& db);

  // "Found in object file: " and the module's path.
  const std::string& found_line(int j) { return entry(j).found; }
  // The module's line under EXTERNALS: two blanks and its path.
  const std::string& listed_line(int j) { return entry(j).listed; }
  // The module's trimmed path.
  std::string_view path(int j) { return std::string_view(entry(j).listed).substr(2); }
  // The module's flag byte.
  std::uint8_t flag(int j) { return entry(j).flag; }
  // The modules that module j needs, in record order: those whose byte in
  // its vector is 1, never j itself.
  const std::vector<int>& needs(int j) { return entry(j).needs; }

 private:
  struct Entry {
    bool read = false;
    std::string found;
    std::string listed;
    std::uint8_t flag = 0;
    std::vector<int> needs;
  };
  Entry& entry(int j);

  const DatabaseReader& db_;
  int modules_;
  std::vector<Entry> entries_;  // entry 0 for every number outside 1..N
  ModuleRecord record_;
};

// The lines of one PUBLIC of module `record` as the report file holds them,
// handed to `line` in order: "PUBLIC: " and the name, "Found in object
// file: " and the module's path, "EXTERNALS:", then the line of every module
// that it needs.
void xref_report_lines(const std::string& name, int record, ModuleLines& lines,
                       const std::function<void(const std::string&)>& line);

// The lines after each PUBLIC of a report of all of them.
const std::vector<std::string>& xref_separator_lines();

}  // namespace tx
