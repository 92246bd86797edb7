// In-place partition sort of a text list, and QUICKSRT on whole texts.
#include <array>
#include <utility>

#include "util/util.h"

namespace tx {
namespace {

std::string_view whole_text(const std::string& text, int /*position*/) { return text; }

struct Range {
  int lo = 0, hi = 0;
};

}  // namespace

// Each range is partitioned around a copy of its middle entry. Of the two
// parts the larger waits on the stack and the smaller is sorted first: a
// range pushed at depth d comes from a range of at most N / 2^(d-1) entries,
// so the depth stays at or below log2(N) and 30 ranges cover any int count.
// The partition of a range depends only on its own entries, so the order
// the parts are taken in does not change the result.
void partition_sort(TextList& list, int count, SortKey key, int position) {
  if (count > capacity(list)) count = capacity(list);
  if (count < 2) return;
  std::array<Range, 30> stack{};
  int depth = 0;
  stack[depth++] = {1, count};
  while (depth > 0) {
    Range r = stack[--depth];
    int lo = r.lo;
    int hi = r.hi;
    while (lo < hi) {
      int mid = ROUNDEVEN((lo + hi) / 2.0);
      const std::string pivot_text = list[mid];
      const std::string_view pivot = key(pivot_text, position);
      int i = lo;
      int j = hi;
      while (i <= j) {
        while (key(list[i], position) < pivot) ++i;
        while (key(list[j], position) > pivot) --j;
        if (i <= j) {
          std::swap(list[i], list[j]);
          ++i;
          --j;
        }
      }
      // Parts: (lo, j) and (i, hi).
      bool left_smaller = j - lo < hi - i;
      Range smaller = left_smaller ? Range{lo, j} : Range{i, hi};
      Range larger = left_smaller ? Range{i, hi} : Range{lo, j};
      if (larger.lo < larger.hi) stack[depth++] = larger;
      lo = smaller.lo;
      hi = smaller.hi;
    }
  }
}

void QUICKSRT(TextList& list, int count) { partition_sort(list, count, whole_text, 0); }

}  // namespace tx
