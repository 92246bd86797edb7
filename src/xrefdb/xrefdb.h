// The cross-reference database: the keyed index of PUBLIC names (a pair of
// random files holding an unbalanced binary search tree with parent links),
// the object-module file TALMOREX.ODB and the pointer file TALMOREX.PTR, and
// the build of all four. Storage only: nothing here draws. Results come back
// through out-parameters; the build deals with the user through its talk
// (and may end the program with a one-line message).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tx {

// ---------------------------------------------------------------------------
// Keyed index files: layouts. All integers are 16-bit little-endian two's
// complement.

namespace keyhdr {
inline constexpr int kRecordLength = 512;  // the header file is record 1 only
inline constexpr int kIdentOffset = 0;
inline constexpr int kIdentLength = 32;    // text, byte 26, blanks
inline constexpr int kNodeNameOffset = 32;
inline constexpr int kNodeNameLength = 32;  // base + ".idx", blank-padded
inline constexpr int kKeyLengthOffset = 64;
inline constexpr int kKeyCountOffset = 66;
inline constexpr int kNextRecordOffset = 68;
inline constexpr int kFreeHeadOffset = 70;
inline constexpr int kReservedOffset = 72;  // 440 bytes, never read
inline constexpr char kIdentText[] = "TALMOREX Keyed Index File";
}  // namespace keyhdr

// Node record: the key (K bytes), then five integers at these offsets past
// the key. Record n starts at (n - 1) * (K + 10).
namespace keynode {
inline constexpr int kLeft = 0;
inline constexpr int kRight = 2;
inline constexpr int kParent = 4;
inline constexpr int kData = 6;
inline constexpr int kFreeLink = 8;
inline constexpr int kFixedLength = 10;
}  // namespace keynode

inline constexpr int kMinKeyLength = 4;
inline constexpr int kMaxKeyLength = 255;
inline constexpr int kMaxIndexKeys = 32766;  // the zero record after the last node needs 32767
inline constexpr int kMaxIndexRecords = 32767;  // record numbers are 16-bit
inline constexpr int kMaxIndexHandle = 20;
inline constexpr char kHeaderExt[] = ".hdr";
inline constexpr char kNodeExt[] = ".idx";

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

// Kept beside the record-by-record state so that finds and inserts on a
// tree known to be a proper search tree go by key order instead of walking
// a chain that may be as deep as the index. It never decides anything that
// the walk would decide differently, and it is dropped the moment the files
// could disagree with it.
struct IndexOrder {
  struct Links {
    bool in_tree = false;
    int left = 0;
    int right = 0;
    int data = 0;
  };
  // Where the descent of a find ends, for every key, in a tree that is no
  // proper search tree: worked out once at the open from the links as they
  // are, so that finds on a damaged tree still cost no walk each.
  struct FindMap {
    bool valid = false;
    int key_length = 0;
    std::string stops;          // the keys that a find stops at as found, ascending, K bytes each
    std::vector<int> found_at;  // by stop: its record
    std::vector<int> ends_at;   // keys below stop 0, between stops j - 1 and j, above the last: the
                                // record the descent ends at (not found)
  };
  bool valid = false;          // the left and right links make a proper search tree
  bool parents_agree = false;  // and every node's parent link names its parent
  std::multimap<std::string, int> keys;  // tree nodes in key order (equal keys in tree order)
  std::vector<Links> links;              // by record number
  FindMap finds;                         // when not valid: the finds
};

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
  IndexOrder order;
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
// Database files (dbfiles.cpp).

inline constexpr char kIndexBase[] = "TALMOREX";
inline constexpr int kIndexKeyLength = 64;
inline constexpr char kIndexNodeFile[] = "TALMOREX.IDX";
// The index pair as the builder spells the files it writes.
inline constexpr char kIndexNodeName[] = "TALMOREX.idx";
inline constexpr char kIndexHeaderName[] = "TALMOREX.hdr";
inline constexpr char kModuleFile[] = "TALMOREX.ODB";
inline constexpr char kPointerFile[] = "TALMOREX.PTR";
// The builder lists at most this many object files: TALMOREX.ODB holds no
// more records than that.
inline constexpr int kMaxModules = 500;

// TALMOREX.ODB: record length N + 65.
namespace odbrec {
inline constexpr int kPathOffset = 0;
inline constexpr int kPathLength = 64;
inline constexpr int kFlagOffset = 64;
inline constexpr int kVectorOffset = 65;
inline constexpr int kFixedLength = 65;
inline constexpr std::uint8_t kFlagResolved = 'R';
inline constexpr std::uint8_t kFlagUnresolved = 'U';
}  // namespace odbrec

// TALMOREX.PTR: one 4-byte record.
namespace ptrrec {
inline constexpr int kRecordLength = 4;
inline constexpr int kModuleCountOffset = 0;
inline constexpr int kPublicCountOffset = 2;
}  // namespace ptrrec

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
