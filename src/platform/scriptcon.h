// The scripted console of the tests: keys from a list, the cell buffer
// readable, the bell counted. A test double, kept out of platform.h: the
// tests, the fuzz targets and the benchmarks include this header; no folder
// of the program does (tools/check-includes.sh holds them to platform.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tx {

// When the script runs out the program is ended with this signal.
struct ScriptExhausted {};

class ScriptConsole : public Console {
 public:
  explicit ScriptConsole(std::vector<std::string> keys = {});
  void add_keys(const std::vector<std::string>& keys);

  void flush() override {}
  // Every call is a frame here; on_update sees each one.
  void update() override {
    if (on_update) on_update(*this);
  }
  std::string getkey() override;
  void discard_typeahead() override {}  // scripted keys are typed when asked for
  void bell() override { ++bells; }
  void suspend() override { ++suspends; }
  void abandon() override { ++abandons; }
  void child_output(std::string_view text) override { child_text += text; }

  // Screen text of a row (1..25) as code page 437 bytes.
  std::string row(int r) const { return screen_row_bytes(cells, r); }
  // The screen at the moment key i (0-based) was asked for.
  const ScreenCells& snapshot(std::size_t i) const { return snapshots.at(i); }
  std::size_t keys_read() const { return next_; }

  int bells = 0;
  int suspends = 0;
  int abandons = 0;
  std::string child_text;  // what the command interpreter wrote
  std::vector<ScreenCells> snapshots;
  std::vector<CursorState> cursors;  // cursor at each key request
  // Called at every key request, before the key is handed over.
  std::function<void(std::size_t index, ScriptConsole&)> on_key;
  // Called at every update() of long work.
  std::function<void(ScriptConsole&)> on_update;

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
};

}  // namespace tx
