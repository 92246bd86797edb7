// The terminal display: the 80 by 25 cells drawn with ncursesw at the top
// left of the terminal, in the modes the program needs, and the cursor as
// the program sets it. While the terminal is smaller than the screen a
// notice takes its place. This is the only file that includes the curses
// header.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/host.h"
#include "platform/terminal.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
// Curses names that would otherwise rewrite ordinary words below.
#undef timeout
#undef erase
#undef clear
#undef refresh
#undef move
#undef getch
#undef scroll
#undef border
#undef box

namespace tx {

struct TerminalDisplay::Curses {
  explicit Curses(SCREEN* s) : screen(s) {}
  ~Curses() { delscreen(screen); }
  Curses(const Curses&) = delete;
  Curses& operator=(const Curses&) = delete;
  SCREEN* screen;
};

namespace {

using Colours = TerminalDisplay::Colours;

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The text in lines of at most width characters, broken at blanks; a word
// longer than a line is cut where the line ends.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) end_line();
    while (word.size() > width) {
      end_line();
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  end_line();
  return lines;
}

// A terminfo string, without its padding specifications; empty when absent.
std::string cap(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string with_params(const std::string& capability, long a, long b = 0) {
  if (capability.empty()) return {};
  const char* s = tiparm(capability.c_str(), a, b);
  return s != nullptr ? s : std::string{};
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

wchar_t decode_glyph(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  wchar_t wc = 0;
  if (s[0] < 0x80) {
    wc = s[0];
  } else if ((s[0] & 0xE0) == 0xC0) {
    wc = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  } else if ((s[0] & 0xF0) == 0xE0) {
    wc = ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  }
  return wcwidth(wc) == 1 ? wc : L'?';
}

// How one cell is shown: its character, curses attributes and colours.
struct Look {
  wchar_t ch;
  attr_t attrs;
  short fg, bg;  // curses colours
  short pair;
};

Look look(Cell c, Colours colours, const wchar_t (&glyphs)[256]) {
  const int fg = c.attr & 15;
  const int bg = (c.attr >> 4) & 7;
  Look l{glyphs[c.ch], (c.attr & 128) != 0 ? A_BLINK : A_NORMAL, kCursesColour[fg & 7],
         kCursesColour[bg], 0};
  switch (colours) {
    case Colours::Sixteen:
      l.fg = static_cast<short>(l.fg + (fg & 8));
      l.pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case Colours::Eight:
      if ((fg & 8) != 0) l.attrs |= A_BOLD;
      l.pair = static_cast<short>(bg * 8 + (fg & 7));
      if (l.pair == 0) {  // black on black: a blank, or dark grey as dim grey
        l.pair = 7;
        l.fg = COLOR_WHITE;
        if ((fg & 8) != 0) {
          l.attrs = (l.attrs & ~A_BOLD) | A_DIM;
        } else {
          l.ch = L' ';
        }
      }
      break;
    case Colours::None:
      if ((fg & 8) != 0) l.attrs |= A_BOLD;
      if (bg != 0) l.attrs |= A_REVERSE;
      if ((fg & 7) == bg) l.ch = L' ';
      break;
  }
  return l;
}

// Writes to the terminal outside curses. A terminal that takes no more
// bytes shows what it has: there is nothing else to tell it.
void send(std::string_view bytes) { (void)write_all(STDOUT_FILENO, bytes); }

}  // namespace

TerminalDisplay::TerminalDisplay() = default;

TerminalDisplay::~TerminalDisplay() = default;

// The program's character handling needs a UTF-8 locale; only the character
// type is taken from the user's settings, so that numbers keep the period.
void TerminalDisplay::choose_glyphs() {
  std::setlocale(LC_CTYPE, "");
  if (!locale_is_utf8()) {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (std::setlocale(LC_CTYPE, name) != nullptr && locale_is_utf8()) break;
    }
  }
  for (int b = 0; b < 256; ++b) glyphs_[b] = decode_glyph(cp437_utf8(static_cast<std::uint8_t>(b)));
}

bool TerminalDisplay::open(const std::string& terminal) {
  SCREEN* screen = newterm(terminal.c_str(), stdout, stdin);
  if (screen == nullptr) return false;
  curses_ = std::make_unique<Curses>(screen);
  set_term(screen);
  read_capabilities();
  if (cursor_address_.empty()) {  // a terminal that cannot place text cannot show the screen
    endwin();
    curses_.reset();
    return false;
  }

  // cbreak keeps Ctrl-C a signal; keypad stays off because the key decoder
  // reads every byte itself. Flow control would let Ctrl-S freeze the screen.
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  // Without this, curses leaves an update half done when a key is waiting;
  // the screen must go out whole before the key is read.
  typeahead(-1);
  if (stop_flow_control()) def_prog_mode();
  set_up_colours();
  return true;
}

void TerminalDisplay::close() { curses_.reset(); }

std::string TerminalDisplay::way_back() const {
  std::string back = "\x18";  // CAN ends a sequence cut short by the signal
  if (!set_style_.empty()) back += reset_style_;
  back += plain_ + cursor_normal_;
  back += exit_screen_.empty() ? clear_screen_ : exit_screen_;
  return back;
}

std::vector<std::pair<std::string, std::string>> TerminalDisplay::key_sequences() const {
  std::vector<std::pair<std::string, std::string>> sequences;
  static const char* const kFunctionCaps[10] = {"kf1", "kf2", "kf3", "kf4", "kf5",
                                                "kf6", "kf7", "kf8", "kf9", "kf10"};
  for (int i = 0; i < 10; ++i) {
    const std::string s = cap(kFunctionCaps[i]);
    if (s.size() >= 2 && s[0] == '\x1b') sequences.emplace_back(s, key::ext(scancode::kF1 + i));
  }
  static const std::pair<const char*, int> kEditCaps[] = {
      {"khome", scancode::kHome}, {"kcuu1", scancode::kUp},   {"kpp", scancode::kPgUp},
      {"kcub1", scancode::kLeft}, {"kcuf1", scancode::kRight}, {"kend", scancode::kEnd},
      {"kcud1", scancode::kDown}, {"knp", scancode::kPgDn},   {"kich1", scancode::kIns},
      {"kdch1", scancode::kDel}};
  for (auto [name, scan] : kEditCaps) {
    const std::string s = cap(name);
    if (s.size() >= 2 && s[0] == '\x1b') sequences.emplace_back(s, key::ext(scan));
  }
  return sequences;
}

void TerminalDisplay::read_capabilities() {
  set_style_ = cap("Ss");
  reset_style_ = cap("Se");
  if (reset_style_.empty() && !set_style_.empty()) reset_style_ = with_params(set_style_, 0);
  cursor_normal_ = cap("cnorm");
  exit_screen_ = cap("rmcup");
  clear_screen_ = cap("clear");
  cursor_address_ = cap("cup");
  set_fg_ = cap("setaf");
  set_bg_ = cap("setab");
  bold_ = cap("bold");
  blink_ = cap("blink");
  dim_ = cap("dim");
  reverse_ = cap("rev");
  plain_ = cap("sgr0");
}

void TerminalDisplay::set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colours_ = Colours::Sixteen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        init_pair(static_cast<short>(1 + bg * 16 + fg),
                  static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair 0 is the terminal's own default colours, so black on black (pair
    // number 0 here) is drawn differently (see look()).
    colours_ = Colours::Eight;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        if (bg * 8 + fg != 0) init_pair(static_cast<short>(bg * 8 + fg), kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
}

void TerminalDisplay::begin() {
  curs_set(0);
  visibility_ = 0;
  check_size();
  werase(stdscr);
}

void TerminalDisplay::check_size() { too_small_ = LINES < kScreenRows || COLS < kScreenCols; }

void TerminalDisplay::resize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  check_size();
  werase(stdscr);
  clearok(curscr, TRUE);
  shadow_valid_ = false;
}

void TerminalDisplay::forget_cursor() {
  shape_sent_ = 0;
  visibility_ = -1;
}

void TerminalDisplay::show_notice() {
  const std::string text = "TALMOREX needs a terminal of 80 by 25 (this one is " + std::to_string(COLS) +
                           " by " + std::to_string(LINES) + "). Please enlarge it. Keys typed meanwhile are ignored.";
  werase(stdscr);
  // The last column stays free, so that no line makes the terminal scroll.
  const auto lines = wrap_words(text, static_cast<std::size_t>(std::max(1, COLS - 1)));
  for (std::size_t r = 0; r < lines.size() && r < static_cast<std::size_t>(LINES); ++r) {
    mvwaddstr(stdscr, static_cast<int>(r), 0, lines[r].c_str());
  }
  if (visibility_ != 0) {
    curs_set(0);
    visibility_ = 0;
  }
  wnoutrefresh(stdscr);
  doupdate();
  shadow_valid_ = false;
}

void TerminalDisplay::send_cursor_shape(int ps) {
  if (set_style_.empty() || ps == shape_sent_) return;
  send(with_params(set_style_, ps));
  shape_sent_ = ps;
}

void TerminalDisplay::draw_cursor(const CursorState& cursor) {
  int want = 0;
  if (cursor.visible) {
    const bool block = cursor.shape == CursorShape::Block;
    // With DECSCUSR the shape is set apart from the visibility; without it
    // the very visible cursor stands for the block.
    want = set_style_.empty() && block ? 2 : 1;
    wmove(stdscr, std::clamp(cursor.row, 1, kScreenRows) - 1, std::clamp(cursor.col, 1, kScreenCols) - 1);
  }
  if (want != visibility_) {
    curs_set(want);
    visibility_ = want;
  }
}

void TerminalDisplay::show(const ScreenCells& cells, const CursorState& cursor) {
  if (too_small_) {
    show_notice();
    return;
  }
  for (int i = 0; i < kScreenCells; ++i) {
    if (shadow_valid_ && cells[i] == shadow_[i]) continue;
    const Look l = look(cells[i], colours_, glyphs_);
    const wchar_t text[2] = {l.ch, L'\0'};
    cchar_t cc;
    setcchar(&cc, text, l.attrs, l.pair, nullptr);
    mvwadd_wch(stdscr, i / kScreenCols, i % kScreenCols, &cc);
  }
  shadow_ = cells;
  shadow_valid_ = true;
  draw_cursor(cursor);
  wnoutrefresh(stdscr);
  doupdate();
  if (cursor.visible) send_cursor_shape(cursor.shape == CursorShape::Block ? 1 : 3);
}

void TerminalDisplay::beep() { ::beep(); }

void TerminalDisplay::end() {
  if (shape_sent_ != 0) send(reset_style_);
  shape_sent_ = 0;
  endwin();
}

void TerminalDisplay::hand_over() {
  if (shape_sent_ != 0) {
    send(reset_style_);
    shape_sent_ = 0;
  }
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  endwin();
}

void TerminalDisplay::leave() { endwin(); }

void TerminalDisplay::send_clear_screen() { send(clear_screen_); }

void TerminalDisplay::send_plain() { send(plain_ + cursor_normal_); }

// The last screen for the normal screen: clear, each row with its colours,
// then the cursor where the program left it.
std::string TerminalDisplay::final_screen(const ScreenCells& cells, const CursorState& cursor) const {
  std::string out = clear_screen_.empty() ? "\x1b[H\x1b[2J" : clear_screen_;
  const int rows = std::min(kScreenRows, LINES);
  const int cols = std::min(kScreenCols, COLS);
  for (int r = 0; r < rows; ++r) {
    out += with_params(cursor_address_, r, 0);
    int current = -1;
    for (int c = 0; c < cols; ++c) {
      const Cell cell = cells[r * kScreenCols + c];
      if (cell.attr != current) {
        current = cell.attr;
        const Look l = look(cell, colours_, glyphs_);
        out += plain_;
        if ((l.attrs & A_BOLD) != 0) out += bold_;
        if ((l.attrs & A_DIM) != 0) out += dim_;
        if ((l.attrs & A_BLINK) != 0) out += blink_;
        if ((l.attrs & A_REVERSE) != 0) out += reverse_;
        if (colours_ != Colours::None) out += with_params(set_fg_, l.fg) + with_params(set_bg_, l.bg);
      }
      const Look l = look(cell, colours_, glyphs_);
      char mb[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t n = std::wcrtomb(mb, l.ch, &state);
      if (n == static_cast<std::size_t>(-1)) {
        out += '?';
      } else {
        out.append(mb, n);
      }
    }
    out += plain_;
  }
  out += with_params(cursor_address_, std::clamp(cursor.row, 1, kScreenRows) - 1,
                     std::clamp(cursor.col, 1, kScreenCols) - 1);
  out += cursor_normal_;
  return out;
}

void TerminalDisplay::send_last_screen(const ScreenCells& cells, const CursorState& cursor) {
  send(final_screen(cells, cursor));
  tcdrain(STDOUT_FILENO);
}

}  // namespace tx
