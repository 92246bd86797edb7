// QUICKSRP: the partition sort on the one character at a position.
#include "util/util.h"

namespace tx {
namespace {

// The character at position (from 1), or the empty text when the text is
// shorter.
std::string_view char_at(const std::string& text, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return {};
  return std::string_view(text).substr(static_cast<std::size_t>(position) - 1, 1);
}

}  // namespace

void QUICKSRP(TextList& list, int count, int position) {
  partition_sort(list, count, char_at, position);
}

}  // namespace tx
