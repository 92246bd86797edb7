// The database build: of the directories of the current drive that the user
// picks (through the build's talk, the screens or the command line), every
// object file becomes a module, its PUBLIC names go into the index and every
// module gets the set of modules it needs, directly or through others. All
// four database files are written from nothing.
//
// The four files are written as new files beside the old ones, which take
// their places together only when the whole database is written, through a
// commit record (dbswitch.cpp). Whatever stops the build before that (a
// write the disk refuses, a name the index refuses, a signal, a kill) leaves
// the old database as it was. The build holds the writer's lock throughout:
// a second one is told at once that this one is at work.
//
// Pass 1 can drop files, and the record length of TALMOREX.ODB is the final
// module count + 65. The records of pass 1 hold nothing but the path, "R" and
// the module's own byte 2, so they are made once pass 1 has settled the
// count; the index, which does not depend on the count, is filled as the
// files are read. The bytes are those of a build whose list never held the
// dropped files.
//
// The records of TALMOREX.ODB stay in memory through the three passes (500
// records of 565 bytes at most) and the file is written once at the end,
// with the bytes that writing every record as each pass changes it gives.
// Pass 3 closes the requirements of every module with bit sets over the
// pass-2 vectors instead of reading records back for every step.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "objscan/objscan.h"
#include "util/util.h"
#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

constexpr int kMaxDirectories = 256;
constexpr int kMaxFiles = kMaxModules;
constexpr int kMaxMatches = 256;  // object files in one directory
constexpr int kMaxNames = 60;     // PUBLIC and EXTERNAL names of one module
constexpr int kSortPosition = 3;
constexpr std::uint8_t kOwnByte = 2;  // pass 1 marks the module itself

struct Build {
  Build(IndexTable& t, BuildTalk& k) : table(t), talk(k) {}
  IndexTable& table;
  BuildTalk& talk;
  WriterLock lock;            // held from the start to the end (let go after the new files)
  Replacement files_written;  // the new database files
  TextList files = make_list(kMaxFiles);
  int n = 0;       // files in the list: the module count
  int p = 0;       // PUBLIC names entered into the index
  int handle = 0;  // the index
  std::vector<bool> named;  // by module: pass 1 entered a PUBLIC name
  // The records of TALMOREX.ODB, record k at [k - 1], from the end of pass 1.
  std::vector<ModuleRecord> records;
  NameList publics = NameList(kMaxNames + 1);
  NameList externals = NameList(kMaxNames + 1);
  int public_count = 0;
  int external_count = 0;
};

std::string file_name_part(const std::string& path) {
  const auto slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void back_to_menu(Build& b, const std::vector<std::string>& lines) {
  b.talk.tell(lines);
  b.talk.stopping();
  restart_program();
}

// Set when a build gave up because its files could not be written, so that
// the start-up (which builds when the index is missing) can go on to the
// menu instead of asking for the same build again.
struct NotWritten {
  bool set = false;
};

[[noreturn]] void not_written_back_to_menu(Build& b, const std::vector<std::string>& lines) {
  run_state<NotWritten>().set = true;
  back_to_menu(b, lines);
}

// The new database files, created before anything else is done: a place
// the files cannot be written in is named at once, with the reason, and the
// old files stay as they are.
void create_new_files(Build& b) {
  for (const char* name : kDatabaseFiles) {
    if (const int err = b.files_written.add(name); err != doserr::kOk) {
      b.files_written.discard();
      not_written_back_to_menu(b, {full_dos_name(name), write_error_reason(name, err), "",
                    "Press any key to return to the MAIN MENU"});
    }
  }
}

// A write to the new files failed: they go, the old ones stay.
[[noreturn]] void not_written(Build& b, int err) {
  const std::string name = b.files_written.failed_name();
  b.files_written.discard();
  not_written_back_to_menu(b, {"The cross reference database could not be written: " + write_error_reason(name, err),
                full_dos_name(name), "", "Press any key to return to the MAIN MENU"});
}

void check_writes(Build& b) {
  if (const int err = b.files_written.error(); err != doserr::kOk) not_written(b, err);
}

// ---- 1. Reading the directories ------------------------------------------

// One build at a time: a second one says so and writes nothing. What a
// build that died left behind is put right first.
void begin_writing(Build& b) {
  const int err = begin_database_write(b.lock);
  if (err == doserr::kLockViolation) {
    not_written_back_to_menu(b, {"The cross reference database is being rebuilt by another TALMOREX", "",
                                 "Press any key to return to the MAIN MENU"});
  }
  if (err != doserr::kOk) {
    not_written_back_to_menu(b, {full_dos_name(kModuleFile), write_error_reason(kModuleFile, err), "",
                                 "Press any key to return to the MAIN MENU"});
  }
}

void read_directories(Build& b, TextList& dirs, int& count) {
  b.talk.reading_directories();
  begin_writing(b);
  create_new_files(b);
  std::vector<std::string> crowded;
  GETDIRS(dirs, count, &crowded);
  if (count < 0) {
    back_to_menu(b, {"Sorry maximum amount of directories was exceeded.",
                     "The maximum allowed directories is:" + basic_str(kMaxDirectories), "",
                     "Press any key to return to the MAIN MENU"});
  }
  if (!crowded.empty()) b.talk.tell(crowded_directories_message(crowded));
  QUICKSRT(dirs, count);
}

// ---- 2. Choosing directories ------------------------------------------------

std::vector<std::string> choose_directories(Build& b, TextList& dirs, int count) {
  std::vector<std::string> chosen = b.talk.choose_directories(dirs, count);
  if (chosen.empty()) restart_program();
  return chosen;
}

// ---- 3. Building the list of files ------------------------------------------

// Returns how many files the full list had no room for.
int list_files(Build& b, const std::vector<std::string>& chosen) {
  b.talk.listing_files();
  int left_out = 0;
  TextList found = make_list(kMaxMatches);
  for (std::string dir : chosen) {
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    int count = 0;
    GETFILES(found, count, dir + "*.obj");
    if (count < 0) {
      b.talk.tell({dir, "holds more than 256 object files: none of them goes into the database", "",
                   "Press any key to continue"});
    }
    for (int j = 1; j <= count; ++j) {
      const std::string& name = found[static_cast<std::size_t>(j)];
      int w = 0;
      for (int i = 1; i <= b.n && w == 0; ++i) {
        if (file_name_part(b.files[static_cast<std::size_t>(i)]) == name) w = i;
      }
      if (w != 0) {
        // Two chosen directories hold files of one name: one of them is kept.
        std::string& listed = b.files[static_cast<std::size_t>(w)];
        if (b.talk.choose_duplicate(dir + name, listed) == 1) listed = dir + name;
      } else if (b.n < kMaxFiles) {
        b.files[static_cast<std::size_t>(++b.n)] = dir + name;
      } else {
        ++left_out;
      }
    }
  }
  return left_out;
}

// Paths are stored cut to 64 characters; the response files would then name
// a module that is not there.
void tell_long_paths(Build& b) {
  std::vector<std::string> long_paths;
  for (int k = 1; k <= b.n; ++k) {
    const std::string& path = b.files[static_cast<std::size_t>(k)];
    if (path.size() > static_cast<std::size_t>(odbrec::kPathLength)) long_paths.push_back(path);
  }
  if (long_paths.empty()) return;
  b.talk.tell(first_of_many_message(long_paths,
                                    {"has more than 64 characters and is stored cut to 64:",
                                     "the response files of a library will not find it"},
                                    "file", "files"));
}

void tell_left_out(Build& b, int left_out) {
  if (left_out == 0) return;
  b.talk.tell({"Sorry maximum amount of object files was exceeded.",
                 "The maximum allowed object files is:" + basic_str(kMaxFiles),
                 std::to_string(left_out) + (left_out == 1 ? " object file" : " object files") +
                     " will not be inserted in your database",
                 "", "Press any key to continue"});
}

// ---- 4. Preparing the database files -------------------------------------------

void prepare(Build& b) {
  b.talk.preparing(b.n);
  KEYFCRET(FREEFILE(), kIndexBase, kIndexKeyLength);
  b.handle = FREEFILE();
  KEYFOPEN(b.handle, kIndexBase, b.table);
  check_writes(b);
}

// ---- The files' writing -------------------------------------------------------

// A record that was never written: zero bytes.
ModuleRecord unwritten_record(int n) {
  ModuleRecord rec;
  rec.path.assign(odbrec::kPathLength, '\0');
  rec.needed.assign(static_cast<std::size_t>(n), 0);
  return rec;
}

// The records of pass 1 for modules 1..N: path, "R" and byte k = 2 for a
// module whose names went into the index; the others hold nothing.
std::vector<ModuleRecord> named_records(const Build& b) {
  std::vector<ModuleRecord> recs(static_cast<std::size_t>(b.n), unwritten_record(b.n));
  for (int k = 1; k <= b.n; ++k) {
    if (!b.named[static_cast<std::size_t>(k)]) continue;
    ModuleRecord& rec = recs[static_cast<std::size_t>(k) - 1];
    rec.set_path(b.files[static_cast<std::size_t>(k)]);
    rec.flag = odbrec::kFlagResolved;
    rec.needed[static_cast<std::size_t>(k) - 1] = kOwnByte;
  }
  return recs;
}

// TALMOREX.ODB with records of n + 65 bytes, created empty (so that nothing
// of an old file that would not go stays behind), then the records from
// record 1 on in one write.
[[nodiscard]] int write_module_file(int n, const std::vector<ModuleRecord>& recs) {
  const int odb = FREEFILE();
  int err = open_output(odb, kModuleFile);
  if (err != doserr::kOk) return err;
  close_file(odb);
  err = open_module_file(odb, n);
  if (err != doserr::kOk) return err;
  FileGuard guard(odb);
  return write_modules(odb, n, 1, recs);
}

// PROCOBJ on module k; its message when a list overflows. True when the
// names may be used. The first pass also tells of a file that is no object
// module.
[[nodiscard]] bool scan_module(Build& b, int k, bool first_pass) {
  const std::string& path = b.files[static_cast<std::size_t>(k)];
  int error = 0;
  ObjectFileKind kind = ObjectFileKind::kObjectModule;
  PROCOBJ(path, b.publics, b.public_count, b.externals, b.external_count, error, kind);
  if (first_pass && kind != ObjectFileKind::kObjectModule) {
    b.talk.not_an_object_module(path, kind != ObjectFileKind::kUnreadable);
  }
  if (error != objerr::kTooManyExternals && error != objerr::kTooManyPublics) return true;
  const char* what = error == objerr::kTooManyExternals ? "externals" : "publics";
  b.talk.tell({std::string("The amount of ") + what + " found in " + path,
               "exceeded the maximum of" + basic_str(kMaxNames),
               path + " will not be inserted in your database", "", "Press any key to continue"});
  return false;
}

// The index refused a name: the program ends, the old database kept. (An
// index whose files the disk refused is told as such.)
[[noreturn]] void refuse(Build& b, const std::string& name) {
  check_writes(b);
  b.files_written.discard();
  b.talk.stopping();
  fatal_line("Index Insertion failure, Public: " + name);
}

// ---- 5. Pass 1: PUBLIC names ----------------------------------------------------

void pass_one(Build& b) {
  b.named.assign(static_cast<std::size_t>(b.n) + 1, false);
  for (int k = 1; k <= b.n;) {
    b.talk.progress(1, k, b.n, b.files[static_cast<std::size_t>(k)]);
    if (!scan_module(b, k, true)) {
      // Dropped: the files after it move up and the same k comes next.
      std::move(b.files.begin() + k + 1, b.files.begin() + b.n + 1, b.files.begin() + k);
      b.files[static_cast<std::size_t>(b.n)].clear();
      --b.n;
      b.talk.file_count(b.n);
      continue;
    }
    for (int j = 1; j <= b.public_count; ++j) {
      const std::string& name = b.publics[static_cast<std::size_t>(j)];
      const int status = KEYFINST(b.handle, b.table, name, k);
      ++b.p;
      b.named[static_cast<std::size_t>(k)] = true;
      if (status != keyins::kInserted) refuse(b, name);
    }
    const int written = write_index(b.handle, b.table);
    check_writes(b);  // a write the disk refused, told with its file's name
    if (written != doserr::kOk) not_written(b, written);
    ++k;
  }
  b.named.resize(static_cast<std::size_t>(b.n) + 1);
  b.records = named_records(b);
}

// ---- 6. Pass 2: direct requirements ---------------------------------------------

// Record k gets 1 at the module that the index gives for each of its
// EXTERNAL names, up to the first name that the index lacks, which gives it
// the flag "U". Once a name is found, the record's bytes that were 1 stay and
// the others (the own byte 2 of pass 1) go; it keeps them all when none is.
void pass_two(Build& b) {
  const auto n = static_cast<std::size_t>(b.n);
  for (int k = 1; k <= b.n; ++k) {
    b.talk.progress(2, k, b.n, b.files[static_cast<std::size_t>(k)]);
    if (!scan_module(b, k, false)) continue;
    ModuleRecord& rec = b.records[static_cast<std::size_t>(k) - 1];
    bool found = false;
    for (int j = 1; j <= b.external_count; ++j) {
      std::string key = b.externals[static_cast<std::size_t>(j)];
      int data = 0;
      int position = 0;
      KEYFFIND(b.handle, b.table, key, data, position);
      if (data < 1) {
        rec.flag = odbrec::kFlagUnresolved;
        break;
      }
      if (!found) {
        for (auto& byte : rec.needed) byte = byte == 1 ? 1 : 0;
        rec.set_path(b.files[static_cast<std::size_t>(k)]);
        found = true;
      }
      if (static_cast<std::size_t>(data) <= n) rec.needed[static_cast<std::size_t>(data) - 1] = 1;
    }
  }
}

// ---- 7. Pass 3: transitive requirements ------------------------------------------

// Rows of one bit per module.
class BitRows {
 public:
  BitRows(int rows, int bits)
      : words_((static_cast<std::size_t>(bits) + 63) / 64), bits_(words_ * static_cast<std::size_t>(rows)) {}
  std::uint64_t* row(int i) { return bits_.data() + static_cast<std::size_t>(i) * words_; }
  static bool test(const std::uint64_t* row, int j) { return ((row[j / 64] >> (j % 64)) & 1) != 0; }
  static void set(std::uint64_t* row, int j) { row[j / 64] |= std::uint64_t{1} << (j % 64); }
  static void clear(std::uint64_t* row, int j) { row[j / 64] &= ~(std::uint64_t{1} << (j % 64)); }
  void add(std::uint64_t* to, const std::uint64_t* from) const {
    for (std::size_t w = 0; w < words_; ++w) to[w] |= from[w];
  }
  void clear_all() { std::fill(bits_.begin(), bits_.end(), 0); }

 private:
  std::size_t words_;
  std::vector<std::uint64_t> bits_;
};

// Module k needs the modules of its pass-2 vector (every byte that is not 0)
// and every module that those need through chains of bytes that are 1, but
// never itself. That is the set of a walk from k that takes the lowest
// pending module each time and reads its record, whether the records before
// k already hold their closed vectors or still their pass-2 ones; so every
// vector is closed from the pass-2 vectors, with bit sets: first the modules
// that each module reaches in one step or more, then each module's set.
void pass_three(Build& b) {
  const int n = b.n;
  // reach: the modules each one needs through chains of one step or more,
  // closed through every module in turn (a module on a cycle reaches itself).
  BitRows reach(n, n);
  for (int i = 0; i < n; ++i) {
    const auto& v = b.records[static_cast<std::size_t>(i)].needed;
    for (int j = 0; j < n; ++j) {
      if (v[static_cast<std::size_t>(j)] == 1) BitRows::set(reach.row(i), j);
    }
  }
  for (int m = 0; m < n; ++m) {
    const std::uint64_t* through = reach.row(m);
    for (int i = 0; i < n; ++i) {
      if (BitRows::test(reach.row(i), m)) reach.add(reach.row(i), through);
    }
  }
  BitRows closed(1, n);
  std::uint64_t* row = closed.row(0);
  for (int k = 1; k <= n; ++k) {
    b.talk.progress(3, k, n, b.files[static_cast<std::size_t>(k)]);
    closed.clear_all();
    auto& v = b.records[static_cast<std::size_t>(k) - 1].needed;
    for (int j = 0; j < n; ++j) {
      if (v[static_cast<std::size_t>(j)] == 0) continue;
      BitRows::set(row, j);
      closed.add(row, reach.row(j));
    }
    BitRows::clear(row, k - 1);
    for (int j = 0; j < n; ++j) v[static_cast<std::size_t>(j)] = BitRows::test(row, j) ? 1 : 0;
  }
}

// ---- 8. Finishing --------------------------------------------------------------------

// The new files take the places of the old ones, all four together.
void finish(Build& b) {
  const int modules = write_module_file(b.n, b.records);
  const int index = KEYFCLOS(b.handle, b.table);
  const int pointer = write_pointer_file(PointerRecord{b.n, b.p});
  // A write the disk refused is told with the name of its file; any other
  // failure (no file number left) leaves the files just as incomplete.
  check_writes(b);
  for (const int err : {modules, index, pointer}) {
    if (err != doserr::kOk) not_written(b, err);
  }
  if (const int err = commit_database(b.files_written); err != doserr::kOk) not_written(b, err);
}

}  // namespace

void build_database(IndexTable& table, BuildTalk& talk) {
  Build b(table, talk);
  TextList dirs = make_list(kMaxDirectories);
  int count = 0;
  read_directories(b, dirs, count);
  const std::vector<std::string> chosen = choose_directories(b, dirs, count);
  const int left_out = list_files(b, chosen);
  tell_left_out(b, left_out);
  tell_long_paths(b);
  QUICKSRP(b.files, b.n, kSortPosition);
  prepare(b);
  pass_one(b);
  pass_two(b);
  pass_three(b);
  finish(b);
}

bool database_not_written() { return run_state<NotWritten>().set; }

}  // namespace tx
