// Placeholder until the key decoder lands.
#include "platform/platform.h"

namespace tx {
KeyDecoder::KeyDecoder() = default;
void KeyDecoder::add_sequence(const std::string& bytes, const std::string& k) { table_[bytes] = k; }
void KeyDecoder::feed(std::string_view bytes, std::vector<std::string>& out) {
  buffer_ += bytes;
  drain(out, false);
}
void KeyDecoder::timeout(std::vector<std::string>& out) { drain(out, true); }
void KeyDecoder::drain(std::vector<std::string>& out, bool) {
  for (char c : buffer_) out.emplace_back(1, c);
  buffer_.clear();
}
}  // namespace tx
