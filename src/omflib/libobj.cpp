// LIBOBJ: one object module as a library member, read record by record:
// where its records end, its name, the PUBLIC names the dictionary holds
// for it and the size of its code and data. Unlike the database's scanner
// it keeps every name as spelled, the translators' own ($) names too: a
// linker looks those up as well.
#include <algorithm>
#include <unordered_set>

#include "objscan/objscan.h"
#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"

namespace tx {
namespace {

// Gathers one module's PUBLIC names into the caller's list, which read_module points at
// module.publics. The set beside it remembers what was seen, so the list keeps the order of first
// appearance and holds each spelling once. Names that differ only in case both stay, although
// same_name takes them as equal.
class Names {
 public:
  explicit Names(std::vector<std::string>& out) : out_(out) {}
  void add(std::string_view name) {
    if (name.empty()) return;
    std::string s(name);
    // insert takes a copy, so s is still whole when it is moved into the list.
    if (seen_.insert(s).second) out_.push_back(std::move(s));
  }

 private:
  std::vector<std::string>& out_;
  std::unordered_set<std::string> seen_;
};

// Reads the fields in record order. An alignment of 0 marks an absolute segment, whose frame and
// offset come before the length and must be skipped: attributes 0x28 give 1, so nothing is skipped
// there.
std::uint64_t segment_length(RecordFields f, bool segdef32) {
  const std::uint8_t attributes = f.byte();
  if ((attributes >> libfmt::kSegdefAlignShift) == 0) f.skip(libfmt::kSegdefAbsoluteFrame);
  std::uint64_t length = f.byte();
  length |= static_cast<std::uint64_t>(f.byte()) << 8;
  if (segdef32) {
    length |= static_cast<std::uint64_t>(f.byte()) << 16;
    length |= static_cast<std::uint64_t>(f.byte()) << 24;
  }
  // The length field is one bit too narrow for a full segment, so the big bit replaces whatever it
  // held: 65,536 for a SEGDEF, 4 GB for a SEGDEF32.
  if ((attributes & libfmt::kSegdefBig) != 0) length = segdef32 ? 1ULL << 32 : 1ULL << 16;
  return length;
}

}  // namespace

// Folds only a to z; other bytes must match exactly. The hash's case bit merges more than letters
// ('@' and '`' too), so dictionary_find needs this comparison to decide.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Cuts at the first dot after the last separator, so C:\SRC\ORDERS.NEW.ASM gives ORDERS. The case
// is kept, and a name that starts with a dot gives an empty one.
std::string module_name_of(std::string_view path) {
  while (!path.empty() && (path.back() == ' ' || path.back() == '\0')) path.remove_suffix(1);
  const auto sep = path.find_last_of("\\/:");
  if (sep != std::string_view::npos) path.remove_prefix(sep + 1);
  const auto dot = path.find('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

std::vector<std::uint8_t> libmod_record(std::string_view name) {
  // The count in front of the text is a single byte.
  name = name.substr(0, 255);
  std::vector<std::uint8_t> r;
  r.reserve(name.size() + 7);
  for (const std::uint8_t b : {omf::kCOMENT, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0x00}, libfmt::kLIBMOD,
                               static_cast<std::uint8_t>(name.size())}) {
    r.push_back(b);
  }
  for (const char c : name) r.push_back(static_cast<std::uint8_t>(c));
  // For ORDERS, r holds 12 bytes here: less the 3 of the header, plus the checksum to come, the
  // length is 10.
  const std::size_t length = r.size() - omf::kHeaderSize + omf::kChecksumSize;
  r[1] = static_cast<std::uint8_t>(length & 0xFF);
  r[2] = static_cast<std::uint8_t>(length >> 8);
  // Summed only after the length is filled in, since the checksum makes all bytes of the record
  // add up to 0 modulo 256.
  std::uint8_t sum = 0;
  for (const std::uint8_t b : r) sum = static_cast<std::uint8_t>(sum + b);
  r.push_back(static_cast<std::uint8_t>(-sum));
  return r;
}

bool read_module_record(RecordWindow& window, std::uint64_t start, std::uint64_t at, Record& r, std::string& why) {
  const RecordWindow::Status status = window.read(at, r);
  const bool is_header = r.type == omf::kTHEADR || r.type == libfmt::kLHEADR;
  // A failed read is left out here, so that it is reported as such and not as a missing header.
  if (at == start && (status == RecordWindow::Status::End ||
                      (status != RecordWindow::Status::Unreadable && !is_header))) {
    why = "no module header";
  } else if (status == RecordWindow::Status::End) {
    why = "no module end record";
  } else if (status == RecordWindow::Status::PastEnd) {
    why = "a record runs past the end";
  } else if (status == RecordWindow::Status::Unreadable) {
    why = "the file cannot be read";
  } else if (r.type < libfmt::kLowestRecordType) {
    why = "offset " + std::to_string(at) + ": " + hex_byte(r.type) + " is no record type";
  } else if (r.length < libfmt::kMinRecordLength) {
    why = "offset " + std::to_string(at) + ": a record of length 0";
  } else {
    return true;
  }
  return false;
}

bool read_module(RecordWindow& window, std::uint64_t offset, ObjectModule& module, std::string* why,
                 std::size_t max_publics) {
  auto fail = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  // Cleared before anything is read; after a failure the module holds what was gathered up to that
  // record.
  module = ObjectModule{};
  Names names(module.publics);
  std::string header_name;
  std::uint64_t at = offset;
  for (;;) {
    Record r;
    if (std::string reason; !read_module_record(window, offset, at, r, reason)) return fail(reason);
    const bool first = at == offset;
    RecordFields f(r.content);
    if (first) {
      // Copied, because the record's content is valid only until the next read.
      header_name = f.name();
      module.header_size = static_cast<std::uint32_t>(r.end() - at);
    } else if (r.type == omf::kPUBDEF || r.type == omf::kPUBDEF32) {
      (void)pubdef_names(f, r.type == omf::kPUBDEF32, [&names](std::string_view name) {
        names.add(name);
        return true;
      });
      // Checked after each record, so the count is of distinct names and a huge module stops
      // early.
      if (module.publics.size() > max_publics) {
        return fail("more PUBLIC names than a library's dictionary can hold");
      }
    } else if (r.type == omf::kSEGDEF || r.type == libfmt::kSEGDEF32) {
      module.code_and_data += segment_length(f, r.type == libfmt::kSEGDEF32);
    } else if (r.type == omf::kCOMENT && !module.has_libmod && r.content.size() > libfmt::kCommentClassOffset &&
               r.content[libfmt::kCommentClassOffset] == libfmt::kLIBMOD) {
      // The first LIBMOD wins; later ones are passed over.
      module.has_libmod = true;
      f.skip(libfmt::kCommentTextOffset);
      module.name = f.name();
    }
    at = r.end();
    if (r.type == omf::kMODEND || r.type == omf::kMODEND32) break;
  }
  if (!module.has_libmod) module.name = module_name_of(header_name);
  // Runs through the end record's checksum, without the padding to the next page.
  module.size = at - offset;
  return true;
}

bool read_object_module(ByteSource& source, std::uint64_t offset, std::uint64_t end, ObjectModule& module,
                        std::string* why, std::size_t max_publics) {
  RecordWindow window(source, end);
  return read_module(window, offset, module, why, max_publics);
}

bool read_object_module(std::span<const std::uint8_t> bytes, ObjectModule& module, std::string* why) {
  MemorySource source(bytes);
  return read_object_module(source, 0, bytes.size(), module, why);
}

}  // namespace tx
