// A small writer of OMF object records for tests: each test builds exactly the
// records it needs, byte by byte, well-formed or deliberately broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "omflib/omflib.h"

namespace tx::test::omf {

using Bytes = std::vector<std::uint8_t>;

// Bytes in memory that the source owns: a module or library handed to the
// librarian or the linker's resolution, which keep their sources.
class OwnedSource final : public ByteSource {
 public:
  explicit OwnedSource(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    return MemorySource(bytes_).read(offset, out, count);
  }

 private:
  Bytes bytes_;
};

// An index field: one byte below 0x80, else two bytes, the first with its
// high bit set. wide() forces the two-byte form for a small value.
struct Index {
  int value = 0;
  bool two_bytes = false;
  Index(int v = 0) : value(v), two_bytes(v >= 0x80) {}  // NOLINT: ints read as indexes
  static Index wide(int v) {
    Index i(v);
    i.two_bytes = true;
    return i;
  }
};

struct Ext {
  Ext(const char* n, Index t = 0) : name(n), type(t) {}  // NOLINT
  Ext(std::string n, Index t = 0) : name(std::move(n)), type(t) {}  // NOLINT
  std::string name;
  Index type;
};

struct Pub {
  Pub(const char* n, std::uint32_t off = 0, Index t = 0) : name(n), offset(off), type(t) {}  // NOLINT
  Pub(std::string n, std::uint32_t off = 0, Index t = 0) : name(std::move(n)), offset(off), type(t) {}  // NOLINT
  std::string name;
  std::uint32_t offset;
  Index type;
};

// The head of a PUBDEF record; the frame is written only when the group and
// segment values are both 0.
struct Base {
  Index group = 0;
  Index segment = 1;
  std::uint16_t frame = 0;
};

// A near communal variable of a COMDEF record.
struct Com {
  std::string name;
  std::uint32_t size = 2;
  Index type = 0;
};

// Content builders (no record header), for tests that cut or bend them.
void put_index(Bytes& out, Index index);
void put_name(Bytes& out, std::string_view name);  // length byte, then the bytes (at most 255)
void put_word(Bytes& out, std::uint16_t value);
Bytes extdef_content(const std::vector<Ext>& names);
Bytes pubdef_content(const Base& base, const std::vector<Pub>& names, bool offset32 = false);
Bytes comdef_content(const std::vector<Com>& names);

// A whole record: type, length (content + 1), content, checksum.
Bytes record(std::uint8_t type, const Bytes& content);

class Writer {
 public:
  Writer& theadr(std::string_view name);
  Writer& coment(std::uint8_t comment_class, std::string_view text);
  Writer& lnames(const std::vector<std::string>& names);
  // A 16-bit public, byte-aligned segment.
  Writer& segdef(std::uint16_t length, Index name, Index class_name);
  Writer& extdef(const std::vector<Ext>& names);
  Writer& lextdef(const std::vector<Ext>& names);   // 0xB4
  Writer& pubdef(const std::vector<Pub>& names, Base base = {});
  Writer& pubdef32(const std::vector<Pub>& names, Base base = {});   // 0x91
  Writer& lpubdef(const std::vector<Pub>& names, Base base = {});    // 0xB6
  Writer& lpubdef32(const std::vector<Pub>& names, Base base = {});  // 0xB7
  Writer& comdef(const std::vector<Com>& names);                     // 0xB0
  // One LEDATA record of size data bytes.
  Writer& ledata(Index segment, std::uint16_t offset, std::size_t size, std::uint8_t fill = 0x90);
  // One FIXUPP with a 16-bit offset fix-up to an EXTDEF name.
  Writer& fixupp_extern(std::uint16_t offset, Index external);
  Writer& modend();
  // Any record, its length and checksum computed.
  Writer& record(std::uint8_t type, const Bytes& content);
  // A record header with the given length field, followed by rest as is
  // (lengths 0 and 1, or a length that lies).
  Writer& declared(std::uint8_t type, std::uint16_t length, const Bytes& rest = {});
  Writer& raw(const Bytes& bytes);
  // Drops the last n bytes: a file cut short inside its last record.
  Writer& cut(std::size_t n);

  const Bytes& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  Bytes bytes_;
};

// A plausible compiler's module: THEADR, its comments, LNAMES, SEGDEF,
// EXTDEF, PUBDEF in segment 1, COMDEF, LEDATA records (with a FIXUPP after
// each when there are externals), MODEND.
struct ModuleParts {
  std::string name = "MODULE.BAS";
  std::vector<std::string> publics;
  std::vector<std::string> externals;
  std::size_t data_bytes = 64;      // code bytes in LEDATA records
  std::size_t data_record = 1024;   // bytes per LEDATA record
  std::vector<std::string> communals = {};  // near communal variables (COMDEF) of 2 bytes
  std::string translator = "TALMOREX test writer";  // its comment of class 0; empty: none
  // More comments after it, as class and text: default libraries (0x9F,
  // 0x81), the DOS segment order (0x9E), a LIBMOD name (0xA3).
  std::vector<std::pair<std::uint8_t, std::string>> comments = {};
};
Bytes make_module(const ModuleParts& parts);
Bytes make_module(const std::vector<std::string>& publics, const std::vector<std::string>& externals);

// A library of these modules, in their order, as the librarian writes it
// (each named by its THEADR name, no LIBMOD comment added).
Bytes make_library(const std::vector<Bytes>& modules);

}  // namespace tx::test::omf
