// The scripted console of the tests, and the key names of key scripts.
#include <utility>

#include "platform/platform.h"

namespace tx {
namespace {

struct NamedKey {
  std::string name;
  std::string key;
};

const std::vector<NamedKey>& named_keys() {
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> k = {
        {"Enter", "\r"},  {"Tab", "\t"},  {"Esc", "\x1b"},  {"Backspace", "\b"},
        {"Space", " "},   {"Home", key::ext(71)}, {"Up", key::ext(72)},
        {"PgUp", key::ext(73)}, {"Left", key::ext(75)}, {"Right", key::ext(77)},
        {"End", key::ext(79)}, {"Down", key::ext(80)}, {"PgDn", key::ext(81)},
        {"Ins", key::ext(82)}, {"Del", key::ext(83)},
    };
    static const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    for (int i = 0; i < 10; ++i) {
      k.push_back({kF[i], key::ext(59 + i)});
      k.push_back({std::string("Shift-") + kF[i], key::ext(84 + i)});
      k.push_back({std::string("Ctrl-") + kF[i], key::ext(94 + i)});
      k.push_back({std::string("Alt-") + kF[i], key::ext(104 + i)});
    }
    static const std::pair<char, int> kAlt[] = {
        {'Q', 16}, {'W', 17}, {'E', 18}, {'R', 19}, {'T', 20}, {'Y', 21}, {'U', 22},
        {'I', 23}, {'O', 24}, {'P', 25}, {'A', 30}, {'S', 31}, {'D', 32}, {'F', 33},
        {'G', 34}, {'H', 35}, {'J', 36}, {'K', 37}, {'L', 38}, {'Z', 44}, {'X', 45},
        {'C', 46}, {'V', 47}, {'B', 48}, {'N', 49}, {'M', 50}};
    for (auto [letter, scan] : kAlt) {
      k.push_back({std::string("Alt-") + letter, key::ext(scan)});
    }
    return k;
  }();
  return keys;
}

}  // namespace

std::vector<std::string> parse_key_script(const std::vector<std::string>& tokens) {
  std::vector<std::string> keys;
  for (const auto& token : tokens) {
    bool named = false;
    if (token.size() > 1) {
      for (const auto& nk : named_keys()) {
        if (token == nk.name) {
          keys.push_back(nk.key);
          named = true;
          break;
        }
      }
    }
    if (!named) {
      for (char ch : token) keys.emplace_back(1, ch);
    }
  }
  return keys;
}

std::string key_name(const std::string& key) {
  for (const auto& nk : named_keys()) {
    if (key == nk.key) return nk.name;
  }
  if (key.size() == 2 && key[0] == '\0') return "scan " + std::to_string(static_cast<unsigned char>(key[1]));
  return key;
}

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
