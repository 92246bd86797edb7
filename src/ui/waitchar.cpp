// Wait for a key from a set; the key comes back upper-cased.
#include "ui/ui.h"

namespace tx {
namespace {

std::string upper(std::string s) {
  for (auto& ch : s) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return s;
}

}  // namespace

std::string WAITCHAR(const std::string& allowed) {
  const std::string set = upper(allowed);
  for (;;) {
    std::string k = upper(console().getkey());
    if (!k.empty() && set.find(k) != std::string::npos) return k;
  }
}

}  // namespace tx
