// The librarian: libraries in the Microsoft/Intel library format (.LIB) made
// from object modules, and the reader that lists them and checks their
// dictionaries as a linker searches them. Run as `talmorex lib ...` from the
// build batch file, so that the library a LIBRARY.MAK names comes out on any
// host.
//
// Files are read record by record through a small window, never whole, and
// a library is written as a stream: memory stays small whatever the sizes.
// Every name of a file is a DOS path on the drives, relative to the current
// DOS drive and directory. Nothing here writes to the terminal: messages go
// to the output stream the caller passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tx {

// ---------------------------------------------------------------------------
// Bytes to read and to write (libsrc.cpp)

// Bytes read at any offset: a file, or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Up to count bytes from the offset into out; how many were read (fewer
  // only at the end or when reading fails).
  virtual std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) = 0;
  // The reader has done with it for now: a file may close until the next
  // read opens it again.
  virtual void release() {}
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Where host directories really are (links resolved), each looked up once:
// the files of one run share one.
class RealPlaces {
 public:
  // The real path of the directory, or empty.
  const std::string& of(const std::string& dir);

 private:
  std::unordered_map<std::string, std::string> known_;
};

// A DOS file, read in place: found by its DOS name among the drive's
// visible names and opened by its host path, only when it is a file of the
// drive (no directory, device or FIFO, no link that leads out of the
// drive). With close_between, release() closes it and the next read opens
// it again, the very file that was opened first (the same file of the same
// size, else reads fail): the descriptors a process may have are not many.
class DosFileSource final : public ByteSource {
 public:
  DosFileSource(std::string dos_name, bool close_between, std::shared_ptr<RealPlaces> places = nullptr);
  ~DosFileSource() override;
  DosFileSource(const DosFileSource&) = delete;
  DosFileSource& operator=(const DosFileSource&) = delete;
  // Opens it; a DOS error code.
  [[nodiscard]] int open();
  const std::string& name() const { return name_; }
  std::uint64_t size() const override { return size_; }
  std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override;
  void release() override;

 private:
  bool reopen();
  std::string name_;
  bool close_between_;
  std::shared_ptr<RealPlaces> places_;
  std::uint64_t size_ = 0;
  // Its host path and identity, and the descriptor while it is open.
  std::string host_path_;
  std::uint64_t device_ = 0, inode_ = 0;
  int fd_ = -1;
};

// How many files the librarian keeps open from their reading to their
// writing into a library (the rest are opened again).
std::size_t descriptors_to_keep();

// A file named by its host path (the listing takes one), read in place.
class HostFileSource final : public ByteSource {
 public:
  explicit HostFileSource(std::string path) : path_(std::move(path)) {}
  ~HostFileSource() override;
  HostFileSource(const HostFileSource&) = delete;
  HostFileSource& operator=(const HostFileSource&) = delete;
  // False when it is no regular file that opens for reading.
  [[nodiscard]] bool open();
  std::uint64_t size() const override { return size_; }
  std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override;

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Where a library goes as it is written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False once a write has failed.
  [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

class MemorySink final : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> bytes;
};

// ---------------------------------------------------------------------------
// Object modules (libobj.cpp)

struct ObjectModule {
  // The module's name: the name its LIBMOD comment gives, else its THEADR
  // name without directory and extension ("C:\QB\ORDERS.BAS" gives ORDERS).
  // Operations name modules by it.
  std::string name;
  bool has_libmod = false;
  // Bytes of its records from THEADR (or LHEADR) to MODEND, and of the
  // header record alone (a LIBMOD comment goes after it).
  std::uint64_t size = 0;
  std::uint32_t header_size = 0;
  // The lengths of its segments added up: its code and data.
  std::uint64_t code_and_data = 0;
  // The names a library's dictionary holds for it besides its own: every
  // PUBDEF (0x90, 0x91) name, in file order, each once, as spelled.
  // Communal names (COMDEF) and local ones are no PUBLICs.
  std::vector<std::string> publics;
};

// Reads the module whose header lies at the offset; its records must end
// (MODEND) before end. It may hold at most max_publics PUBLIC names. False,
// with the reason, when the bytes there are no such module.
[[nodiscard]] bool read_object_module(ByteSource& source, std::uint64_t offset, std::uint64_t end, ObjectModule& module,
                        std::string* why = nullptr, std::size_t max_publics = SIZE_MAX);
// The same over bytes in memory, from their start.
[[nodiscard]] bool read_object_module(std::span<const std::uint8_t> bytes, ObjectModule& module, std::string* why = nullptr);
// The module name of a path or THEADR name: no directory, no extension, no
// trailing blanks.
std::string module_name_of(std::string_view path);
// Names compare as the dictionary compares them: A to Z as a to z.
bool same_name(std::string_view a, std::string_view b);
// The LIBMOD comment record that names a module (the name cut to 255 bytes).
std::vector<std::uint8_t> libmod_record(std::string_view name);

// ---------------------------------------------------------------------------
// The dictionary (libdict.cpp)

// The double hash of a name: where its search starts and how it steps.
struct DictionaryHash {
  std::uint16_t block = 0;
  std::uint16_t block_step = 0;
  std::uint16_t bucket = 0;
  std::uint16_t bucket_step = 0;
  bool operator==(const DictionaryHash&) const = default;
};
// The four 16-bit values, before any modulo.
DictionaryHash dictionary_hash(std::string_view name);
// The same taken modulo the block count and the 37 buckets, a step of 0
// made 1: the first block and bucket to try and the steps between tries.
DictionaryHash dictionary_start(std::string_view name, int blocks);

struct DictionaryEntry {
  std::string name;
  std::uint16_t page = 0;  // the member's offset divided by the page size
  bool operator==(const DictionaryEntry&) const = default;
};

// A linker's search for a name, and so where a writer must place it: start
// at the name's block and bucket. At a bucket that holds another name, step
// the bucket. At an empty bucket the name is not there, unless the block is
// marked full: then go on to the next block (the block step) with the
// bucket where the search stands, not the one it started at; so too after 37
// steps in one block. Every block is tried once.
//
// Places the entries, in order, in that many 512-byte blocks: each where
// that search finds it, at the first empty bucket of its path in a block
// that is not full and has room for it. A block without room for it is
// marked full and the path goes on from the same bucket, as the search
// will. False when one of them finds no place (or one within the reach of
// a counting search, below).
[[nodiscard]] bool layout_dictionary(const std::vector<DictionaryEntry>& entries, int blocks,
                       std::vector<std::uint8_t>& out);
// The smallest prime number of blocks (up to 251) that holds the entries,
// with its layout in out; 0 when even 251 blocks do not hold them. Each
// name's place is also one that a search counting its 37 steps across the
// blocks reaches (some readers search so): when a name's place would lie
// beyond that, the names are placed again with that one first (a few times
// at most) before more blocks are tried.
[[nodiscard]] int build_dictionary(const std::vector<DictionaryEntry>& entries, std::vector<std::uint8_t>& out);
// Looks a name up as a linker does (above); nullopt when that search does
// not find it.
std::optional<std::uint16_t> dictionary_find(std::span<const std::uint8_t> dictionary, int blocks,
                                             std::string_view name);
// Every entry of the blocks in block and bucket order, found by reading
// every bucket (a wider search than a linker's). False, with the reason,
// when a bucket points outside its block.
[[nodiscard]] bool dictionary_entries(std::span<const std::uint8_t> dictionary, int blocks,
                        std::vector<DictionaryEntry>& out, std::string& why);
// True for a module's own entry (NAME!).
bool is_module_entry(std::string_view name);

// ---------------------------------------------------------------------------
// The library writer (libwrite.cpp)

// A module going into a library: what it is, and where its bytes are.
struct LibraryInput {
  ObjectModule module;
  std::shared_ptr<ByteSource> source;
  std::uint64_t offset = 0;  // of its header record in the source
  // The LIBMOD comment's name when one is to be added after the header
  // record (a module without one); empty: the records go in as they are.
  std::string libmod;
};
// Its size as a member: its records and the comment added.
std::uint64_t member_size(const LibraryInput& input);
// A module in memory as an input (the bytes must outlive it). False when
// they are no object module.
[[nodiscard]] bool memory_input(std::span<const std::uint8_t> bytes, LibraryInput& input, std::string* why = nullptr);

// A PUBLIC that a later member defines again: the first keeps it.
struct DuplicatePublic {
  std::string name;     // as the later member spells it
  std::size_t first;    // index of the member that keeps it
  std::size_t second;   // index of the member that defines it again
};
struct LibraryNames {
  std::vector<std::string> names;      // each PUBLIC name once, first spelling
  std::vector<std::size_t> members;    // the member that keeps names[i]
  std::vector<DuplicatePublic> duplicates;
};
LibraryNames library_names(const std::vector<LibraryInput>& members);

// The smallest page size, at least min_page_size, at which every member's
// page number fits 16 bits; 0 when none up to 32768 does.
int smallest_page_size(const std::vector<std::uint64_t>& member_sizes, int min_page_size);
// True for the page sizes a library may have: powers of two, 16 to 32768.
bool valid_page_size(long size);

enum class WriteStatus { Ok, TooLarge, DictionaryFull, ReadFailed, WriteFailed };
struct LibraryLayout {
  int page_size = 0;
  int dictionary_blocks = 0;
  std::uint32_t dictionary_offset = 0;
  std::uint64_t size = 0;     // of the whole file
  std::size_t publics = 0;    // PUBLIC names in the dictionary
  std::size_t entries = 0;    // and with the modules' own names
  std::vector<std::uint64_t> offsets;  // of each member
  std::string failed;         // ReadFailed: the module whose bytes could not be read
};
// The member's bytes as they go into a library (and out of it, copied out):
// its records, a LIBMOD comment added after the header record when the input
// asks for one; buffer is room for the copying.
[[nodiscard]] WriteStatus write_member(const LibraryInput& input, ByteSink& out, std::vector<std::uint8_t>& buffer);
// Works out the layout of the library of the members, in their order, and
// its dictionary (with names, their names as library_names gives them).
[[nodiscard]] WriteStatus plan_library(const std::vector<LibraryInput>& members, int min_page_size, LibraryLayout& layout,
                         std::vector<std::uint8_t>& dictionary, const LibraryNames* names = nullptr);
// Writes the library so planned to the sink, each member's bytes copied
// from its source (ReadFailed names the member in layout.failed).
[[nodiscard]] WriteStatus write_planned_library(const std::vector<LibraryInput>& members, LibraryLayout& layout,
                                  std::span<const std::uint8_t> dictionary, ByteSink& out);
// Both in one.
[[nodiscard]] WriteStatus write_library(const std::vector<LibraryInput>& members, int min_page_size, ByteSink& out,
                          LibraryLayout& layout);

// ---------------------------------------------------------------------------
// The library reader (libread.cpp)

struct LibraryMember {
  ObjectModule module;
  std::uint32_t offset = 0;  // of its THEADR in the library
};

struct Library {
  int page_size = 0;
  std::uint32_t dictionary_offset = 0;
  int dictionary_blocks = 0;
  std::uint8_t flags = 0;
  std::vector<LibraryMember> members;
  std::vector<std::uint8_t> dictionary;         // the blocks, as read
  std::vector<DictionaryEntry> entries;         // every PUBLIC name the blocks hold
  std::vector<DictionaryEntry> module_entries;  // and every module's own (NAME!)
};

// Reads a library: its header, each member record by record, and its
// dictionary. False, with the reason, when its header, records or
// dictionary cannot be read, or it is larger than the format addresses.
// Nothing outside the source is read, and every walk ends.
[[nodiscard]] bool read_library(ByteSource& source, Library& library, std::string& why);
[[nodiscard]] bool read_library(std::span<const std::uint8_t> bytes, Library& library, std::string& why);
// The member whose offset the page number gives, or null.
const LibraryMember* member_at_page(const Library& library, std::uint32_t page);
// The PUBLIC names of the members, each once (case aside).
std::size_t public_count(const Library& library);
// One line per PUBLIC of a member that a linker's search of the dictionary
// does not find (saying whether a wider search finds it, then the fault is
// the dictionary's), per PUBLIC the search leads to a member that does not
// define it, and per dictionary name that points where no member starts.
std::vector<std::string> library_warnings(const Library& library);

// ---------------------------------------------------------------------------
// Listings (liblist.cpp)

// The list file of a library, as the DOS librarian writes it: every PUBLIC
// in alphabetical order (case aside) with its module, two to a line, each
// name followed by dots up to its module's column; then each module in
// library order with its offset and its code and data size in hex, and its
// PUBLIC names below it.
void list_library(const Library& library, std::ostream& out);
// "C:\X.LIB: 3 modules, 4 PUBLIC names": the line that ends a run.
std::string library_summary(const std::string& name, std::size_t modules, std::size_t publics);
// The same as one JSON object (the shape is in the README); names are byte
// strings, plain ASCII whatever bytes they hold.
void list_library_json(const Library& library, const std::string& name,
                       const std::vector<std::string>& warnings, std::ostream& out);
// A library that could not be listed, as JSON: {"library": name, kind: why}
// where kind is "error" (not read) or "damaged".
void library_failure_json(const std::string& name, std::string_view kind, const std::string& why, std::ostream& out);

// ---------------------------------------------------------------------------
// The command (libcmd.cpp: what to do; librun.cpp: doing it)

enum class LibOp { Add, Delete, Replace, CopyOut, MoveOut };
struct LibOperation {
  LibOp op = LibOp::Add;
  std::string name;  // as given
  bool operator==(const LibOperation&) const = default;
};

// Everything a run is asked to do.
struct LibRequest {
  std::string library;            // with .LIB added when it has no extension
  bool exists = false;            // the library was there when asked
  bool create = true;             // the answer to the create question
  int page_size = 0;              // /PAGESIZE, 0 when not given
  std::vector<LibOperation> operations;
  std::string list_file;          // empty: none
  std::string output;             // empty: the library itself
  std::vector<std::string> messages;  // warnings about the request itself
  std::vector<std::string> errors;    // what makes the request fail
};

// Where the answers come from: the lines of a response file first, then the
// input stream. Prompts are written only when asked for (a person types).
class LibAnswers {
 public:
  LibAnswers(std::istream& in, std::ostream& out, bool prompt) : in_(in), out_(out), prompt_(prompt) {}
  void add_lines(std::vector<std::string> lines);
  // The lines of a text file opened under the number come first, read as
  // they are asked for; the file is closed at its end.
  void add_file(int number);
  // The next answer; nullopt at the end of both. from_file tells whether it
  // came from the response file.
  std::optional<std::string> next(std::string_view prompt, bool* from_file = nullptr);

 private:
  std::istream& in_;
  std::ostream& out_;
  bool prompt_;
  std::vector<std::string> lines_;
  std::size_t next_line_ = 0;
  int file_ = 0;
};

enum class ParseStatus { Ok, NoLibrary, NotCreated, BadPageSize };
// The command text (the arguments joined by blanks; empty for the prompt
// form), then the answers for what it leaves out, in the prompt order:
// library name; the create question when exists() says the library is not
// there; operations (a line ending in & goes on); list file; output
// library. A ; takes the defaults for everything after it. Unknown options,
// operators without a name and response files named in the answers are
// errors of the request.
[[nodiscard]] ParseStatus parse_lib_request(const std::string& command_text, LibAnswers& answers,
                              bool (*exists)(const std::string&), LibRequest& request);

// `talmorex lib ARGS...` on the current host: the librarian, or with
// --list LIBRARY [--json] the listing. Returns the exit status: 0, 1 when
// the run failed (nothing is written then), 2 for wrong usage.
[[nodiscard]] int run_librarian(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                  bool prompt);

// ---------------------------------------------------------------------------
// A module as a linker reads it (linkmod.cpp)

// What a linker takes from one object module: the names it defines and
// needs, what made it, and the libraries it asks for.
struct LinkModule {
  std::string name;    // as ObjectModule names it: LIBMOD, else THEADR without directory and extension
  std::string theadr;  // the header record's name as the record holds it
  // The first translator comment (class 0x00) as it stands: "Microsoft
  // QuickBASIC Compiler 4.5"; none when the module has none.
  std::optional<std::string> translator;
  // The default libraries it asks for (comments of class 0x9F and the older
  // 0x81), in file order, each once (case aside), as spelled.
  std::vector<std::string> default_libraries;
  // PUBDEF names; EXTDEF names; COMDEF names: each once (case aside), in
  // file order, as first spelled. Local names (LPUBDEF, LEXTDEF) are the
  // module's own and none of these.
  std::vector<std::string> publics;
  std::vector<std::string> externals;
  std::vector<std::string> communals;
  // It asks for the segment order of DOS programs (a DOSSEG comment, class
  // 0x9E), with which the linker defines _edata and _end.
  bool dosseg = false;
  std::uint64_t size = 0;  // bytes from its header record to its MODEND
};
// The most names of one kind a module may have: as many as an index field
// can number (an EXTDEF name is referred to by one). A module with more is
// refused, so no file, however large, costs more memory than that.
inline constexpr std::size_t kMaxLinkNames = 32767;
// Reads the module whose header record lies at the offset, record by record;
// its records must end (MODEND) before end. False, with the reason, when
// the bytes there are no such module.
[[nodiscard]] bool read_link_module(ByteSource& source, std::uint64_t offset, std::uint64_t end, LinkModule& module,
                      std::string* why = nullptr);

}  // namespace tx
