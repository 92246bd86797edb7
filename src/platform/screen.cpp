// Screen services: cells written straight into the buffer, printing at the
// cursor as a terminal does, saved rectangles, the alert sound.
#include <algorithm>

#include "platform/platform.h"

namespace tx {

void VIDTEXT(std::string_view text, int row, int col, int attr) {
  auto& cells = console().cells;
  long offset = static_cast<long>(row - 1) * kScreenCols + (col - 1);
  for (char ch : text) {
    if (offset >= 0 && offset < kScreenCells) {
      cells[offset] = Cell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr)};
    }
    ++offset;
  }
}

int MAKEATTR(int fg, int bg, int bright, int blink) {
  int attr = (bg & 7) * 16 + (fg & 7);
  if (bright != 0) attr += 8;
  if (blink != 0) attr += 128;
  return attr;
}

// The pitch sweep of a PC speaker has no terminal equivalent; the terminal
// bell is the alert.
void SWEEPSND(int) { console().bell(); }

void CLS() {
  auto& con = console();
  con.cells.fill(Cell{});
  con.cursor.row = 1;
  con.cursor.col = 1;
}

void LOCATE(int row, int col) {
  auto& cur = console().cursor;
  cur.row = std::clamp(row, 1, kScreenRows);
  cur.col = std::clamp(col, 1, kScreenCols);
}

void cursor_show(CursorShape shape) {
  auto& cur = console().cursor;
  cur.visible = true;
  cur.shape = shape;
}

void cursor_hide() { console().cursor.visible = false; }

namespace {

// Printing scrolls the rows 1 to 24; the 25th line stays as it is.
constexpr int kPrintRows = 24;

void scroll_print_area() {
  auto& cells = console().cells;
  std::copy(cells.begin() + kScreenCols, cells.begin() + kPrintRows * kScreenCols, cells.begin());
  std::fill(cells.begin() + (kPrintRows - 1) * kScreenCols, cells.begin() + kPrintRows * kScreenCols,
            Cell{});
}

void new_line() {
  auto& cur = console().cursor;
  cur.col = 1;
  if (cur.row >= kPrintRows) {
    scroll_print_area();
    cur.row = kPrintRows;
  } else {
    ++cur.row;
  }
}

}  // namespace

void print_text(std::string_view text) {
  auto& con = console();
  for (char ch : text) {
    if (ch == '\r') {
      con.cursor.col = 1;
      continue;
    }
    if (ch == '\n') {
      new_line();
      continue;
    }
    if (con.cursor.col > kScreenCols) new_line();
    con.cells[(con.cursor.row - 1) * kScreenCols + (con.cursor.col - 1)] =
        Cell{static_cast<std::uint8_t>(ch), 7};
    ++con.cursor.col;  // column 81 is a pending wrap, taken by the next character
  }
}

void print_line(std::string_view text) {
  print_text(text);
  new_line();
}

void SAVERECT(RectBuffer& buffer, int top, int left, int bottom, int right) {
  buffer.clear();
  auto& cells = console().cells;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      bool on = r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenCols;
      buffer.push_back(on ? cells[(r - 1) * kScreenCols + (c - 1)] : Cell{});
    }
  }
}

void RESTRECT(const RectBuffer& buffer, int top, int left, int bottom, int right) {
  auto& cells = console().cells;
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c, ++i) {
      if (i >= buffer.size()) return;
      if (r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenCols) {
        cells[(r - 1) * kScreenCols + (c - 1)] = buffer[i];
      }
    }
  }
}

void SAVESCRN(ScreenCells& buffer) { buffer = console().cells; }

void RESTSCRN(const ScreenCells& buffer) { console().cells = buffer; }

}  // namespace tx
