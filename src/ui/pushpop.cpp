// A caller-owned stack of saved screen rectangles, undone last-in first-out.
#include "ui/ui.h"

namespace tx {
namespace {

constexpr int kHeader = 5;  // size, top, left, bottom, right

int upper_bound(const RectStack& stack) { return static_cast<int>(stack.size()) - 1; }

// The element where entry `index` (0-based) starts, or -1 when the stack's
// own sizes lead outside the array.
int entry_start(const RectStack& stack, int index) {
  int c = 2;
  for (int i = 0; i < index; ++i) {
    if (c > upper_bound(stack) || stack[c] < kHeader) return -1;
    c += stack[c];
  }
  return c;
}

}  // namespace

int PUSHRECT(RectStack& stack, int top, int left, int bottom, int right) {
  if (upper_bound(stack) < 1 || stack[1] < 0) return 1;
  int c = entry_start(stack, stack[1]);
  if (c < 0) return 1;
  long size = static_cast<long>(bottom - top + 1) * (right - left + 1) + kHeader;
  if (bottom < top || right < left || upper_bound(stack) - c < size) return 1;
  stack[c] = static_cast<int>(size);
  stack[c + 1] = top;
  stack[c + 2] = left;
  stack[c + 3] = bottom;
  stack[c + 4] = right;
  RectBuffer cells;
  SAVERECT(cells, top, left, bottom, right);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    stack[c + kHeader + static_cast<int>(i)] = cells[i].ch | (cells[i].attr << 8);
  }
  ++stack[1];
  return 0;
}

int POPRECT(RectStack& stack) {
  if (upper_bound(stack) < 1 || stack[1] < 1) return 1;
  int c = entry_start(stack, stack[1] - 1);
  if (c < 0 || c + kHeader > upper_bound(stack) + 1) return 1;
  int size = stack[c];
  if (size < kHeader || c + size - 1 > upper_bound(stack)) return 1;
  int top = stack[c + 1], left = stack[c + 2], bottom = stack[c + 3], right = stack[c + 4];
  RectBuffer cells;
  for (int i = kHeader; i < size; ++i) {
    int v = stack[c + i];
    cells.push_back(Cell{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)});
  }
  RESTRECT(cells, top, left, bottom, right);
  --stack[1];
  return 0;
}

}  // namespace tx
