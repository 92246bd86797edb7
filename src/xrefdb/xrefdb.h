// The cross-reference database: the keyed index of PUBLIC names (a pair of
// random files holding an unbalanced binary search tree with parent links),
// the object-module file TALMOREX.ODB and the pointer file TALMOREX.PTR, the
// one reader that every user of the four files goes through, and the build
// of all four. The layouts of the files are in dbformat.h. Storage only:
// nothing here draws. Results come back through out-parameters; the build
// deals with the user through its talk (and may end the program with a
// one-line message).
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
// What the two files of an index hold, read as KEYFOPEN reads them but
// without opening the index: nothing is created, changed or kept open.
struct IndexFiles {
  bool header_whole = false;  // the header file holds its whole record
  int key_length = 0;         // the header's fields as stored (0 when not whole)
  int key_count = 0;
  int next_record = 0;
  int free_head = 0;
  long long node_bytes = -1;  // the node file's length; -1 when it is not there
};
IndexFiles read_index_files(const std::string& base);
// Closes an index and writes its counters back into the header. Returns the
// DOS error of the first write that failed (the held node records, then the
// header), 0 when the index is on disk whole; a handle outside the table gives
// doserr::kInvalidHandle and closes nothing.
[[nodiscard]] int KEYFCLOS(int handle, IndexTable& table);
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
[[nodiscard]] int write_index(int handle, IndexTable& table);
// Inserts a key with its data (1..32767); a keyins status.
[[nodiscard]] int KEYFINST(int handle, IndexTable& table, const std::string& key, int data);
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
  int module_count = 0;   // N
  int public_count = 0;   // P
  bool whole = false;     // (read) the file holds all 4 bytes of record 1
  bool negative = false;  // (read) a count was stored below 0 (and reads as 0)
};

// True when the name leads to one of the program's own files in the current
// directory (however it is spelled): the four of the database, and the
// defaults file TALMOREX.DEF beside them. No report or list may take it.
bool is_database_file(const std::string& name);

// N + 65; a negative count is taken as 0.
int module_record_length(int module_count);
// Opens TALMOREX.ODB under the file number with records of N + 65 bytes.
[[nodiscard]] int open_module_file(int number, int module_count);
// Reads record n of the module file open under the number. A record outside
// 1..N, or past the end of the file, reads as zero bytes; the vector always
// has N bytes.
void read_module(int number, int module_count, int record, ModuleRecord& rec);
// Writes record n (1..N): path 64, flag 1, vector N (cut or zero-filled).
[[nodiscard]] int write_module(int number, int module_count, int record, const ModuleRecord& rec);
// Writes the records as records first, first + 1, ... (all within 1..N) in
// one write.
[[nodiscard]] int write_modules(int number, int module_count, int first, const std::vector<ModuleRecord>& recs);
// A record of module count N with a blank path, flag 0 and N zero bytes.
ModuleRecord empty_module(int module_count);

// Reads record 1 of TALMOREX.PTR under a free file number. A missing file is
// not created: the counts are 0 and the DOS error comes back. Negative counts
// read as 0; the bytes a short file lacks read as zero bytes.
[[nodiscard]] int read_pointer_file(PointerRecord& ptr);
// Writes record 1 of TALMOREX.PTR (created if missing).
[[nodiscard]] int write_pointer_file(const PointerRecord& ptr);
// The length in bytes of a file of the current directory, read without
// creating it; -1 when it is not there or cannot be read.
long long database_file_bytes(const std::string& name);

// ---------------------------------------------------------------------------
// The switch of the four files (dbswitch.cpp). A build writes them beside
// the old ones and puts them in place through a commit record; one build
// writes at a time, under the writer's lock (hidden files beside the
// database, dbformat.h).

// Completes a switch that a build left unfinished (it died, or a rename
// failed), or drops a new set that is not whole, so that whoever reads next
// meets the whole old database or the whole new one. Every open of the
// database does it first (the reader, the start-up, the command line); it
// costs a look at one name when there is nothing to do, and never waits for
// a build.
void settle_database();
// A build's beginning: takes the writer's lock, settles what a dead build
// left (its switch, then its new files). 0; doserr::kLockViolation when
// another process builds; else the DOS error (the lock is not held then, or
// is the caller's to release).
[[nodiscard]] int begin_database_write(WriterLock& lock);
// Puts the build's new files in place together (Replacement::commit through
// the database's commit record); a DOS error code.
[[nodiscard]] int commit_database(Replacement& files);

// ---------------------------------------------------------------------------
// The database for reading (dbreader.cpp): the one way in for every part of
// the program that reads the four files. A reader never creates or changes
// a file: one that is not there is not opened and reads as empty (no name
// is found, every record is zero bytes).

// A place in the walk over the names: the index's cursor (key as stored,
// data the module of the PUBLIC, position its node record).
struct NameCursor {
  std::string key;
  int data = 0;
  int position = 0;
};

// What the checked open found wrong: the first fault, in the order of the
// checks.
enum class DatabaseFault {
  kNone,
  kNoIndex,             // TALMOREX.IDX is not there: there is no database
  kFileMissing,         // another of the four files is not there
  kShortFile,           // the pointer file or the index header holds less than its record
  kNegativeCount,       // TALMOREX.PTR holds a count below 0
  kKeyLength,           // the index's key length (found) is not 64
  kKeyCount,            // the index's key count (found) is not P (expected)
  kIndexEnd,            // TALMOREX.IDX does not end where its header says
  kModuleFileSize,      // TALMOREX.ODB holds found bytes, not the expected N * (N + 65)
  kIndexUnopened,       // the index cannot be opened
  kModuleFileUnopened,  // TALMOREX.ODB cannot be opened
};

struct DatabaseCheck {
  DatabaseFault fault = DatabaseFault::kNone;
  std::string file;        // the file it concerns, as the program names it
  long long found = 0;     // kKeyLength, kKeyCount, kModuleFileSize: what the file holds
  long long expected = 0;  // kKeyCount, kModuleFileSize: what it should hold
  int modules = 0;         // N of TALMOREX.PTR, once it was read
  bool ok() const { return fault == DatabaseFault::kNone; }
};

class DatabaseReader {
 public:
  // A reader with an index table of its own, or with the caller's. With the
  // caller's, an index that the table holds open already is used as it is
  // (not opened a second time, which would keep a second key order as large
  // as the index) and left open.
  DatabaseReader();
  explicit DatabaseReader(IndexTable& table);
  ~DatabaseReader();
  DatabaseReader(const DatabaseReader&) = delete;
  DatabaseReader& operator=(const DatabaseReader&) = delete;

  // The screens' open, which trusts the files: N as the caller has it (the
  // start-up read it from TALMOREX.PTR), the index when its node file is
  // there, TALMOREX.ODB when it is there. Nothing is checked.
  void open(int module_count);
  // The same for a caller that reads only names, or only module records
  // (whose index would cost a key order as large as the index).
  void open_index();
  void open_modules(int module_count);
  // The command line's open: N and P from TALMOREX.PTR, and the four files
  // checked to fit together as a build leaves them (each there, the records
  // whole, no negative count, keys of 64 bytes, as many as P, the node file
  // ending where its header says, TALMOREX.ODB of N records) before the
  // index is opened. With a fault nothing stays open. The files opened are
  // of one database even while a build switches them.
  [[nodiscard]] DatabaseCheck open_checked();
  // Closes what this reader opened; a borrowed index stays open. The
  // destructor closes too.
  void close();

  int modules() const { return modules_; }  // N
  // P: of TALMOREX.PTR (open_checked), the index's key count (open).
  int publics() const { return publics_; }
  bool is_module(int m) const { return m >= 1 && m <= modules_; }
  // A usable index is open; TALMOREX.ODB is open.
  bool has_index() const;
  bool has_module_file() const { return odb_ != 0; }

  // The index as the KEYF operations and the key select box take it: its
  // handle (0 when none is open, which every operation reads as an empty
  // index) and the table.
  int index() const { return index_; }
  IndexTable& table() { return *table_; }

  // ---- Names
  // The module that defines the name (KEYFFIND's data): 1 or more when the
  // index holds it, 0 or less when not.
  int find(const std::string& name);
  // KEYFFIND's cursor for the name (found when its data is 1 or more).
  NameCursor find_name(const std::string& name);
  // The cursor at the first or the last name (KEYFFIRS, KEYFLAST); false
  // when the index holds no name.
  [[nodiscard]] bool first_name(NameCursor& cursor);
  [[nodiscard]] bool last_name(NameCursor& cursor);
  // One name on (KEYFNEXT) or back (KEYFPREV). At either end the index gives
  // the cursor back unchanged: false, and the cursor stays as it was. Two
  // entries of one name in one module share key and data, so only the
  // position tells a step onto the second from no step at all.
  [[nodiscard]] bool step_name(NameCursor& cursor, bool forward);

  // ---- Modules: the records of TALMOREX.ODB
  // Record m with the fields of N. A record outside 1..N, past the end of
  // the file, or of a file that is not there reads as zero bytes; the vector
  // always has N bytes.
  void module(int m, ModuleRecord& rec) const;
  ModuleRecord module(int m) const;
  // Its path, trimmed.
  std::string path(int m) const;
  // The modules it needs: those whose byte in its vector is 1, in record
  // order.
  std::vector<int> needs(int m) const;

 private:
  void take_index();
  void take_modules(int module_count);
  [[nodiscard]] DatabaseCheck open_checked_once();

  IndexTable own_{};
  IndexTable* table_;
  int index_ = 0;
  bool borrowed_ = false;  // the caller's open index, left open
  int odb_ = 0;
  int modules_ = 0;
  int publics_ = 0;
};

// ---------------------------------------------------------------------------
// Database build (dbbuild.cpp).

// Everything the builder shows the user or asks of them, so that one build
// serves the full-screen program (the screens of TMLBMAKE in the shell) and
// the command line. The files the build writes do not depend on it.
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
  // Pass 1 found that the file of a module is no object module (or cannot
  // be read, readable false): it is a module all the same, as it always
  // was, with whatever names its bytes gave. Nothing by default.
  virtual void not_an_object_module(const std::string& /*path*/, bool /*readable*/) {}
  // Something the user must know: the lines of a message box, the ones after
  // its first empty line telling what key to press.
  virtual void tell(const std::vector<std::string>& lines) = 0;
  // The build stops short: after what tell said, the program restarts or
  // ends with a one-line message. Nothing by default.
  virtual void stopping() {}
};

// The build, with its dealings with the user through talk: the user picks
// directories of the current drive; every object file in them becomes a
// module of a new database. It returns with the database complete, or
// restarts the program (too many directories, none picked) with the old
// database untouched.
void build_database(IndexTable& table, BuildTalk& talk);
// True when a build of this run gave up because the new database files could
// not be created or written (the old files are kept); a restart clears it.
bool database_not_written();

}  // namespace tx
