// Inside the terminal backend: what its pieces share. The console
// (termcon.cpp) puts together the display drawn with curses
// (termdisplay.cpp, the only file that includes the curses header), the
// keyboard (terminput.cpp), the signal handlers (termsignals.cpp) and the way
// back to the terminal as the shell had it (termmodes.cpp).
#pragma once

#include <signal.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tx {

// ---- termmodes.cpp ------------------------------------------------------------
// The terminal's modes as the shell had them and the bytes that put it back,
// kept where a signal handler and exit() reach them.

// Saves the terminal's modes before curses changes them.
void save_shell_modes();
// Ctrl-S and Ctrl-Q become keys rather than flow control; false when the
// terminal's modes cannot be read.
[[nodiscard]] bool stop_flow_control();
// Keeps the bytes that put the terminal back (as much of them as there is
// room for), for restore_terminal.
void keep_way_back(std::string_view sequence);
// The program has the terminal now, or no longer: only while it has it does
// restore_terminal write anything.
void terminal_taken(bool taken);
// Puts the terminal back as the shell had it, once, when the program has
// it. Safe inside a signal handler.
void restore_terminal();
// Puts back the shell's modes only (a tool ended by a signal may have left
// its own).
void put_back_shell_modes();

// ---- termsignals.cpp ----------------------------------------------------------

// The terminal backend's signal handlers: Ctrl-C, the signals that end the
// program and the crashes put the terminal back and remove the new files of a
// replacement first; a resize and the return from Ctrl-Z are noted and wake
// the key wait.
class TerminalSignals {
 public:
  TerminalSignals() = default;
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Installs the handlers; a signal the program was started to ignore (nohup,
  // a background job) stays ignored.
  void install();
  // Puts back the handlers that install found.
  void uninstall();
  // The descriptor that becomes readable when a noted signal arrives; -1 when
  // there is none.
  static int wake_fd();
  // What arrived since the last call; a return from Ctrl-Z counts as a resize
  // too, since the terminal may show anything by then.
  struct Arrived {
    bool resized = false;
    bool continued = false;
  };
  static Arrived take();
  // The size may have changed while the terminal was handed over.
  static void note_resize();

 private:
  struct sigaction old_[NSIG] = {};
  std::vector<int> caught_;
};

// ---- terminput.cpp ------------------------------------------------------------

// The keyboard: raw bytes read from the terminal, turned into key texts by
// the key decoder, and queued until asked for.
class TerminalInput {
 public:
  // The terminal's name, and the key sequences of its description (bytes,
  // key text) that the decoder takes besides its own.
  void set_terminal(std::string_view terminal, const std::vector<std::pair<std::string, std::string>>& sequences);
  bool has_key() const { return !keys_.empty(); }
  std::string take_key();
  // Waits for bytes from the keyboard, or for wake_fd to become readable, and
  // decodes what came; keep false drops the keys (typed at a screen that
  // cannot be seen). Ends the program when the terminal went away.
  void wait(int wake_fd, bool keep);
  // Keys typed ahead go: those queued, a partly received sequence, and (with
  // flush) those the terminal still holds.
  void discard(bool flush);
  // Forgets a partly received sequence.
  void reset() { decoder_.reset(); }

 private:
  void accept(const std::vector<std::string>& keys, bool keep);

  KeyDecoder decoder_;
  std::deque<std::string> keys_;
};

// ---- termdisplay.cpp ----------------------------------------------------------

// The curses side of the terminal: the program's modes, the terminal
// description, and the cells and cursor drawn at the top left, only what
// changed since the last showing; a notice instead while the terminal is
// smaller than the screen.
class TerminalDisplay {
 public:
  TerminalDisplay();
  ~TerminalDisplay();
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Takes the character type from the user's settings (a UTF-8 one, so that
  // the glyphs can be shown) and sets up the glyph of each byte.
  void choose_glyphs();
  // Starts curses on the terminal in the program's modes; false when the
  // terminal cannot show the screen.
  [[nodiscard]] bool open(const std::string& terminal);
  bool is_open() const { return curses_ != nullptr; }
  // Ends curses for good (after end() or leave()).
  void close();
  // The bytes that put the terminal back as the shell had it.
  std::string way_back() const;
  // The escape sequences of the function and editing keys that the terminal
  // description names, with their key texts.
  std::vector<std::pair<std::string, std::string>> key_sequences() const;

  // The first showing is of a blank screen with the cursor hidden.
  void begin();
  // Shows the cells and the cursor, or the notice when the terminal is too
  // small.
  void show(const ScreenCells& cells, const CursorState& cursor);
  // The terminal's size may have changed: read it, and draw everything anew.
  void resize();
  // Back from Ctrl-Z or from a child: the cursor's shape and visibility on
  // the terminal are not known.
  void forget_cursor();
  bool too_small() const { return too_small_; }
  void beep();

  // Leaves curses: the cursor's shape back if it was set (end), the screen
  // blank for a child too (hand_over), or nothing more (leave).
  void end();
  void hand_over();
  void leave();
  // Bytes written while curses is off: a clear screen; plain style and the
  // normal cursor; the last screen with the cursor where the program set it.
  void send_clear_screen();
  void send_plain();
  void send_last_screen(const ScreenCells& cells, const CursorState& cursor);

  enum class Colours { None, Eight, Sixteen };

 private:
  struct Curses;  // the curses screen (termdisplay.cpp)

  void read_capabilities();
  void set_up_colours();
  void check_size();
  void show_notice();
  void draw_cursor(const CursorState& cursor);
  void send_cursor_shape(int ps);
  std::string final_screen(const ScreenCells& cells, const CursorState& cursor) const;

  std::unique_ptr<Curses> curses_;
  bool too_small_ = false;
  Colours colours_ = Colours::None;
  wchar_t glyphs_[256] = {};
  ScreenCells shadow_{};
  bool shadow_valid_ = false;
  int shape_sent_ = 0;   // DECSCUSR parameter last sent, 0 none
  int visibility_ = -1;  // curs_set value in use, -1 unknown

  // Terminfo strings.
  std::string set_style_, reset_style_, cursor_normal_, exit_screen_, clear_screen_;
  std::string cursor_address_, set_fg_, set_bg_, bold_, blink_, dim_, reverse_, plain_;
};

}  // namespace tx
