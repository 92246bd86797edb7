// The key names of key scripts and messages ("Alt-F5", "Enter"), both ways.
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
        {"Enter", key::kEnter}, {"Tab", key::kTab}, {"Esc", key::kEsc}, {"Backspace", key::kBackspace},
        {"Space", " "},
        {"Home", key::ext(scancode::kHome)},   {"Up", key::ext(scancode::kUp)},
        {"PgUp", key::ext(scancode::kPgUp)},   {"Left", key::ext(scancode::kLeft)},
        {"Right", key::ext(scancode::kRight)}, {"End", key::ext(scancode::kEnd)},
        {"Down", key::ext(scancode::kDown)},   {"PgDn", key::ext(scancode::kPgDn)},
        {"Ins", key::ext(scancode::kIns)},     {"Del", key::ext(scancode::kDel)},
    };
    static const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    for (int i = 0; i < 10; ++i) {
      k.push_back({kF[i], key::ext(scancode::kF1 + i)});
      k.push_back({std::string("Shift-") + kF[i], key::ext(scancode::kShiftF1 + i)});
      k.push_back({std::string("Ctrl-") + kF[i], key::ext(scancode::kCtrlF1 + i)});
      k.push_back({std::string("Alt-") + kF[i], key::ext(scancode::kAltF1 + i)});
    }
    for (auto [letter, scan] : scancode::kAltLetters) {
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

}  // namespace tx
