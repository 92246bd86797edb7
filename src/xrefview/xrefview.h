// The cross-reference display (choice 2): for one PUBLIC name or for all of
// them, the object file that defines it and the object files it needs, on
// the screen page by page or in a text report file; and the key select box
// over the index with which the user picks the one name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xrefdb/xrefdb.h"

namespace tx {

// ---- Key select box (keyfkysb.cpp) --------------------------------------------
// A framed list of consecutive keys of an open index over the screen; the
// user picks one with ENTER or a function key.

// The caller's parameter record. Text fields are 40 characters, read trimmed.
struct KeySelectParams {
  int top = 0;             // row of the top border
  int left = 0;            // column of the left border
  int rows = 0;            // keys shown at once
  int function_keys = 0;   // how many of F1..F10 pick, 0..10
  std::string search_line1;  // above the search field
  std::string search_line2;  // below it
  int key_width = 0;       // the search field, and an empty row
  std::array<std::string, 10> function_lines;  // shown for F1..F10
  int result = 0;          // out: a keysel code, or the F-key 1..10 that picked
  int frame_style = 0;     // DRAWBOX style
  int text_fg = 0, text_bg = 0;
  int highlight_fg = 0, highlight_bg = 0;
  int frame_fg = 0, frame_bg = 0;
};

// KeySelectParams::result apart from the function keys 1..10.
namespace keysel {
inline constexpr int kEnter = 12;   // Enter picked the entry
inline constexpr int kEsc = 11;     // Esc: nothing picked
inline constexpr int kEmpty = -1;   // the index holds no key
}  // namespace keysel

// Key, data and position come back as the picked entry (ESC: empty text, 0,
// 0). An empty index or a box off the screen draws nothing and gives
// position 0.
void KeySelectBox(KeySelectParams& rec, int handle, std::string& key, int& data, IndexTable& table,
                  int& position);

// ---- The cross reference (tmlblstr.cpp) ------------------------------------------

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
