// The console and DOS services layer: everything above this folder sees an
// 80 by 25 screen of code page 437 cells, key texts as the PC keyboard gives
// them, and DOS drives, paths and error codes. The terminal library stays
// inside this folder (one source file includes it).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tx {

// ---------------------------------------------------------------------------
// Non-local exits. Only the main module catches these.

struct RestartSignal {};
struct EndSignal {
  int status = 0;
};

// Abandon the current action: all files are closed and start-up runs again.
[[noreturn]] void restart_program();
// End the program (exit status 0 for a normal end).
[[noreturn]] void end_program(int status = 0);
// Write one line at the cursor and end the program with status 1.
[[noreturn]] void fatal_line(std::string_view line);

// ---------------------------------------------------------------------------
// Screen cells.

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenCols;

struct Cell {
  std::uint8_t ch = 32;
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};
using ScreenCells = std::array<Cell, kScreenCells>;

enum class CursorShape { Line, Block };
struct CursorState {
  int row = 1;  // 1..25
  int col = 1;  // 1..80
  bool visible = false;
  CursorShape shape = CursorShape::Line;
};

// A console owns the cell buffer and the keyboard. Its backends: the
// terminal (ncursesw), the headless console of the command line, and the
// scripted console of the tests (platform/scriptcon.h).
class Console {
 public:
  virtual ~Console() = default;

  ScreenCells cells{};
  CursorState cursor;

  // Make the terminal show the cell buffer and the cursor.
  virtual void flush() = 0;
  // The same during long work, where the screen may change far more often
  // than anyone can see: the terminal backend shows it at most about 60
  // times a second and lets the calls in between go. What they leave unshown
  // goes out with the next showing; reading a key, handing the terminal to a
  // child and the end show everything.
  virtual void update() { flush(); }
  // One step of an animation: shown at a pace a person can follow.
  virtual void frame() { flush(); }
  // Wait for one key (flushing first). A key text is one character, or a
  // zero byte and the scan code for an extended key.
  virtual std::string getkey() = 0;
  // Discard keys typed ahead.
  virtual void discard_typeahead() = 0;
  // The alert sound.
  virtual void bell() = 0;
  // Hand the terminal to a child process, and take it back.
  virtual void suspend() {}
  virtual void resume() {}
  // True for a console on a real terminal, whose foreground a child process
  // is given while it runs.
  virtual bool is_terminal() const { return false; }
  // The program ends on a signal while the terminal is handed over: the
  // terminal is left as the shell has it, and nothing more is drawn (finish
  // does nothing after this).
  virtual void abandon() {}
  // Text that the command interpreter writes while the terminal is handed
  // over (the terminal backend writes it to the terminal).
  virtual void child_output(std::string_view text);
  // Called once when the program ends: leave the last screen visible and the
  // cursor where the program set it.
  virtual void finish() {}
  // A line that ends the program (fatal_line): printed at the cursor.
  virtual void fatal_text(std::string_view line);
};

// The terminal backend (ncursesw). Returns null when stdin/stdout is not a
// terminal.
std::unique_ptr<Console> make_terminal_console();
// The console of the command-line commands: a cell buffer that is never
// shown and no keyboard. What the user must read goes to the standard error
// stream: the command interpreter's output and the line of a fatal end. A
// request for a key writes a line there and ends the program with status 1
// rather than waiting.
std::unique_ptr<Console> make_headless_console();
// The width in columns of the terminal that the standard error stream
// writes to; 0 when it does not write to a terminal.
int stderr_terminal_columns();

// Code page 437 byte -> UTF-8 text of its glyph (byte 0 as a blank).
const char* cp437_utf8(std::uint8_t byte);
// A screen row (1..25) as its code page 437 bytes.
std::string screen_row_bytes(const ScreenCells& cells, int row);

// ---------------------------------------------------------------------------
// Key decoding (terminal bytes -> key texts); used by the terminal backend,
// tested from byte strings.

class KeyDecoder {
 public:
  // The terminal's name (TERM) settles the few sequences whose meaning
  // differs between terminal families: Esc [ 23 ~ is F11 in xterm but
  // Shift-F1 on the Linux console and in rxvt.
  explicit KeyDecoder(std::string_view terminal = {});
  // Adds or replaces one escape sequence, e.g. from the terminal description.
  void add_sequence(const std::string& bytes, const std::string& key);
  // Feeds bytes that arrived together; decoded keys are appended to out.
  // A trailing incomplete sequence is kept until more bytes arrive or
  // timeout() is called. Unknown sequences are dropped whole.
  void feed(std::string_view bytes, std::vector<std::string>& out);
  // No more bytes came within the short wait: whatever is pending is taken as
  // typed (a lone Esc is the Esc key).
  void timeout(std::vector<std::string>& out);
  bool pending() const { return !buffer_.empty(); }
  // Forgets a partly received sequence (typeahead thrown away).
  void reset() { buffer_.clear(); }

 private:
  void drain(std::vector<std::string>& out, bool final);
  // Decodes the key at the front of the buffer; false when it may still be
  // the start of a longer sequence and final is not set. One part per form:
  // a plain byte or character, Esc [ and Esc O sequences, Esc Esc and a
  // sequence (its Alt form), a terminal's answer string (Esc ], Esc P, Esc X,
  // Esc ^, Esc _ and up to its end), Esc and another byte.
  [[nodiscard]] bool decode_one(std::vector<std::string>& out, bool final);
  [[nodiscard]] bool decode_plain(std::vector<std::string>& out, bool final);
  [[nodiscard]] bool decode_sequence(std::vector<std::string>& out, bool final);
  [[nodiscard]] bool decode_alt_sequence(std::vector<std::string>& out, bool final);
  [[nodiscard]] bool decode_string(std::vector<std::string>& out, bool final);
  [[nodiscard]] bool decode_alt_key(std::vector<std::string>& out, bool final);
  void take(std::size_t n);  // drops n bytes from the front of the buffer
  std::size_t longest_entry(std::size_t min_len) const;
  bool entry_continues() const;
  std::map<std::string, std::string> table_;
  std::map<std::string, std::string> alt_;  // key text -> its Alt form
  std::string buffer_;
};

// Scan codes of the extended keys: the byte after the zero of their key
// texts, as the PC keyboard gives them.
namespace scancode {
inline constexpr int kShiftTab = 15;
inline constexpr int kAltR = 19;
inline constexpr int kAltD = 32;
inline constexpr int kAltL = 38;
inline constexpr int kAltC = 46;
inline constexpr int kF1 = 59;  // F1 to F10: 59 to 68
inline constexpr int kF10 = 68;
inline constexpr int kHome = 71;
inline constexpr int kUp = 72;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kEnd = 79;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kIns = 82;
inline constexpr int kDel = 83;
inline constexpr int kShiftF1 = 84;  // Shift-F1 to F10: 84 to 93
inline constexpr int kCtrlF1 = 94;   // Ctrl-F1 to F10: 94 to 103
inline constexpr int kAltF1 = 104;   // Alt-F1 to F10: 104 to 113
inline constexpr int kAltF10 = 113;
inline constexpr int kF11 = 133;
inline constexpr int kF12 = 134;

// Alt and a letter: the letter's scan code.
struct LetterScan {
  char letter;
  int scan;
};
inline constexpr LetterScan kAltLetters[26] = {
    {'Q', 16}, {'W', 17}, {'E', 18}, {'R', 19}, {'T', 20}, {'Y', 21}, {'U', 22},
    {'I', 23}, {'O', 24}, {'P', 25}, {'A', 30}, {'S', 31}, {'D', 32}, {'F', 33},
    {'G', 34}, {'H', 35}, {'J', 36}, {'K', 37}, {'L', 38}, {'Z', 44}, {'X', 45},
    {'C', 46}, {'V', 47}, {'B', 48}, {'N', 49}, {'M', 50}};
}  // namespace scancode

// Key texts.
namespace key {
// The text of an extended key: a zero byte and the scan code.
inline std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
inline const std::string kEnter = "\r";
inline const std::string kTab = "\t";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
}  // namespace key

// Key script names (Enter, Esc, F10, Alt-F5, Down, ...) -> key texts; a token
// that is not a key name is typed character by character.
std::vector<std::string> parse_key_script(const std::vector<std::string>& tokens);
// The name of a key text, for messages ("Alt-F5", "a").
std::string key_name(const std::string& key);

// ---------------------------------------------------------------------------
// The host: console, drives and environment. One is current at a time.

struct HostConfig {
  // TALMOREX_DRIVES form: "C=/home/me/dos;D=/mnt/src". Empty: drive C: is the
  // start directory.
  std::string drives;
  // Host start directory; empty means the process's working directory.
  std::string start_dir;
  // Host environment lookup; empty means the process environment.
  std::function<std::optional<std::string>(const std::string&)> getenv;
  int dos_version = 500;
  // The running TALMOREX, which host programs are told as TALMOREX_BIN;
  // empty means this process's own executable.
  std::string program_path;
};

class Host;  // the host's state, private to this folder
// The console of the current host.
Console& console();

// Makes a host current for its lifetime (tests make several in turn).
class HostScope {
 public:
  HostScope(HostConfig config, std::unique_ptr<Console> console);
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  std::unique_ptr<Host> host_;
  Host* previous_;
};

// Reset everything a run of the program keeps in the platform: open files
// and handles, the directory search and listings, current drives and
// directories as at start, and every module's run state (below).
void reset_platform_state();

// State that a module above this folder keeps from one call to the next
// (the tagging list's last direction, the marks of the index walks). It
// belongs to the current host, so the reset at a restart drops it with the
// rest and every host of the tests starts without it.
struct RunState {
  virtual ~RunState() = default;
};
// The current host's slot for one kind of state.
std::unique_ptr<RunState>& run_state_slot(std::type_index kind);
// The current host's T, made (value-initialised) on first use.
template <class T>
T& run_state() {
  struct Holder final : RunState {
    T value{};
  };
  std::unique_ptr<RunState>& slot = run_state_slot(std::type_index(typeid(T)));
  if (!slot) slot = std::make_unique<Holder>();
  return static_cast<Holder&>(*slot).value;
}

// ---------------------------------------------------------------------------
// Screen services (rows and columns from 1).

// Writes a text straight into the cells from a row and column in one
// attribute; what lies off the screen is dropped.
void VIDTEXT(std::string_view text, int row, int col, int attr);
// The attribute of a foreground and background colour, bright and blinking.
int MAKEATTR(int fg, int bg, int bright, int blink);
// The alert sound (the terminal bell).
void SWEEPSND(int direction);
// Clears the screen to blanks in attribute 7 and puts the cursor at 1,1.
void CLS();
// Puts the cursor at a row and column.
void LOCATE(int row, int col);
void cursor_show(CursorShape shape);
void cursor_hide();
// Print at the cursor as a terminal does: wrapping at column 80, scrolling
// rows 1 to 24. print_line adds the line end.
void print_text(std::string_view text);
void print_line(std::string_view text);

using RectBuffer = std::vector<Cell>;
// Copies a rectangle of the screen into a buffer, and back.
void SAVERECT(RectBuffer& buffer, int top, int left, int bottom, int right);
void RESTRECT(const RectBuffer& buffer, int top, int left, int bottom, int right);
// Copies the whole screen into a buffer, and back.
void SAVESCRN(ScreenCells& buffer);
void RESTSCRN(const ScreenCells& buffer);

// ---------------------------------------------------------------------------
// DOS services. Names are DOS paths ("C:\SRC\APP.OBJ", "..\X", "TALMOREX.PTR").

namespace doserr {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpen = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kFileExists = 80;
// Of writing: the extended codes DOS gives for a disk that takes no more
// bytes and for a write the device failed.
inline constexpr int kWriteFault = 29;
inline constexpr int kDiskFull = 39;
// A lock that another process holds (WriterLock).
inline constexpr int kLockViolation = 33;
}  // namespace doserr

// The DOS version times 100 (500 for 5.0).
int DOSVERSN();
// The current drive (0 = A).
int GETCDRIV();
// Makes a mapped drive current (0 = A); returns the number of drive letters.
int SETCDRIV(int drive);
// The last drive letter that can be used (0 = A).
int LASTDRIV();
// A drive's current directory without drive or leading backslash (drive 0 =
// current, 1 = A); returns a DOS error code.
[[nodiscard]] int GETCDIR(int drive, std::string& dir);
// DOS CHDIR; returns a DOS error code.
[[nodiscard]] int change_dir(const std::string& path);
// True when the file exists and opens for reading.
bool FILEEXST(const std::string& name);
// Checks a file name by creating and removing the file: the first forbidden
// character comes back (0 when none), the DOS error of the creation in status.
[[nodiscard]] int CHKFNAME(const std::string& name, int& status);
// The first directory entry matching a pattern and attribute mask (0 plain
// files, 16 directories), as a 13-character buffer; a DOS error code.
[[nodiscard]] int DIRFIRST(const std::string& pattern, int mask, std::string& buffer);
// The next entry of the search DIRFIRST began; 18 when there is none.
[[nodiscard]] int DIRNEXT(std::string& buffer);
// Opens a file under a DOS handle (access 0 read, 1 write, 2 both).
[[nodiscard]] int DOSOPEN(const std::string& name, int access, int sharing, int& handle);
// Closes a DOS handle.
[[nodiscard]] int DOSCLOSE(int handle);
// Deletes a file.
[[nodiscard]] int DOSKILL(const std::string& name);
// The last-write date and time of the file under a DOS handle.
[[nodiscard]] int FILESTMP(int handle, int& month, int& day, int& year, int& hour, int& minute,
             int& second);

// The text with the ASCII letters a to z in upper case (DOS names and
// commands are matched so); every other byte stays as it is.
std::string ascii_upper(std::string text);
// The text with the ASCII letters A to Z in lower case (names of routines are
// stored so); every other byte stays as it is.
std::string ascii_lower(std::string text);
// True when the text is a valid DOS file name component (8.3, no forbidden
// characters).
bool is_dos_name(std::string_view name);
// DOS wildcard match of an upper-case name against a pattern ("*.OBJ").
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// The name DOSBox shows an entry of a host directory under: the entry's own
// name in upper case, or an 8.3 alias such as HITECH~1 or VERYLO~1.OBJ.
// reached: DOSBox reaches this entry under the name (of several entries that
// get one name, one is reached). A name that is no DOS name (A.B.C, A+B.OBJ)
// is shown by DOSBox but opened by no DOS program.
struct DosboxName {
  std::string name;
  bool reached = false;
};
// The names of the entries of one host directory, given in the order the
// host lists them ("." and ".." where they come), which decides the numbers.
std::vector<DosboxName> dosbox_short_names(const std::vector<std::string>& host_names);

// Resolve a DOS path to a host path. For a final component that does not
// exist the name is the one a new file gets: upper case, cut to 8.3. Returns a
// DOS error code.
[[nodiscard]] int resolve_dos_path(const std::string& name, std::string& host_path);
// The full DOS name of a path ("C:\SRC\APP.OBJ"), upper case as found.
[[nodiscard]] int full_dos_path(const std::string& name, std::string& full);
// The full DOS name of a path for messages, or the name as given when it
// cannot be resolved.
std::string full_dos_name(const std::string& name);
// The current drive and directory as DOS shows it ("C:\WORK").
std::string current_dos_directory();
// A host entry of a directory that no DOS name reaches, and why ("its name
// has no DOS form (DOSBox shows it as A+B.OBJ)").
struct UnseenEntry {
  std::string host_name;
  std::string why;
};
// The host entries of a DOS directory that the program cannot see, in the
// order the host lists them, for telling a user where a file went. Returns a
// DOS error code.
int unseen_entries(const std::string& dos_dir, std::vector<UnseenEntry>& unseen);
// A host directory -> its DOS path, when it lies in a mapped drive and every
// component is visible.
std::optional<std::string> host_to_dos_path(const std::string& host_path);
// Where a host file or directory (absolute, or relative to the start
// directory) lies on the drives, for a host path given where a DOS path
// is wanted.
struct HostEntryPlace {
  bool exists = false;  // the host has the entry
  int drive = -1;       // the drive holding it most deeply (0 = A); -1: none does
  std::string dos;      // its full DOS name ("C:\HITECH~1\X.OBJ"); empty when not visible
  // When it is not visible: the host path of the first entry on the way to
  // it that no DOS name reaches, and why (as unseen_entries says it).
  std::string unseen;
  std::string why;
};
HostEntryPlace locate_host_entry(const std::string& host_path);
// The host directory of a mapped drive (0 = A), or empty.
std::string drive_root(int drive);
// The drive mapping in TALMOREX_DRIVES form, for child processes.
std::string drive_mapping_text();
// The absolute path of the running TALMOREX (TALMOREX_BIN for child
// processes).
std::string program_path();

// The environment as the program reads it: PATH, LIB and LINK in DOS form.
std::string dos_getenv(const std::string& name);

// ---------------------------------------------------------------------------
// Files under file numbers, as the program's modules open them.

// The lowest free file number (1..255), 0 when none.
int FREEFILE();

// Binary files read in place (the object module scanner): opened for
// reading only, their length, and bytes from any offset; nothing of the file
// is kept in memory.
[[nodiscard]] int open_binary(int number, const std::string& name);
long long binary_length(int number);  // -1 when the number is no binary file
// Reads up to count bytes from the offset into out; returns how many were
// read (fewer only at the end of the file or when the read fails).
std::size_t read_binary(int number, long long offset, std::uint8_t* out, std::size_t count);
// Where the file holds data again at or after the offset: the bytes before
// that lie in a hole of a sparse file and read as zeros. The offset itself
// when it holds data or the file system does not tell.
long long next_data(int number, long long offset);

// Random-access file of fixed-length records, opened under a file number,
// of which the caller's format addresses records 1 to max_records: no more
// of the file is ever read, whatever its size. Records are read when asked
// for, through a cache of bounded size; every write goes to the file at
// once, unless the file holds its writes (below). A record read past the end
// of the file (or past max_records) is zero bytes.
[[nodiscard]] int open_random(int number, const std::string& name, int record_length, long max_records);
// From now on the records written under the number are kept in memory (reads
// see them at once) until write_held_records or the close writes them.
void hold_writes(int number);
// Writes the held records to the file in record order, each run of adjacent
// records in one write; returns a DOS error code. Records that could not be
// written stay held.
[[nodiscard]] int write_held_records(int number);
// Reads record n (from 1) into buffer (resized to the record length).
void get_record(int number, long n, std::vector<std::uint8_t>& buffer);
// Writes record n; returns a DOS error code (access denied past max_records).
[[nodiscard]] int put_record(int number, long n, const std::vector<std::uint8_t>& buffer);
// Writes consecutive records from record `first` in one write (the bytes
// zero-filled to whole records); returns a DOS error code.
[[nodiscard]] int put_records(int number, long first, const std::vector<std::uint8_t>& bytes);
// Whole records in the file, never more than max_records.
long record_count(int number);
// How many records were read under the number since it was opened.
long records_read(int number);

// Sequential text files, lines ended by CR LF.
[[nodiscard]] int open_output(int number, const std::string& name);  // created or emptied
// Lines are buffered: a failure may only show at a later line or at the
// close. Once a write has failed, every later one returns its error.
[[nodiscard]] int write_line(int number, std::string_view line);
// Writes text as it stands (its lines already ended): a large block goes
// to the file in one write.
[[nodiscard]] int write_text(int number, std::string_view text);
// Writes what is still buffered and closes the file. Returns the DOS error of
// the first write that failed since the open, else that of the close; 0 when
// every line reached the file. (close_file and FileGuard drop a failure.)
[[nodiscard]] int close_output(int number);
// Text input is read in pieces as the lines are asked for.
[[nodiscard]] int open_input(int number, const std::string& name);
// Reads one line (CR LF, CR or LF ends it); false at the end of the file.
// A line longer than kMaxLineLength bytes keeps its first kMaxLineLength
// bytes; the rest of it is passed over.
[[nodiscard]] bool read_line(int number, std::string& line);
inline constexpr std::size_t kMaxLineLength = 32767;
bool end_of_file(int number);

void close_file(int number);
void close_all_files();
bool file_is_open(int number);

// What a DOS error code means, in DOS's own words ("File not found",
// "Access denied", ...; "DOS error 39" for a code without words here).
std::string dos_error_text(int code);

// Why writing the named file failed with this DOS error, in the words that
// follow the file's name in a message: "is a directory" or "is not a file"
// when the name leads to one, otherwise what the error says ("the disk is
// full", "access is denied", "the path does not exist", ...).
std::string write_error_reason(const std::string& name, int code);

// True when the two DOS names lead to the same entry of one host directory,
// however drive letters, case and the current directory spell them.
bool same_dos_entry(const std::string& a, const std::string& b);

// Closes its file number when it goes out of scope.
class FileGuard {
 public:
  explicit FileGuard(int number) : number_(number) {}
  ~FileGuard() { close_file(number_); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  int number() const { return number_; }

 private:
  int number_;
};

// Files replaced only when whole. Once a DOS name is added, every open of it
// (and FILEEXST) reaches a new, empty file beside the old one, hidden from
// the directory search; the old file is left as it is. commit() puts the new
// files in the places of the old ones, in the order they were added; discard()
// (and the destructor, and a signal that ends the program) removes them.
// A failed write to a new file is remembered: commit() then replaces nothing.
// The modules that write the files open and close them by name as before.
struct ReplacedFile;  // the new file of a replaced name (inside the platform layer)
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Creates the new file for the name. A DOS error when that cannot be done
  // or when the name leads to a directory, to something other than a file,
  // or to a file that may not be written (5); nothing is added then.
  [[nodiscard]] int add(const std::string& name);
  // The first write to the new files that failed (DOS error, 0 when none)
  // and the name of its file as it was added.
  [[nodiscard]] int error() const;
  std::string failed_name() const;
  // Closes what is still open on the new files, makes them durable and
  // renames each over its old file. The DOS error of the first step that
  // failed, with failed_name() set; the files not yet renamed are removed.
  [[nodiscard]] int commit();
  // The same for files that must change together, all in one directory:
  // once the new files are durable, a commit record beside them (the hidden
  // file ".+NAME" of the DOS name `record`, itself written beside, made
  // durable and renamed into place) names each new file, the name it takes
  // and what tells it whole (its size and inode number); then the renames;
  // then the record goes. From the record's arrival on, the switch is made:
  // a process that dies before the record goes leaves it, and whoever calls
  // finish_switch next completes it; a rename that fails is tried once more
  // at once, and when it fails again the record stays for the next one. The
  // ending signals are held off from the record's writing to its removal.
  [[nodiscard]] int commit(const std::string& record);
  void discard();

 private:
  [[nodiscard]] int make_durable();
  std::vector<std::shared_ptr<ReplacedFile>> files_;
  std::string failed_;
};

// What finish_switch found.
enum class SwitchState {
  kNone,      // no commit record: nothing to do
  kFinished,  // the renames of the record are done (the record is gone, when it could go)
  kDropped,   // a new file was missing or not whole: the new files and the record went, the old files stay
  kPending,   // a record that only the holder of the writer lock may drop or remove: left as it is
};
// Completes or undoes a switch that a commit record of Replacement::commit
// shows was interrupted. names: the DOS names the record may switch (a
// record naming any other, or that cannot be read as a record, is void: it
// names no file, and goes with may_remove). When every new file of the record is there whole, or has taken its
// place already, the remaining renames are done (so anyone who may rename
// in the directory can finish a switch, even while its writer still runs)
// and, with may_remove, the record goes. When a new file is missing or not
// whole: with may_remove the new files and the record go and the old files
// stay; without it nothing is touched. may_remove is for the holder of the
// writer lock (no other process is switching then). Returns a DOS error
// code (of a rename or removal that failed, the record then left).
[[nodiscard]] int finish_switch(const std::string& record, const std::vector<std::string>& names, bool may_remove,
                                SwitchState& state);
// Removes the hidden new files that replacements of these DOS names, and of
// commit records of these names, left behind when their process died
// (".+NAME-XXXXXX" beside each name); never another entry, nor a new file
// this process has open. Only for the holder of the writer lock of these
// files, while no commit record of them is pending. Returns how many went.
int remove_left_over_files(const std::vector<std::string>& names);

// Whether a commit record of Replacement::commit(record) is there: a switch
// under way, or one that its writer left unfinished.
bool switch_pending(const std::string& record);

// What tells a file from the one that takes its name's place: its device
// and inode number, and its size and last change against a number used
// again. All zero (size -1) when the name leads to no file. A link in the
// name's place is the link itself.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = -1;
  long long changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity file_identity(const std::string& name);

// One writer at a time: an advisory lock on the hidden file ".+NAME" beside
// a DOS name, made empty for the lock and removed at its release (and by a
// signal that ends the program). The kernel drops the lock when the process
// dies; the file of a process killed outright stays until the next release.
// A link in the file's place is never followed: a file of its own takes the
// link's place.
class WriterLock {
 public:
  WriterLock() = default;
  ~WriterLock() { release(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  // Takes the lock without waiting: 0, doserr::kLockViolation while another
  // holds it (another process, or another WriterLock of this one), or the
  // DOS error of making or opening the file. A file system that has no
  // locks gives 0 and locks nothing.
  [[nodiscard]] int take(const std::string& name);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;  // of the locked file
  int slot_ = -1;     // the scratch slot by which a signal that ends the program removes it
};

// For the tests: called before each step of Replacement::commit(record) with
// its number: 0 the record's writing, 1 its rename into place, 2 to n + 1
// the renames of the n new files, n + 2 the record's removal. A result other
// than 0 is taken as the errno of that step's failure. Empty: no hook.
void set_commit_hook(std::function<int(int step)> hook);

// ---------------------------------------------------------------------------
// The command interpreter: runs a batch file (DOS path) and waits for it.
// COMSPEC names a host program when set; otherwise the built-in interpreter.
// Returns 0 when every program it named could be started (what the programs
// themselves did is not looked at), 1 when one could not: a missing program,
// a DOS program without DOSBox, a missing input file, a missing batch file,
// or a COMSPEC program that is not there or cannot be executed.
// Each program runs in a process group of its own. SIGTERM or SIGHUP while
// the batch file runs are passed on to the running program's group; once it
// has ended, no further line runs, the batch file is deleted (as the caller
// does after a normal run), the terminal is left to the shell and the
// program ends with status 128 + the signal.
[[nodiscard]] int run_batch_file(const std::string& dos_name);

}  // namespace tx
