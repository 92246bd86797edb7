// Helpers shared by the librarian's modules, not part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "objscan/objscan.h"
#include "omflib/omflib.h"
#include "util/util.h"

namespace tx {

// One record as the window holds it.
struct Record {
  std::uint8_t type = 0;
  std::size_t length = 0;           // the length field: content and checksum
  std::uint64_t offset = 0;         // of its type byte in the source
  std::span<const std::uint8_t> content;  // without the checksum; valid until the next read
  std::uint64_t end() const { return offset + omf::kHeaderSize + length; }
};

// Reads records of a source up to an end offset through a window of a
// bounded size, so a file of any size costs the same memory.
class RecordWindow {
 public:
  static constexpr std::size_t kWindow = 128 * 1024;
  RecordWindow(ByteSource& source, std::uint64_t end);
  enum class Status { Ok, End, PastEnd, Unreadable };
  // The record at the offset. End: fewer than its header's bytes are left
  // before the end; PastEnd: its length reaches past the end.
  [[nodiscard]] Status read(std::uint64_t at, Record& record);
  // Up to count bytes at the offset (at most one window), or an empty span.
  std::span<const std::uint8_t> bytes(std::uint64_t at, std::size_t count) {
    if (at > end_ || count > end_ - at || !fetch(at, count)) return {};
    return std::span<const std::uint8_t>(buffer_.data() + (at - start_), count);
  }

 private:
  bool fetch(std::uint64_t at, std::size_t count);
  ByteSource& source_;
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t filled_ = 0;
};

// The record at `at` of the module that begins at `start`, checked as every
// reader of modules checks it: a header first, an end record before the
// window's end, a known record type and a length. False, with the reason,
// when the module breaks there.
[[nodiscard]] bool read_module_record(RecordWindow& window, std::uint64_t start, std::uint64_t at, Record& record,
                                      std::string& why);

// read_object_module through a window the caller keeps (the members of a
// library share one).
[[nodiscard]] bool read_module(RecordWindow& window, std::uint64_t offset, ObjectModule& module, std::string* why,
                 std::size_t max_publics);

// Each name of a PUBDEF (or PUBDEF32) record's entries in turn, given to
// add, which returns false to stop; false then. Both module readers walk
// the record so.
template <typename Add>
bool pubdef_names(RecordFields f, bool offset32, Add&& add) {
  const int group = f.index();
  const int segment = f.index();
  if (group == 0 && segment == 0) f.skip(omf::kBaseFrameSize);
  while (!f.done()) {
    const std::string_view name = f.name();
    f.skip(offset32 ? omf::kPublicOffset32Size : omf::kPublicOffsetSize);
    f.index();  // type
    if (!add(name)) return false;
  }
  return true;
}

// Copies count bytes of the source from the offset to the sink, through the
// buffer (its size the most read at once).
[[nodiscard]] WriteStatus copy_bytes(ByteSource& source, std::uint64_t offset, std::uint64_t count, ByteSink& out,
                                     std::vector<std::uint8_t>& buffer);

// The DOS device (CON, PRN, AUX, NUL, COM1 to COM4, LPT1 to LPT3) that a
// name leads to, in upper case, whatever its directory and extension; empty
// for a file.
std::string device_name(std::string_view name);
// True for the database's and the defaults' files in the current directory,
// however the name spells them.
bool is_program_file(const std::string& name);
// What the file holds, by its first byte.
enum class FileKind { None, Object, Library, Other };
FileKind file_kind(const std::string& name);
// Why a file cannot be read, in words: "file not found", "access is denied".
std::string read_error_text(const std::string& name, int err);
// "0x06": a byte for messages.
std::string hex_byte(std::uint8_t v);
// The name with ext (".LIB") added when it has no extension after its last
// directory; a directory's dot does not count.
std::string with_default_extension(const std::string& name, const char* ext);
// "1 module", "3 modules".
std::string counted(std::size_t n, std::string_view thing);

}  // namespace tx
