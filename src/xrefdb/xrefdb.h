// The cross-reference database: the keyed index of PUBLIC names (a pair of
// random files holding an unbalanced binary search tree with parent links),
// the object-module file TALMOREX.ODB and the pointer file TALMOREX.PTR, the
// database builder and the key select box. The index and file modules never
// touch the screen: results come back through out-parameters. The builder
// and the key select box are screens of their own (and may end the program
// with a one-line message).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "xrefdb/dbformat.h"

namespace tx {

// ---------------------------------------------------------------------------
// Keyed index files (the KEYF modules). The layouts are in dbformat.h.

inline constexpr int kMaxIndexHandle = 20;

// KEYFINST status.
namespace keyins {
inline constexpr int kInserted = 1;
inline constexpr int kBadData = -1;
inline constexpr int kEmptyKey = -2;
inline constexpr int kFull = -3;
}  // namespace keyins

// The fields of one node record.
struct IndexNode {
  std::string key;  // K bytes as stored
  int left = 0;
  int right = 0;
  int parent = 0;
  int data = 0;
  int free_link = 0;
};

// The key order that an open index keeps beside its record-by-record state
// (keyorder.h, private to this folder).
struct IndexOrder;

// One row of the caller's state table per handle.
struct IndexState {
  std::string base;  // as given to KEYFOPEN, without extension
  int key_length = 0;
  int key_count = 0;
  int next_record = 0;
  int free_head = 0;
  IndexNode buffer;     // the record last read or written
  bool open = false;    // KEYFOPEN ran and KEYFCLOS has not
  bool usable = false;  // the header was whole and its key length 4..255
  // What the open keeps of the index beside the record buffer (null until it
  // keeps anything); only the KEYF modules look inside.
  std::unique_ptr<IndexOrder> order;

  IndexState();
  ~IndexState();
  IndexState(IndexState&&) noexcept;
  IndexState& operator=(IndexState&&) noexcept;
};
using IndexTable = std::array<IndexState, 6>;  // rows 0..5; handles 1..5

// Creates an empty index (base.hdr and base.idx) with keys of key_length bytes.
void KEYFCRET(int handle, const std::string& base, int key_length);
// Opens an index under a handle: its header into the table's row, the node file open.
void KEYFOPEN(int handle, const std::string& base, IndexTable& table);
// Closes an index and writes its counters back into the header.
void KEYFCLOS(int handle, IndexTable& table);
// A reader's close (it changed nothing): the node file is closed, the header
// left as it is, and what the open kept of the index (its key order, as
// large as the index) goes with it.
void close_index_reader(int handle, IndexTable& table);
// Whether the row keeps keys of its index in memory beside the files (the
// key order, or a damaged tree's finds), as an open of a non-empty index does.
bool holds_key_order(const IndexState& row);
// The handle under which the table holds an index of this base open now, 0
// when it holds none: a reader uses it rather than open the index again
// (which would keep a second key order as large as the index).
int open_index_handle(const IndexTable& table, const std::string& base);
// The node records that inserts changed are held in memory (every operation
// sees them) until this or KEYFCLOS writes them to the node file, in record
// order and in as few writes as they allow. Returns a DOS error code; records
// that could not be written stay held for the next try.
int write_index(int handle, IndexTable& table);
// Inserts a key with its data (1..32767); a keyins status.
int KEYFINST(int handle, IndexTable& table, const std::string& key, int data);
// Looks a key up: its data and position, or the nearest key with its data negated.
void KEYFFIND(int handle, IndexTable& table, std::string& key, int& data, int& position);
// The smallest and the greatest key, with data and position.
void KEYFFIRS(int handle, IndexTable& table, std::string& key, int& data, int& position);
void KEYFLAST(int handle, IndexTable& table, std::string& key, int& data, int& position);
// Moves the cursor (key, data, position) to the next or the previous key.
void KEYFNEXT(int handle, IndexTable& table, std::string& key, int& data, int& position);
void KEYFPREV(int handle, IndexTable& table, std::string& key, int& data, int& position);

// ---------------------------------------------------------------------------
// Database files (dbfiles.cpp). The layouts are in dbformat.h.

// One record of TALMOREX.ODB.
struct ModuleRecord {
  std::string path;                  // 64 bytes as stored (blank-padded; zeros where never written)
  std::uint8_t flag = 0;             // 'R', 'U', or 0 where never written
  std::vector<std::uint8_t> needed;  // needed[i - 1] is the byte of module i

  // The byte of module i; 0 outside 1..N.
  std::uint8_t byte(int module) const;
  // Module i is needed: its byte is exactly 1.
  bool needs(int module) const { return byte(module) == 1; }
  // Sets the path field: left-justified, blank-padded, cut after 64.
  void set_path(std::string_view text);
};

struct PointerRecord {
  int module_count = 0;  // N
  int public_count = 0;  // P
  bool whole = false;    // (read) the file holds all 4 bytes of record 1
};

// True when the name leads to one of the program's own files in the current
// directory (however it is spelled): the four of the database, and the
// defaults file TALMOREX.DEF beside them. No report or list may take it.
bool is_database_file(const std::string& name);

// N + 65; a negative count is taken as 0.
int module_record_length(int module_count);
// Opens TALMOREX.ODB under the file number with records of N + 65 bytes.
int open_module_file(int number, int module_count);
// Reads record n of the module file open under the number. A record outside
// 1..N, or past the end of the file, reads as zero bytes; the vector always
// has N bytes.
void read_module(int number, int module_count, int record, ModuleRecord& rec);
// Writes record n (1..N): path 64, flag 1, vector N (cut or zero-filled).
int write_module(int number, int module_count, int record, const ModuleRecord& rec);
// Writes the records as records first, first + 1, ... (all within 1..N) in
// one write.
int write_modules(int number, int module_count, int first, const std::vector<ModuleRecord>& recs);
// A record of module count N with a blank path, flag 0 and N zero bytes.
ModuleRecord empty_module(int module_count);

// Reads record 1 of TALMOREX.PTR under a free file number. A missing file is
// not created: the counts are 0 and the DOS error comes back. Negative counts
// read as 0; the bytes a short file lacks read as zero bytes.
int read_pointer_file(PointerRecord& ptr);
// Writes record 1 of TALMOREX.PTR (created if missing).
int write_pointer_file(const PointerRecord& ptr);

// ---------------------------------------------------------------------------
// Database builder (tmlbmake.cpp): the user picks directories of the current
// drive; every object file in them becomes a module of a new database. It
// returns with the database complete, or restarts the program (too many
// directories, none picked) with the old database untouched.
void TMLBMAKE(IndexTable& table);
// True when a build of this run gave up because the new database files could
// not be created or written (the old files are kept); a restart clears it.
bool database_not_written();

// Everything the builder shows the user or asks of them, so that one build
// serves the full-screen program (the screens of TMLBMAKE above) and the
// command line. The files the build writes do not depend on it.
class BuildTalk {
 public:
  virtual ~BuildTalk() = default;
  // The directories of the drive are being read.
  virtual void reading_directories() = 0;
  // The directories to scan, out of dirs[1..count] (sorted), in list order.
  // None: the build is abandoned (the program restarts).
  virtual std::vector<std::string> choose_directories(std::vector<std::string>& dirs, int count) = 0;
  // The chosen directories are being searched for object files.
  virtual void listing_files() = 0;
  // Two chosen directories hold files of one name: 1 lists new_path in place
  // of listed_path, 2 keeps listed_path.
  virtual int choose_duplicate(const std::string& new_path, const std::string& listed_path) = 0;
  // The database files are being written for this many files; a file
  // dropped on the way tells the new count.
  virtual void preparing(int files) = 0;
  virtual void file_count(int files) = 0;
  // Module k of the files, in pass 1, 2 or 3.
  virtual void progress(int pass, int k, int files, const std::string& path) = 0;
  // Something the user must know: the lines of a message box, the ones after
  // its first empty line telling what key to press.
  virtual void tell(const std::vector<std::string>& lines) = 0;
};

// The build, with its dealings with the user through talk.
void build_database(IndexTable& table, BuildTalk& talk);

// ---------------------------------------------------------------------------
// Key select box (keyfkysb.cpp): a framed list of consecutive keys of an open
// index over the screen; the user picks one with ENTER or a function key.

// The caller's parameter record. Text fields are 40 characters, read trimmed.
struct KeySelectParams {
  int top = 0;             // row of the top border
  int left = 0;            // column of the left border
  int rows = 0;            // keys shown at once
  int function_keys = 0;   // how many of F1..F10 pick, 0..10
  std::string search_line1;  // above the search field
  std::string search_line2;  // below it
  int key_width = 0;       // the search field, and an empty row
  std::array<std::string, 10> function_lines;  // shown for F1..F10
  int result = 0;          // out: a keysel code, or the F-key 1..10 that picked
  int frame_style = 0;     // DRAWBOX style
  int text_fg = 0, text_bg = 0;
  int highlight_fg = 0, highlight_bg = 0;
  int frame_fg = 0, frame_bg = 0;
};

// KeySelectParams::result apart from the function keys 1..10.
namespace keysel {
inline constexpr int kEnter = 12;   // Enter picked the entry
inline constexpr int kEsc = 11;     // Esc: nothing picked
inline constexpr int kEmpty = -1;   // the index holds no key
}  // namespace keysel

// Key, data and position come back as the picked entry (ESC: empty text, 0,
// 0). An empty index or a box off the screen draws nothing and gives
// position 0.
void KeySelectBox(KeySelectParams& rec, int handle, std::string& key, int& data, IndexTable& table,
                  int& position);

}  // namespace tx
