// The terminal backend: the 80 by 25 cells drawn with ncursesw at the top
// left of the terminal, the keyboard read as raw bytes and turned into key
// texts by the key decoder, and the terminal put back on every way out.
// This is the only file that includes the curses header.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <thread>

#include "platform/host.h"
#include "platform/safewrite.h"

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
namespace {

using Clock = std::chrono::steady_clock;

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscWaitMs = 50;
// The pace of an animation step: the menu's 20-step slide takes about a
// quarter of a second.
constexpr auto kFrameInterval = std::chrono::milliseconds(12);
// Long work shows the screen at most this often (about 60 times a second):
// more is not seen, and every showing costs a terminal write.
constexpr auto kUpdateInterval = std::chrono::microseconds(16667);

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// ---------------------------------------------------------------------------
// What a signal handler needs to put the terminal back: prepared while the
// terminal is set up, used with async-signal-safe calls only.

struct RestoreData {
  termios original{};
  bool have_termios = false;
  char sequence[512] = {};
  std::size_t length = 0;
};
RestoreData g_restore;
volatile std::sig_atomic_t g_curses_on = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake[2] = {-1, -1};  // a signal wakes the key wait through this pipe
bool g_console_exists = false;

// Puts the terminal back as the shell had it. Safe inside a signal handler.
void restore_terminal() {
  if (g_curses_on == 0) return;
  g_curses_on = 0;
  write_all(STDOUT_FILENO, std::string_view(g_restore.sequence, g_restore.length));
  if (g_restore.have_termios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore.original);
}

void wake() {
  if (g_wake[1] >= 0) {
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], "!", 1);
    errno = saved;
  }
}

// Ctrl-C: restore, remove the new files of a replacement (the old files stay
// as they were), end.
void on_interrupt(int) {
  restore_terminal();
  remove_scratch_files();
  _exit(130);
}

// SIGTERM, SIGHUP, SIGQUIT and the crashes: the same, then die of the signal.
void on_deadly(int sig) {
  restore_terminal();
  remove_scratch_files();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void on_resize(int) {
  g_resized = 1;
  wake();
}

void on_continue(int) {
  g_continued = 1;
  wake();
}

constexpr int kDeadlySignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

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

// The program's character handling needs a UTF-8 locale; only the character
// type is taken from the user's settings, so that numbers keep the period.
void choose_locale() {
  std::setlocale(LC_CTYPE, "");
  if (locale_is_utf8()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && locale_is_utf8()) return;
  }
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

enum class Colours { None, Eight, Sixteen };

// How one cell is shown: its character, curses attributes and colours.
struct Look {
  wchar_t ch;
  attr_t attrs;
  short fg, bg;  // curses colours
  short pair;
};

class TerminalConsole : public Console {
 public:
  TerminalConsole() { g_console_exists = true; }
  ~TerminalConsole() override;
  bool start();

  void flush() override;
  void update() override;
  void frame() override;
  std::string getkey() override;
  void discard_typeahead() override;
  void bell() override;
  void suspend() override;
  void resume() override;
  bool is_terminal() const override { return true; }
  void abandon() override;
  void finish() override;

 private:
  void read_capabilities();
  void set_up_colours();
  void add_terminal_keys();
  void install_signals();
  void take_signals();
  void check_size();
  void show_notice();
  void draw_cursor();
  void send_cursor_shape(int ps);
  Look look(Cell c) const;
  void wait_for_input();
  void accept(const std::vector<std::string>& keys);
  std::string final_screen() const;

  SCREEN* screen_ = nullptr;
  bool active_ = false;    // curses has the terminal
  bool finished_ = false;  // finish() ran
  bool too_small_ = false;
  Colours colours_ = Colours::None;
  wchar_t glyphs_[256] = {};
  KeyDecoder decoder_;
  std::deque<std::string> keys_;
  ScreenCells shadow_{};
  bool shadow_valid_ = false;
  int shape_sent_ = 0;   // DECSCUSR parameter last sent, 0 none
  int visibility_ = -1;  // curs_set value in use, -1 unknown
  Clock::time_point next_frame_{};
  Clock::time_point next_update_{};  // update() shows nothing before this

  // Terminfo strings.
  std::string set_style_, reset_style_, cursor_normal_, exit_screen_, clear_screen_;
  std::string cursor_address_, set_fg_, set_bg_, bold_, blink_, dim_, reverse_;

  struct sigaction old_actions_[NSIG] = {};
  std::vector<int> caught_;
};

bool TerminalConsole::start() {
  choose_locale();
  for (int b = 0; b < 256; ++b) glyphs_[b] = decode_glyph(cp437_utf8(static_cast<std::uint8_t>(b)));

  g_restore.have_termios = tcgetattr(STDIN_FILENO, &g_restore.original) == 0;
  const char* term_env = std::getenv("TERM");
  const std::string terminal = term_env != nullptr ? term_env : "";
  if (terminal.empty()) return false;
  screen_ = newterm(terminal.c_str(), stdout, stdin);
  if (screen_ == nullptr) return false;
  set_term(screen_);
  read_capabilities();
  if (cursor_address_.empty()) {  // a terminal that cannot place text cannot show the screen
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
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
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }
  set_up_colours();

  // The way back, prepared now for the signal handlers.
  std::string back = "\x18";  // CAN ends a sequence cut short by the signal
  if (!set_style_.empty()) back += reset_style_;
  back += cap("sgr0") + cursor_normal_;
  back += exit_screen_.empty() ? clear_screen_ : exit_screen_;
  g_restore.length = std::min(back.size(), sizeof g_restore.sequence);
  std::memcpy(g_restore.sequence, back.data(), g_restore.length);

  decoder_ = KeyDecoder(terminal);
  add_terminal_keys();

  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  install_signals();
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(restore_terminal);
    exit_hook = true;
  }

  active_ = true;
  g_curses_on = 1;
  curs_set(0);
  visibility_ = 0;
  check_size();
  werase(stdscr);
  return true;
}

TerminalConsole::~TerminalConsole() {
  if (active_) {
    if (shape_sent_ != 0) write_all(STDOUT_FILENO, reset_style_);
    endwin();
    active_ = false;
  }
  g_curses_on = 0;
  for (int sig : caught_) sigaction(sig, &old_actions_[sig], nullptr);
  if (screen_ != nullptr) delscreen(screen_);
  g_console_exists = false;
}

void TerminalConsole::read_capabilities() {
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
}

void TerminalConsole::set_up_colours() {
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

void TerminalConsole::add_terminal_keys() {
  static const char* const kFunctionCaps[10] = {"kf1", "kf2", "kf3", "kf4", "kf5",
                                                "kf6", "kf7", "kf8", "kf9", "kf10"};
  for (int i = 0; i < 10; ++i) {
    const std::string s = cap(kFunctionCaps[i]);
    if (s.size() >= 2 && s[0] == '\x1b') decoder_.add_sequence(s, key::ext(scancode::kF1 + i));
  }
  static const std::pair<const char*, int> kEditCaps[] = {
      {"khome", scancode::kHome}, {"kcuu1", scancode::kUp},   {"kpp", scancode::kPgUp},
      {"kcub1", scancode::kLeft}, {"kcuf1", scancode::kRight}, {"kend", scancode::kEnd},
      {"kcud1", scancode::kDown}, {"knp", scancode::kPgDn},   {"kich1", scancode::kIns},
      {"kdch1", scancode::kDel}};
  for (auto [name, scan] : kEditCaps) {
    const std::string s = cap(name);
    if (s.size() >= 2 && s[0] == '\x1b') decoder_.add_sequence(s, key::ext(scan));
  }
}

void TerminalConsole::install_signals() {
  auto install = [this](int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    if (sigaction(sig, &sa, &old_actions_[sig]) != 0) return;
    caught_.push_back(sig);
    // A signal the program was started to ignore (nohup, a background job)
    // stays ignored.
    const bool may_be_ignored = sig == SIGINT || sig == SIGQUIT || sig == SIGHUP || sig == SIGTERM;
    if (may_be_ignored && old_actions_[sig].sa_handler == SIG_IGN) sigaction(sig, &old_actions_[sig], nullptr);
  };
  install(SIGINT, on_interrupt);
  for (int sig : kDeadlySignals) install(sig, on_deadly);
  install(SIGWINCH, on_resize);
  install(SIGCONT, on_continue);
}

void TerminalConsole::take_signals() {
  if (g_wake[0] >= 0) {
    char junk[64];
    while (::read(g_wake[0], junk, sizeof junk) > 0) {
    }
  }
  if (g_continued != 0) {  // back from Ctrl-Z: the terminal may show anything
    g_continued = 0;
    g_resized = 1;
    shape_sent_ = 0;
    visibility_ = -1;
  }
  if (g_resized != 0) {
    g_resized = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resizeterm(ws.ws_row, ws.ws_col);
    }
    check_size();
    werase(stdscr);
    clearok(curscr, TRUE);
    shadow_valid_ = false;
  }
}

void TerminalConsole::check_size() { too_small_ = LINES < kScreenRows || COLS < kScreenCols; }

void TerminalConsole::show_notice() {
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

Look TerminalConsole::look(Cell c) const {
  const int fg = c.attr & 15;
  const int bg = (c.attr >> 4) & 7;
  Look l{glyphs_[c.ch], (c.attr & 128) != 0 ? A_BLINK : A_NORMAL, kCursesColour[fg & 7],
         kCursesColour[bg], 0};
  switch (colours_) {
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

void TerminalConsole::send_cursor_shape(int ps) {
  if (set_style_.empty() || ps == shape_sent_) return;
  const std::string s = with_params(set_style_, ps);
  write_all(STDOUT_FILENO, s);
  shape_sent_ = ps;
}

void TerminalConsole::draw_cursor() {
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

void TerminalConsole::flush() {
  if (!active_) return;
  next_update_ = Clock::now() + kUpdateInterval;
  take_signals();
  if (too_small_) {
    show_notice();
    return;
  }
  for (int i = 0; i < kScreenCells; ++i) {
    if (shadow_valid_ && cells[i] == shadow_[i]) continue;
    const Look l = look(cells[i]);
    const wchar_t text[2] = {l.ch, L'\0'};
    cchar_t cc;
    setcchar(&cc, text, l.attrs, l.pair, nullptr);
    mvwadd_wch(stdscr, i / kScreenCols, i % kScreenCols, &cc);
  }
  shadow_ = cells;
  shadow_valid_ = true;
  draw_cursor();
  wnoutrefresh(stdscr);
  doupdate();
  if (cursor.visible) send_cursor_shape(cursor.shape == CursorShape::Block ? 1 : 3);
}

void TerminalConsole::update() {
  if (Clock::now() >= next_update_) flush();
}

void TerminalConsole::frame() {
  const auto now = Clock::now();
  if (now < next_frame_) std::this_thread::sleep_for(next_frame_ - now);
  flush();
  next_frame_ = Clock::now() + kFrameInterval;
}

void TerminalConsole::accept(const std::vector<std::string>& keys) {
  if (too_small_) return;  // keys typed at a screen that cannot be seen go
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void TerminalConsole::wait_for_input() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int n = poll(fds, g_wake[0] >= 0 ? 2 : 1, decoder_.pending() ? kEscWaitMs : -1);
  std::vector<std::string> decoded;
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    end_program(1);
  }
  if (n == 0) {
    decoder_.timeout(decoded);
    accept(decoded);
    return;
  }
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  char buf[256];
  const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
  if (r > 0) {
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(r)), decoded);
    accept(decoded);
  } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
    end_program(1);  // the terminal went away
  }
}

std::string TerminalConsole::getkey() {
  for (;;) {
    flush();
    if (!keys_.empty()) {
      std::string k = std::move(keys_.front());
      keys_.pop_front();
      return k;
    }
    if (!active_) end_program(1);  // no terminal to read from
    wait_for_input();
  }
}

void TerminalConsole::discard_typeahead() {
  if (active_) tcflush(STDIN_FILENO, TCIFLUSH);
  keys_.clear();
  decoder_.reset();
}

void TerminalConsole::bell() {
  if (active_) {
    beep();
  } else {
    write_all(STDOUT_FILENO, "\a");
  }
}

void TerminalConsole::suspend() {
  if (!active_) return;
  flush();  // what long work left unshown, before the child's screen
  if (shape_sent_ != 0) {
    write_all(STDOUT_FILENO, reset_style_);
    shape_sent_ = 0;
  }
  werase(stdscr);
  wnoutrefresh(stdscr);
  doupdate();
  endwin();
  g_curses_on = 0;
  active_ = false;
  // The child starts on a clear screen, as after CLS.
  write_all(STDOUT_FILENO, clear_screen_);
}

void TerminalConsole::resume() {
  if (active_ || finished_ || screen_ == nullptr) return;
  active_ = true;
  g_curses_on = 1;
  g_resized = 1;  // the size may have changed meanwhile
  visibility_ = -1;
  shape_sent_ = 0;
  decoder_.reset();
  flush();  // the first update after endwin takes the terminal back
}

void TerminalConsole::abandon() {
  if (finished_ || screen_ == nullptr) return;
  finished_ = true;
  if (active_) {
    endwin();
    active_ = false;
    g_curses_on = 0;
  }
  // A tool ended by the signal may have left its own modes and colours.
  if (g_restore.have_termios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_restore.original);
  const std::string back = cap("sgr0") + cursor_normal_;
  write_all(STDOUT_FILENO, back);
}

// The last screen for the normal screen: clear, each row with its colours,
// then the cursor where the program left it.
std::string TerminalConsole::final_screen() const {
  std::string out = clear_screen_.empty() ? "\x1b[H\x1b[2J" : clear_screen_;
  const std::string plain = cap("sgr0");
  const int rows = std::min(kScreenRows, LINES);
  const int cols = std::min(kScreenCols, COLS);
  for (int r = 0; r < rows; ++r) {
    out += with_params(cursor_address_, r, 0);
    int current = -1;
    for (int c = 0; c < cols; ++c) {
      const Cell cell = cells[r * kScreenCols + c];
      if (cell.attr != current) {
        current = cell.attr;
        const Look l = look(cell);
        out += plain;
        if ((l.attrs & A_BOLD) != 0) out += bold_;
        if ((l.attrs & A_DIM) != 0) out += dim_;
        if ((l.attrs & A_BLINK) != 0) out += blink_;
        if ((l.attrs & A_REVERSE) != 0) out += reverse_;
        if (colours_ != Colours::None) out += with_params(set_fg_, l.fg) + with_params(set_bg_, l.bg);
      }
      const Look l = look(cell);
      char mb[MB_LEN_MAX];
      std::mbstate_t state{};
      const std::size_t n = std::wcrtomb(mb, l.ch, &state);
      if (n == static_cast<std::size_t>(-1)) {
        out += '?';
      } else {
        out.append(mb, n);
      }
    }
    out += plain;
  }
  out += with_params(cursor_address_, std::clamp(cursor.row, 1, kScreenRows) - 1,
                     std::clamp(cursor.col, 1, kScreenCols) - 1);
  out += cursor_normal_;
  return out;
}

void TerminalConsole::finish() {
  if (finished_ || screen_ == nullptr) return;
  finished_ = true;
  if (active_) {
    if (shape_sent_ != 0) write_all(STDOUT_FILENO, reset_style_);
    shape_sent_ = 0;
    endwin();
    active_ = false;
    g_curses_on = 0;
  }
  const std::string out = final_screen();
  write_all(STDOUT_FILENO, out);
  tcdrain(STDOUT_FILENO);
}

}  // namespace

std::unique_ptr<Console> make_terminal_console() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return nullptr;
  if (g_console_exists) return nullptr;  // one terminal, one console
  auto con = std::make_unique<TerminalConsole>();
  if (!con->start()) return nullptr;
  return con;
}

}  // namespace tx
