// The text-mode toolkit: everything that draws. Screen images, boxes,
// messages and keys, the text entry field and dialog, the pick lists and the
// file selector. Rows and columns count from 1 unless said. The helpers that
// draw nothing (text lists, trimming, sorting, directory scans) are util's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "util/util.h"

namespace tx {

// ---- Colours ------------------------------------------------------------------

// DOS colour numbers, as the foreground and background parameters take them.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kGrey = 7;
}  // namespace colour

// The screen attribute (background * 16 + foreground, + 8 bright, + 128
// blinking) of each role that text plays on the program's screens.
namespace attr {
inline constexpr int kPrompt = 0x07;   // grey on black: a question, a line of plain text
inline constexpr int kValue = 0x70;    // black on grey: an answer as it was taken
inline constexpr int kWorking = 0x8F;  // blinking bright white: work goes on, or a warning
inline constexpr int kTitle = 0x0F;    // bright white: titles, instructions, the banner
inline constexpr int kFrame = 0x07;    // grey on black: frames and borders
}  // namespace attr

// The colours of a framed list or selector (DOS colour numbers): frame and
// items on one background, the current item in the highlight. The defaults
// are the program's own: grey on black, the highlight black on grey.
struct ListColours {
  int frame_fg = colour::kGrey;
  int item_fg = colour::kGrey;
  int bg = colour::kBlack;
  int highlight_fg = colour::kBlack;
  int highlight_bg = colour::kGrey;
};

// ---- Screen images (rows and columns from 0) ------------------------------

using Image = std::vector<std::uint8_t>;  // the run-length byte form

// A rectangle of cells to encode: rows x cols, row by row.
struct ImageRect {
  int top = 0, left = 0, rows = 0, cols = 0;
  std::vector<Cell> cells;
};
// Encodes a rectangle as records (repeat records for runs of equal cells).
// placed = true leaves room for the 2-byte base and gives offsets relative to
// the rectangle's own top left.
Image encode_image(const ImageRect& rect, bool placed);
// Paints an image into a cell array with the given base offset.
void paint_image(const Image& image, bool placed, int base, ScreenCells& cells);

// Paints a full-screen image (rows 1 to 24; line 25 is never touched).
void SHOWSCRN(const Image& image);
// Paints a placed image with its top left at a row and column (from 0).
void SHOWAT(const Image& image, int row, int col);

// The program's fixed screens and boxes.
const Image& XREFSCRN();  // the cross-reference frame with its instructions
const Image& SELROUT();   // the SELECT ROUTINES frame with its instructions
const Image& DBWARN();    // the warning before the database is built
const Image& MENULEFT();  // the main menu's left half
const Image& MENURGHT();  // the main menu's right half
const Image& DESCBOX();   // the program's description box under the menu
const Image& PUBBOX();    // the publisher's box under the menu
const Image& PUBPANEL();  // the publisher's panel of the farewell screen
// The 80-character banner of line 25.
const std::string& banner_line();

// ---- Boxes, messages and keys ---------------------------------------------

// The title frame with which most full screens begin: a cleared screen, the
// shaded border, the centred title, the banner, and the help footer only
// when the flag is 1.
void TMTITLE(const std::string& title, int footer);
inline constexpr int kNoFooter = 0;
inline constexpr int kWithFooter = 1;

// DRAWBOX's frame styles, and whether the inside is filled with blanks.
namespace frame {
inline constexpr int kSingle = 1;
inline constexpr int kDouble = 2;
inline constexpr int kHalfBlocks = 3;
inline constexpr int kBlock = 4;
inline constexpr int kLightShade = 5;
inline constexpr int kShade = 6;
inline constexpr int kDarkShade = 7;
inline constexpr int kNoFill = 0;
inline constexpr int kFill = 1;
}  // namespace frame

// A framed box of width by height cells in a frame style, its inside filled
// with blanks in the fill colours when fill is 1.
void DRAWBOX(int top, int left, int width, int height, int style, int frame_fg, int frame_bg,
             int fill, int fill_fg, int fill_bg);
// A centred box of lines 1..count that waits for one key and puts the
// screen back.
void MESSAGE(TextList& lines, int count, int style, int frame_fg, int frame_bg, int text_fg,
             int text_bg);
// The program's alert: SWEEPSND 1, then MESSAGE style 1 with 7, 0, 0, 7.
void alert_message(const std::vector<std::string>& lines);
// Rectangle stack: element 1 holds the count (the caller sets it to 0).
using RectStack = std::vector<int>;
// Saves a rectangle of the screen on the stack; 1 when it does not fit.
int PUSHRECT(RectStack& stack, int top, int left, int bottom, int right);
// Puts the last saved rectangle back on the screen; 1 when there is none.
int POPRECT(RectStack& stack);
// Waits for one key and throws it away.
void PAUSE();
// Throws away the keys typed ahead.
void CLEARKBD();
// Waits for a key of the set (letters in either case); returns it upper-cased.
std::string WAITCHAR(const std::string& allowed);
// The function-key number of a scan code: F1 to F10 1 to 10, Shift-F1 to
// Alt-F10 11 to 40; 0 for any other key.
int CHKFUNC(int scan);

// ---- Directory scanning ------------------------------------------------------

// Tells the user of the crowded directories of GETDIRS, if any: the first by
// name, the others by their number.
void tell_crowded_directories(const std::vector<std::string>& crowded);

// ---- Text entry field and dialog -------------------------------------------

// The exit codes of the text entry field: the key that ended it.
namespace field_exit {
inline constexpr int kUp = 1;
inline constexpr int kPgUp = 2;
inline constexpr int kDown = 3;
inline constexpr int kPgDn = 4;
inline constexpr int kEnter = 5;
inline constexpr int kTab = 6;
inline constexpr int kEsc = 7;
}  // namespace field_exit

// The case modes of the entry field: as typed, upper case, lower case.
inline constexpr int kAsTyped = 0;
inline constexpr int kUpperCase = 1;
inline constexpr int kLowerCase = 2;

// The text entry field: a fixed-width text edited at a row and column until
// one of the enabled exit keys (each flag 1 enables one) ends it.
void TXTINPUT(int exit_up, int exit_pgup, int exit_down, int exit_pgdn, int exit_enter,
              int exit_tab, int exit_esc, int length, std::string& text, int col, int row,
              int fg, int bg, int case_mode, int& exit_code);
// The keys that end an entry, as TXTINPUT's seven flags.
struct FieldExits {
  int up = 0, pgup = 0, down = 0, pgdn = 0, enter = 0, tab = 0, esc = 0;
};
inline constexpr FieldExits kEnterOrEsc{.enter = 1, .esc = 1};
inline void TXTINPUT(const FieldExits& exits, int length, std::string& text, int col, int row,
                     int fg, int bg, int case_mode, int& exit_code) {
  TXTINPUT(exits.up, exits.pgup, exits.down, exits.pgdn, exits.enter, exits.tab, exits.esc, length,
           text, col, row, fg, bg, case_mode, exit_code);
}
// The program's entry: upper case, black on grey; Esc restarts the program.
std::string TMTEXTIN(const std::string& text, int length, int row, int col);

// Where DIALOG puts its box: at the top, centred, or at the bottom.
inline constexpr int kDialogTop = 0;
inline constexpr int kDialogCentred = 1;
inline constexpr int kDialogBottom = 2;
// A prompt box: lines above, a framed entry field, lines below; the screen
// is put back when the entry ends.
void DIALOG(TextList& lines, int above, int below, int field_length, int frame_fg, int frame_bg,
            int text_fg, int text_bg, int placement, std::string& text, int& exit_code);
// TXTINPUT's editing of one key, apart from the screen: text is exactly
// length characters, position 1..length. Returns the exit code the key asks
// for (1..7 for Up, PgUp, Down, PgDn, Enter, Tab, Esc) or 0; whether that code
// ends the entry is the caller's decision.
int edit_field_key(const std::string& key, std::string& text, int length, int& position,
                   bool& insert, int case_mode);

// ---- Scrolling pick lists ---------------------------------------------------
// The arithmetic of both boxes, as plain functions on the current item, the
// first visible item, the number of items and the window height. An empty
// list (count below 1) never moves: current and first stay 1.

// Start: a choice above count is lowered to count; current and first are the
// choice when it is above 1, else 1.
void pick_start(int& choice, int count, int& current, int& first);
// Up arrow; false when the move was stopped at item 1 (nothing moved).
bool pick_up(int& current, int& first, int count, int rows);
void pick_down(int& current, int& first, int count, int rows);
void pick_home(int& current, int& first, int count, int rows);
void pick_end(int& current, int& first, int count, int rows);
void pick_pgdn(int& current, int& first, int count, int rows);
void pick_pgup(int& current, int& first, int count, int rows);
// A movement key by scan code (Home, Up, PgUp, End, Down, PgDn); false for
// any other code. up is set for the tagging list's
// direction: true after a move up, false after Down or an Up stopped at 1.
bool pick_move(int scan, int& current, int& first, int count, int rows, bool& up);
// The initial-letter search: the first item after current up to count whose
// first character equals letter ignoring ASCII case, else the first from 1
// up to the one before current; 0 when none.
int pick_find(const TextList& items, int count, int current, char letter);
// The search as a move: a found item becomes current and first.
bool pick_letter(const TextList& items, char letter, int& current, int& first, int count);
// Space or Enter of the tagging list: toggles the current item's tag, then
// one move up (up true) or down, as the arrow keys move; up follows the move.
void pick_toggle(std::vector<int>& tags, int& current, int& first, int count, int rows, bool& up);
// A tag as the tagging list reads it: 1 tagged; entries beyond the array are
// untagged.
bool pick_tagged(const std::vector<int>& tags, int item);

// SCROLBOX's table of permitted ending keys (from 1): entries 1 to 40 the
// function keys by CHKFUNC's numbers, then Esc and Tab. A key that ends the
// list gives its entry's number negated as the choice.
inline constexpr int kEscSlot = 41;
inline constexpr int kTabSlot = 42;

// The pick list: a framed window over items 1..count; Enter picks the
// highlighted item, a permitted function key, Esc or Tab ends it too.
void SCROLBOX(TextList& items, int width, int rows, int left, int top, int frame_fg, int item_fg,
              int bg, int highlight_bg, int highlight_fg, int save, int count,
              const std::vector<int>& keys, int& choice, std::string& text, int& error);
// The tagging list: Space or Enter tags and untags items, F10 tags them all,
// Esc ends it; mark is the character that shows a tag.
void TMTGSCBX(TextList& items, std::vector<int>& tags, int& mark, int width, int rows, int left,
              int top, int frame_fg, int item_fg, int bg, int highlight_bg, int highlight_fg,
              int save, int count, int& choice, int& error);

// A pick list's window: width and rows of the items, the column and row of
// its top left corner, its colours, and whether the screen beneath is put
// back at the end.
struct ListWindow {
  int width = 0;
  int rows = 0;
  int left = 0;
  int top = 0;
  ListColours colours{};
  bool save = true;
};
inline void SCROLBOX(TextList& items, const ListWindow& w, int count, const std::vector<int>& keys,
                     int& choice, std::string& text, int& error) {
  const ListColours& c = w.colours;
  SCROLBOX(items, w.width, w.rows, w.left, w.top, c.frame_fg, c.item_fg, c.bg, c.highlight_bg,
           c.highlight_fg, w.save ? 1 : 0, count, keys, choice, text, error);
}
inline void TMTGSCBX(TextList& items, std::vector<int>& tags, int& mark, const ListWindow& w,
                     int count, int& choice, int& error) {
  const ListColours& c = w.colours;
  TMTGSCBX(items, tags, mark, w.width, w.rows, w.left, w.top, c.frame_fg, c.item_fg, c.bg,
           c.highlight_bg, c.highlight_fg, w.save ? 1 : 0, count, choice, error);
}
// The tagging list remembers the direction of its last vertical move for the
// run (in the host's run state, which a restart drops); this forgets it.
void reset_tag_direction();

// ---- File selector -----------------------------------------------------------

// Lets the user walk the directories of the current drive and pick a file
// matching name_pattern.extension; result stays as it was on Esc.
void SelectFile(const std::string& name_pattern, const std::string& extension, int frame_fg,
                int frame_bg, int text_fg, int text_bg, int highlight_fg, int highlight_bg,
                std::string& result);
inline void SelectFile(const std::string& name_pattern, const std::string& extension,
                       const ListColours& c, std::string& result) {
  SelectFile(name_pattern, extension, c.frame_fg, c.bg, c.item_fg, c.bg, c.highlight_fg,
             c.highlight_bg, result);
}
}  // namespace tx
