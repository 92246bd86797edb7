// Shared by the cross-reference display tests: a drive whose database is
// made either by the builder from object files of the OMF writer, or record
// by record with the database modules (database_common.h), and the report's
// lines.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/omf.h"
#include "support/support.h"
#include "ui/ui.h"
#include "xrefdb/database_common.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {

inline void write_defaults(ScriptedHost& host) { host.drive().write("TALMOREX.DEF", std::string(675, ' ')); }

// The builder's drive of these tests, 20 object files in the root, numbered
// by the second letter of their names (the builder sorts on the third
// character of the path): \MA.OBJ is 1, \MT.OBJ is 20.
//   MA (1) alpha          calls pb..pr          needs 2..18 and, through MR, 20
//   MB (2) pb, declared twice
//   MC..MR (3..18) pc..pr; MR calls tail
//   MS (19) ps            calls pb              needs 2 (its own byte set by hand)
//   MT (20) tail
inline std::string builder_path(int module) { return std::string("\\M") + static_cast<char>('A' + module - 1) + ".OBJ"; }
inline std::string builder_public(int module) {
  if (module == 1) return "alpha";
  if (module == 20) return "tail";
  return std::string("p") + static_cast<char>('a' + module - 1);
}
inline void write_builder_modules(ScriptedHost& host) {
  std::vector<std::string> calls;
  for (int m = 2; m <= 18; ++m) calls.push_back(builder_public(m));
  for (int m = 1; m <= 20; ++m) {
    std::vector<std::string> publics = {builder_public(m)};
    std::vector<std::string> externals;
    if (m == 1) externals = calls;
    if (m == 2) publics.push_back("pb");
    if (m == 18) externals = {"tail"};
    if (m == 19) externals = {"pb"};
    host.drive().write(builder_path(m).substr(1), omf::make_module(publics, externals));
  }
}

// The modules that the needed-modules vector of module m lists (module 19's
// own byte is 1 but never listed).
inline std::vector<std::string> builder_needed(int module) {
  std::vector<std::string> paths;
  if (module == 1) {
    for (int m = 2; m <= 18; ++m) paths.push_back(builder_path(m));
    paths.push_back(builder_path(20));
  }
  if (module == 18) paths.push_back(builder_path(20));
  if (module == 19) paths.push_back(builder_path(2));
  return paths;
}

// Lines of the report: each ends in CR LF.
inline std::string lines(const std::vector<std::string>& text) {
  std::string out;
  for (const auto& l : text) out += l + "\r\n";
  return out;
}
// One PUBLIC of the report, without the separator.
inline std::string public_lines(const std::string& name, const std::string& path,
                                const std::vector<std::string>& needed_paths) {
  std::vector<std::string> text = {"PUBLIC: " + name, "Found in object file: " + path, "EXTERNALS:"};
  for (const auto& p : needed_paths) text.push_back("  " + p);
  return lines(text);
}
inline std::string separator() { return lines({"", std::string(79, '-'), ""}); }

// The trimmed text of screen row r from column c up to column 79, inside
// the title frame.
inline std::string text_at(const ScreenCells& cells, int r, int c) {
  std::string s = screen_row(cells, r).substr(static_cast<std::size_t>(c) - 1, static_cast<std::size_t>(80 - c));
  TRIMSTRG(s);
  return s;
}

// A drive with the builder's database of write_builder_modules, built by the
// program at its start-up (no index yet), and a defaults file.
class BuiltDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    write_builder_modules(host);
    write_defaults(host);
    // The start-up's message, then the builder: F10 tags every directory,
    // Esc ends the list; 6 leaves the menu.
    ASSERT_EQ(run_program(host, {"Enter", "F10", "Esc", "6"}), 0);
    first_key = host.con().keys_read();
    std::string odb = host.drive().read("TALMOREX.ODB");
    ASSERT_EQ(odb.size(), 20u * kRecord);
    for (int m = 1; m <= 20; ++m) {
      std::string path = odb.substr((m - 1) * kRecord, 64);
      TRIMSTRG(path);
      ASSERT_EQ(path, builder_path(m));
    }
    ASSERT_EQ(odb[18 * kRecord + 65 + 18], '\0');
    odb[18 * kRecord + 65 + 18] = 1;  // module 19's own byte
    host.drive().write("TALMOREX.ODB", odb);
  }

  // Runs the program again from its start with these keys.
  std::optional<int> run(const std::vector<std::string>& keys) {
    first_key = host.con().keys_read();
    first_bell = host.con().bells;
    return run_program(host, keys);
  }
  // The screen when key i of the last run was asked for.
  const ScreenCells& shot(std::size_t i) { return host.con().snapshot(first_key + i); }

  // The report of All mode: every PUBLIC in key order with its separator.
  static std::string all_report() {
    std::string r;
    auto add = [&r](int m) {
      r += public_lines(builder_public(m), builder_path(m), builder_needed(m)) + separator();
    };
    add(1);
    add(2);
    add(2);  // pb is declared twice by its module
    for (int m = 3; m <= 20; ++m) add(m);
    return r;
  }

  static constexpr std::size_t kRecord = 20 + 65;
  ScriptedHost host;
  std::size_t first_key = 0;
  int first_bell = 0;
  // Keys read and bells rung by the last run.
  std::size_t keys_read() { return host.con().keys_read() - first_key; }
  int bells() { return host.con().bells - first_bell; }
};

}  // namespace tx::test
