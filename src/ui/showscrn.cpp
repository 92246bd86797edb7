// Painting the stored screen images, and the encoder that makes them.
//
// An image is a run of records (count byte: bit 7 = repeat, bits 0-6 = number
// of cells; 2-byte little-endian screen byte offset; the cells) ended by a
// zero count byte; a placed image starts with a 2-byte base. Painting works on
// screen bytes as video memory does, so any record, however odd, lands where
// the adapter would put it, and bytes outside the screen are skipped.
#include <algorithm>

#include "ui/ui.h"

namespace tx {
namespace {

constexpr int kRowBytes = kScreenCols * 2;
constexpr int kMaxRecordCells = 127;
constexpr std::uint8_t kRepeatBit = 0x80;

void append_le16(Image& image, int value) {
  image.resize(image.size() + 2);
  put_le16(&image[image.size() - 2], value);
}

// One run of consecutive screen cells starting at a byte offset.
void encode_run(Image& image, int offset, const Cell* cells, int count) {
  int i = 0;
  while (i < count) {
    int same = 1;
    while (i + same < count && same < kMaxRecordCells && cells[i + same] == cells[i]) ++same;
    // Three equal cells or more are cheaper as one repeat record.
    if (same >= 3) {
      image.push_back(static_cast<std::uint8_t>(kRepeatBit | same));
      append_le16(image, offset + i * 2);
      image.push_back(cells[i].ch);
      image.push_back(cells[i].attr);
      i += same;
      continue;
    }
    // A literal record runs until the next run of three or the size limit.
    int start = i;
    int n = 0;
    while (i < count && n < kMaxRecordCells) {
      if (i + 2 < count && cells[i + 1] == cells[i] && cells[i + 2] == cells[i]) break;
      ++i;
      ++n;
    }
    image.push_back(static_cast<std::uint8_t>(n));
    append_le16(image, offset + start * 2);
    for (int k = start; k < start + n; ++k) {
      image.push_back(cells[k].ch);
      image.push_back(cells[k].attr);
    }
  }
}

void put_byte(ScreenCells& cells, long offset, std::uint8_t value, long limit) {
  if (offset < 0 || offset >= limit) return;
  Cell& cell = cells[static_cast<std::size_t>(offset / 2)];
  if (offset % 2 == 0) {
    cell.ch = value;
  } else {
    cell.attr = value;
  }
}

// Paints into the first `limit` bytes of the screen.
void paint_bytes(const Image& image, bool placed, long base, ScreenCells& cells, long limit) {
  std::size_t pos = placed ? 2 : 0;
  const std::size_t size = image.size();
  while (pos < size) {
    const std::uint8_t count = image[pos];
    if (count == 0) return;
    if (pos + 3 > size) return;
    const int n = count & 0x7F;
    long offset = base + get_le16(&image[pos + 1]);
    pos += 3;
    if (count & kRepeatBit) {
      if (pos + 2 > size) return;
      for (int k = 0; k < n; ++k, offset += 2) {
        put_byte(cells, offset, image[pos], limit);
        put_byte(cells, offset + 1, image[pos + 1], limit);
      }
      pos += 2;
    } else {
      for (int k = 0; k < n; ++k, offset += 2, pos += 2) {
        if (pos + 2 > size) return;
        put_byte(cells, offset, image[pos], limit);
        put_byte(cells, offset + 1, image[pos + 1], limit);
      }
    }
  }
}

}  // namespace

Image encode_image(const ImageRect& rect, bool placed) {
  Image image;
  if (placed) append_le16(image, 0);  // the base, filled in at display time
  const int origin_row = placed ? 0 : rect.top;
  const int origin_col = placed ? 0 : rect.left;
  const std::size_t needed = static_cast<std::size_t>(std::max(rect.rows, 0)) *
                             static_cast<std::size_t>(std::max(rect.cols, 0));
  if (rect.rows > 0 && rect.cols > 0 && rect.cells.size() >= needed) {
    if (rect.cols == kScreenCols) {
      // Full-width rows follow one another on the screen: one run for all.
      encode_run(image, origin_row * kRowBytes, rect.cells.data(), rect.rows * rect.cols);
    } else {
      for (int r = 0; r < rect.rows; ++r) {
        encode_run(image, (origin_row + r) * kRowBytes + origin_col * 2,
                   rect.cells.data() + static_cast<std::size_t>(r) * rect.cols, rect.cols);
      }
    }
  }
  image.push_back(0);
  return image;
}

void paint_image(const Image& image, bool placed, int base, ScreenCells& cells) {
  paint_bytes(image, placed, base, cells, kScreenCells * 2);
}

void SHOWSCRN(const Image& image) {
  // The 25th line is never part of a full-screen image.
  paint_bytes(image, false, 0, console().cells, (kScreenRows - 1) * kRowBytes);
}

void SHOWAT(const Image& image, int row, int col) {
  paint_bytes(image, true, static_cast<long>(row) * kRowBytes + static_cast<long>(col) * 2,
              console().cells, kScreenCells * 2);
}

}  // namespace tx
