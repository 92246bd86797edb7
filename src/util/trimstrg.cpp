// Trimming of blanks, zero bytes and control characters at both ends.
#include "util/util.h"

namespace tx {
namespace {

bool trimmable(char ch) { return static_cast<unsigned char>(ch) <= 32; }

}  // namespace

void TRIMSTRG(std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && trimmable(text[start])) ++start;
  std::size_t end = text.size();
  while (end > start && trimmable(text[end - 1])) --end;
  text = text.substr(start, end - start);
}

}  // namespace tx
