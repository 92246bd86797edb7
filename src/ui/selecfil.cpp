// SelectFile: walk the directories of the current drive and pick one file
// from a grid of five columns by nine rows.
#include <algorithm>

#include "ui/ui.h"

namespace tx {
namespace {

constexpr int kPageCells = 45;
constexpr int kColumnCells = 9;
constexpr int kLastCursorCell = 44;  // cell 45 never holds the cursor
constexpr int kCellWidth = 12;
constexpr int kMaxEntries = 576;
constexpr int kMaxDirs = 576;
constexpr int kMaxFiles = 512;
constexpr std::size_t kPathWidth = 60;
constexpr std::size_t kFullNameWidth = 58;

// A text blank-padded to its line; a longer one shows its end behind "..."
// so that the part that tells directories apart stays visible.
std::string fit(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text + std::string(width - text.size(), ' ');
  return "..." + text.substr(text.size() - (width - 3));
}

int cell_row(int cell) { return 12 + (cell - 1) % kColumnCells; }
int cell_col(int cell) { return 9 + 13 * ((cell - 1) / kColumnCells); }

struct Cursor {
  int first = 1;  // entry in cell 1
  int cell = 1;
  int entry() const { return first + cell - 1; }
};

// Moves the cursor for one key over a list of n entries and keeps it on
// the page; other keys leave it alone.
void move_cursor(const std::string& k, int n, Cursor& c) {
  if (k == key::ext(scancode::kUp)) {
    --c.cell;
  } else if (k == key::ext(scancode::kDown)) {
    if (c.entry() < n) ++c.cell;
  } else if (k == key::ext(scancode::kLeft)) {
    c.cell -= kColumnCells;
  } else if (k == key::ext(scancode::kRight)) {
    if (n < 1) return;
    c.cell = std::min(c.cell + kColumnCells, n - c.first + 1);
  } else if (k == key::ext(scancode::kHome)) {
    c = Cursor{};
  } else if (k == key::ext(scancode::kEnd)) {
    // The last entry at the bottom of the fourth column once it is off the
    // first page.
    if (n > kLastCursorCell) {
      c.first = n - 4 * kColumnCells + 1;
      c.cell = 4 * kColumnCells;
    } else {
      c.cell = std::max(n - c.first + 1, 1);
    }
  } else {
    return;
  }
  while (c.cell > kLastCursorCell) {
    c.first += kColumnCells;
    c.cell -= kColumnCells;
  }
  while (c.cell < 1) {
    c.first -= kColumnCells;
    c.cell += kColumnCells;
  }
  if (c.first < 1) c = Cursor{};
}

// Trimmed, non-empty entries of a raw search list.
std::vector<std::string> clean(TextList& raw, int count, bool to_lower) {
  int kept = 0;
  for (int i = 1; i <= count; ++i) {
    std::string name = raw[static_cast<std::size_t>(i)];
    TRIMSTRG(name);
    if (name.empty()) continue;
    raw[static_cast<std::size_t>(++kept)] = to_lower ? ascii_lower(name) : name;
  }
  QUICKSRT(raw, kept);
  return std::vector<std::string>(raw.begin() + 1, raw.begin() + 1 + kept);
}

struct Listing {
  std::vector<std::string> entries;  // from 0: subdirectories, then files
  int dirs = 0;                      // how many of them are subdirectories
  bool cut = false;                  // more entries than the list holds
};

Listing read_directory(const std::string& name_pattern, const std::string& extension) {
  TextList raw_dirs = make_list(kMaxDirs);
  int dir_count = 0;
  GETMATCH(raw_dirs, dir_count, "????????", "???", 16);
  if (dir_count < 0) fatal_line("Internal SelectFile Error, increase Directory Count.");
  TextList raw_files = make_list(kMaxFiles);
  int file_count = 0;
  GETMATCH(raw_files, file_count, name_pattern, extension, 0);
  if (file_count < 0) fatal_line("Internal SelectFile Error, increase File Count.");

  Listing listing;
  for (auto& d : clean(raw_dirs, dir_count, false)) {
    if (d != ".") listing.entries.push_back(d);
  }
  listing.dirs = static_cast<int>(listing.entries.size());
  for (auto& f : clean(raw_files, file_count, true)) listing.entries.push_back(f);
  // Subdirectories come first, so a cut drops files only.
  if (listing.entries.size() > static_cast<std::size_t>(kMaxEntries)) {
    listing.entries.resize(kMaxEntries);
    listing.cut = true;
  }
  listing.dirs = std::min(listing.dirs, kMaxEntries);
  return listing;
}

std::string path_text() {
  std::string dir;
  (void)GETCDIR(0, dir);  // the current drive has one; empty would be its root
  TRIMSTRG(dir);
  return GETDRIVE() + ":\\" + dir;
}

std::string full_name(const std::string& path, const std::string& entry) {
  return !path.empty() && path.back() == '\\' ? path + entry : path + "\\" + entry;
}

}  // namespace

void SelectFile(const std::string& name_pattern, const std::string& extension, int frame_fg,
                int frame_bg, int text_fg, int text_bg, int highlight_fg, int highlight_bg,
                std::string& result) {
  ScreenCells saved;
  SAVESCRN(saved);
  std::string start_dir;
  (void)GETCDIR(0, start_dir);  // the current drive has one; empty would be its root
  TRIMSTRG(start_dir);
  start_dir = "\\" + start_dir;

  DRAWBOX(4, 4, 73, 19, frame::kSingle, frame_fg, frame_bg, frame::kFill, text_fg, text_bg);
  DRAWBOX(5, 13, 61, 3, frame::kSingle, frame_fg, frame_bg, frame::kFill, text_fg, text_bg);
  DRAWBOX(11, 7, 67, 11, frame::kSingle, frame_fg, frame_bg, frame::kFill, text_fg, text_bg);
  const int text_attr = MAKEATTR(text_fg, text_bg, 0, 0);
  const int highlight_attr = MAKEATTR(highlight_fg, highlight_bg, 0, 0);
  VIDTEXT("FILE:", 6, 7, text_attr);

  for (bool chosen = false; !chosen;) {
    const std::string path = path_text();
    VIDTEXT(fit(path, kPathWidth), 9, 8, text_attr);
    const Listing listing = read_directory(name_pattern, extension);
    if (listing.cut) {
      alert_message({"Too many entries: only the first " + std::to_string(kMaxEntries) +
                     " are shown."});
    }
    const auto& entries = listing.entries;
    const int n = static_cast<int>(entries.size());
    auto entry_text = [&](int e) -> const std::string& {
      static const std::string none;
      return e >= 1 && e <= n ? entries[static_cast<std::size_t>(e - 1)] : none;
    };

    Cursor c;
    for (;;) {
      for (int cell = 1; cell <= kPageCells; ++cell) {
        VIDTEXT(fit(entry_text(c.first + cell - 1), kCellWidth), cell_row(cell), cell_col(cell),
                text_attr);
      }
      const std::string& current = entry_text(c.entry());
      VIDTEXT(current, cell_row(c.cell), cell_col(c.cell), highlight_attr);
      const std::string name = full_name(path, current);
      VIDTEXT(fit(name, kFullNameWidth), 6, 15, text_attr);

      const std::string k = console().getkey();
      VIDTEXT(current, cell_row(c.cell), cell_col(c.cell), text_attr);
      if (k == key::kEsc) {
        chosen = true;
        break;
      }
      if (k == key::kEnter) {
        if (n < 1) continue;
        if (current == ".." || c.entry() <= listing.dirs) {
          // Entering a directory (or its parent) reads it afresh.
          // One that went meanwhile is not entered: the listing is read afresh here.
          (void)change_dir(current == ".." ? std::string("..") : name);
          break;
        }
        std::string picked = name;
        result = TRIMFIXD(picked);
        chosen = true;
        break;
      }
      move_cursor(k, n, c);
    }
  }

  (void)change_dir(start_dir);  // back where it started, unless that went meanwhile
  RESTSCRN(saved);
}

}  // namespace tx
