// The object module reader: the PUBLIC and EXTERNAL names of one object file
// in the Relocatable Object Module Format (OMF) of Intel and Microsoft. The
// record constants are in omfformat.h, which comes with this header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "objscan/omfformat.h"

namespace tx {

// A reader over one record's content (the scanner's and the librarian's).
// An entry that runs past the end yields what is present (a missing byte
// reads as 0); after that done() is true, which ends the entries.
class RecordFields {
 public:
  explicit RecordFields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool done() const { return pos_ >= bytes_.size(); }
  void skip(std::size_t n) { pos_ += std::min(n, bytes_.size() - pos_); }
  std::uint8_t byte() { return done() ? 0 : bytes_[pos_++]; }
  // An index field: one byte, or two when the first has its high bit set.
  int index() {
    const int first = byte();
    if ((first & omf::kIndexTwoByteFlag) == 0) return first;
    return ((first & ~omf::kIndexTwoByteFlag) << 8) | byte();
  }
  // A length byte and that many name bytes, or as many as are present.
  std::string_view name() {
    std::size_t n = byte();
    n = std::min(n, bytes_.size() - pos_);
    std::string_view s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// A list of names, entries numbered from 1 (entry 0 unused); its capacity is
// size() - 1.
using NameList = std::vector<std::string>;

// Error codes of the scanner.
namespace objerr {
inline constexpr int kOk = 0;
inline constexpr int kTooManyExternals = 1;
inline constexpr int kTooManyPublics = 2;
}  // namespace objerr

// Reads the object file at a DOS path: the PUBLIC names in file order, the
// distinct EXTERNAL names that are not also PUBLIC, lower-cased (A to Z
// only). A file that cannot be read gives two empty lists and error 0. The
// file is read as the record walk reaches it (one header read per record,
// the content only of EXTDEF and PUBDEF), whatever its size.
void PROCOBJ(const std::string& path, NameList& publics, int& public_count, NameList& externals,
             int& external_count, int& error);

// What a file is to the scanner, as its first record tells.
enum class ObjectFileKind {
  kObjectModule,  // it begins with a THEADR or LHEADR record that it holds whole
  kNotObject,     // anything else: text, zeros, a library, random bytes
  kUnreadable,    // it cannot be opened for reading
};
// The same scan, and what the file was found to be. A file that is no
// object module is scanned all the same (its bytes seldom give a name).
void PROCOBJ(const std::string& path, NameList& publics, int& public_count, NameList& externals,
             int& external_count, int& error, ObjectFileKind& kind);
// What the file at a DOS path is, from its first record alone.
ObjectFileKind object_file_kind(const std::string& path);

// The same scan over the bytes of a file.
void scan_object_bytes(std::span<const std::uint8_t> bytes, NameList& publics, int& public_count,
                       NameList& externals, int& external_count, int& error);

}  // namespace tx
