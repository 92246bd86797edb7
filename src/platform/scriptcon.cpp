// The scripted console of the tests: keys from a script, the screen at each
// key request kept.
#include "platform/scriptcon.h"

namespace tx {

ScriptConsole::ScriptConsole(std::vector<std::string> keys) : keys_(parse_key_script(keys)) {}

void ScriptConsole::add_keys(const std::vector<std::string>& keys) {
  auto more = parse_key_script(keys);
  keys_.insert(keys_.end(), more.begin(), more.end());
}

std::string ScriptConsole::getkey() {
  snapshots.push_back(cells);
  cursors.push_back(cursor);
  if (on_key) on_key(next_, *this);
  if (next_ >= keys_.size()) throw ScriptExhausted{};
  return keys_[next_++];
}

}  // namespace tx
