// The key select box: a framed, scrolling list of consecutive keys of an open
// index, drawn over the screen, with a search dialog and optional function
// keys as further ways of picking.
#include <algorithm>
#include <cstdlib>

#include "ui/ui.h"
#include "xrefview/xrefview.h"

namespace tx {
namespace {

constexpr char kHelpLine[] = "ESC = Exit  ENTER = Select  ? = Find";
constexpr char kCorrupt[] = "Error:Internal, KeySelectBox Index Corrupt";
constexpr int kFieldLength = 40;  // the record's fixed-length text fields


// A fixed-length field as the record holds it, trimmed.
std::string field_text(const std::string& field) {
  std::string text = field.substr(0, kFieldLength);
  TRIMSTRG(text);
  return text;
}

struct Entry {
  std::string key;
  int data = 0;
  int position = 0;
};

class Box {
 public:
  Box(KeySelectParams& rec, int handle, IndexTable& table, std::string& key, int& data,
      int& position, int width)
      : rec_(rec), handle_(handle), table_(table), key_(key), data_(data), position_(position),
        width_(width), rows_(static_cast<std::size_t>(rec.rows) + 1) {}

  void draw_frame(const std::vector<std::string>& function_lines) {
    const int height = rec_.rows + rec_.function_keys + 4;
    DRAWBOX(rec_.top, rec_.left, width_ + 2, height, rec_.frame_style, rec_.frame_fg, rec_.frame_bg,
            1, rec_.text_fg, rec_.text_bg);
    const int frame_attr = MAKEATTR(rec_.frame_fg, rec_.frame_bg, 0, 0);
    const int text_attr = MAKEATTR(rec_.text_fg, rec_.text_bg, 0, 0);
    const int col = rec_.left + 1;
    VIDTEXT(std::string(static_cast<std::size_t>(width_), '\xC4'), rec_.top + rec_.rows + 1, col,
            frame_attr);
    VIDTEXT(kHelpLine, rec_.top + rec_.rows + 2, col, frame_attr);
    for (int i = 1; i <= rec_.function_keys; ++i) {
      VIDTEXT(function_lines[static_cast<std::size_t>(i) - 1], rec_.top + rec_.rows + 2 + i, col,
              text_attr);
    }
  }

  // The loop of keys; returns with the record's result and the cursor set.
  void run() {
    fill_first();
    std::string search;  // the text last entered in the search dialog
    for (;;) {
      draw_rows();
      const std::string k = console().getkey();
      if (k.empty()) continue;
      const bool extended = k.size() == 2 && k[0] == '\0';
      const int code = static_cast<unsigned char>(extended ? k[1] : k[0]);
      if (!extended && k.size() == 1) {
        if (code == '?') {
          find(search);
        } else if (k == key::kEsc) {
          key_.clear();
          data_ = 0;
          position_ = 0;
          rec_.result = keysel::kEsc;
          return;
        } else if (k == key::kEnter) {
          pick(keysel::kEnter);
          return;
        }
        continue;
      }
      if (!extended) continue;
      if (code >= scancode::kF1 && code <= scancode::kF10) {
        const int n = code - scancode::kF1 + 1;
        if (n <= rec_.function_keys) {
          pick(n);
          return;
        }
      } else if (code == scancode::kHome) {
        fill_first();
      } else if (code == scancode::kEnd) {
        fill_last();
      } else if (code == scancode::kDown) {
        down();
      } else if (code == scancode::kUp) {
        up();
      }
    }
  }

 private:
  int last() const { return rec_.rows; }
  Entry& row(int i) { return rows_[static_cast<std::size_t>(i)]; }
  Entry empty_entry() const {
    return Entry{std::string(static_cast<std::size_t>(std::max(rec_.key_width, 0)), ' '), 0, 0};
  }
  void set_cursor(const Entry& e) {
    key_ = e.key;
    data_ = e.data;
    position_ = e.position;
  }
  Entry cursor() const { return Entry{key_, data_, position_}; }

  void pick(int result) {
    set_cursor(row(current_));
    rec_.result = result;
  }

  void draw_rows() {
    const int frame_attr = MAKEATTR(rec_.frame_fg, rec_.frame_bg, 0, 0);
    const int high_attr = MAKEATTR(rec_.highlight_fg, rec_.highlight_bg, 0, 0);
    for (int i = 1; i <= last(); ++i) {
      std::string text = row(i).key;
      text.resize(static_cast<std::size_t>(width_), ' ');  // a longer key stays inside the frame
      VIDTEXT(text, rec_.top + i, rec_.left + 1, i == current_ ? high_attr : frame_attr);
    }
  }

  // Rows 2..last from the cursor in row 1 onwards, until the index ends.
  void fill_forwards() {
    for (int i = 2; i <= last(); ++i) row(i) = empty_entry();
    int data = row(1).data;
    int position = row(1).position;
    set_cursor(row(1));
    for (int i = 2; i <= last(); ++i) {
      KEYFNEXT(handle_, table_, key_, data_, position_);
      if (position_ <= 0 || (data_ == data && position_ == position)) break;
      row(i) = cursor();
      data = data_;
      position = position_;
    }
  }

  void fill_first() {
    for (int i = 1; i <= last(); ++i) row(i) = empty_entry();
    KEYFFIRS(handle_, table_, key_, data_, position_);
    if (position_ == 0) fatal_line(kCorrupt);
    row(1) = cursor();
    fill_forwards();
    current_ = 1;
  }

  void fill_last() {
    for (int i = 1; i <= last(); ++i) row(i) = empty_entry();
    KEYFLAST(handle_, table_, key_, data_, position_);
    if (position_ == 0) fatal_line(kCorrupt);
    row(last()) = cursor();
    int data = data_;
    int position = position_;
    int top = last();
    for (int i = last() - 1; i >= 1; --i) {
      KEYFPREV(handle_, table_, key_, data_, position_);
      if (position_ <= 0 || (data_ == data && position_ == position)) break;
      row(i) = cursor();
      data = data_;
      position = position_;
      top = i;
    }
    // Fewer keys than rows: they start at row 1.
    const int count = last() - top + 1;
    if (top > 1) {
      for (int i = 1; i <= count; ++i) row(i) = row(top + i - 1);
      for (int i = count + 1; i <= last(); ++i) row(i) = empty_entry();
    }
    current_ = count;
  }

  void find(std::string& search) {
    TextList lines = make_list(2);
    lines[1] = field_text(rec_.search_line1);
    lines[2] = field_text(rec_.search_line2);
    int exit_code = 0;
    DIALOG(lines, 1, 1, rec_.key_width, rec_.frame_fg, rec_.frame_bg, rec_.text_fg, rec_.text_bg,
           kDialogCentred, search, exit_code);
    // ENTER and ESC alike: the text in the field is searched.
    key_ = search;
    KEYFFIND(handle_, table_, key_, data_, position_);
    if (position_ == 0) fatal_line(kCorrupt);
    row(1) = Entry{key_, std::abs(data_), position_};
    fill_forwards();
    current_ = 1;
  }

  void down() {
    if (current_ < last()) {
      if (row(current_ + 1).position != 0) ++current_;
      return;
    }
    Entry& bottom = row(last());
    if (bottom.position == 0) return;
    set_cursor(bottom);
    KEYFNEXT(handle_, table_, key_, data_, position_);
    if (position_ == 0 || position_ == bottom.position) return;
    for (int i = 1; i < last(); ++i) row(i) = row(i + 1);
    row(last()) = cursor();
  }

  void up() {
    if (current_ > 1) {
      if (row(current_ - 1).position != 0) --current_;
      return;
    }
    Entry& top = row(1);
    if (top.position == 0) return;
    set_cursor(top);
    KEYFPREV(handle_, table_, key_, data_, position_);
    if (position_ == 0 || position_ == top.position) return;
    for (int i = last(); i > 1; --i) row(i) = row(i - 1);
    row(1) = cursor();
  }

  KeySelectParams& rec_;
  int handle_;
  IndexTable& table_;
  std::string& key_;
  int& data_;
  int& position_;
  int width_;
  std::vector<Entry> rows_;  // rows 1..list rows (entry 0 unused)
  int current_ = 1;
};

}  // namespace

void KeySelectBox(KeySelectParams& rec, int handle, std::string& key, int& data, IndexTable& table,
                  int& position) {
  const bool in_table = handle >= 1 && handle < static_cast<int>(table.size());
  if (!in_table || table[static_cast<std::size_t>(handle)].key_count == 0) {
    position = 0;
    rec.result = keysel::kEmpty;
    return;
  }
  std::vector<std::string> function_lines;
  int width = MAXOF(rec.key_width, static_cast<int>(sizeof kHelpLine) - 1);
  for (const std::string& line : rec.function_lines) {
    function_lines.push_back(field_text(line));
    width = MAXOF(width, static_cast<int>(function_lines.back().size()));
  }
  const int height = rec.rows + rec.function_keys + 4;
  // A record whose rows or function key count the box cannot hold is one that
  // does not fit, like a box that runs off the screen.
  const bool sane = rec.rows >= 1 && rec.function_keys >= 0 && rec.function_keys <= 10 &&
                    rec.top >= 1 && rec.left >= 1;
  if (!sane || rec.top + height - 1 > kScreenRows || rec.left + width + 1 > kScreenCols) {
    position = 0;
    return;
  }
  ScreenCells saved;
  SAVESCRN(saved);
  Box box(rec, handle, table, key, data, position, width);
  box.draw_frame(function_lines);
  box.run();
  RESTSCRN(saved);
}

}  // namespace tx
