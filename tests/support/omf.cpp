#include "support/omf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "omflib/omflib.h"

namespace tx::test::omf {
namespace {

constexpr std::uint8_t kTHEADR = 0x80, kCOMENT = 0x88, kMODEND = 0x8A, kEXTDEF = 0x8C, kPUBDEF = 0x90,
                       kPUBDEF32 = 0x91, kLNAMES = 0x96, kSEGDEF = 0x98, kFIXUPP = 0x9C, kLEDATA = 0xA0,
                       kCOMDEF = 0xB0, kLEXTDEF = 0xB4, kLPUBDEF = 0xB6, kLPUBDEF32 = 0xB7;

// Content bytes per record that real translators stay under; EXTDEF and
// PUBDEF lists longer than this are split over several records.
constexpr std::size_t kNamesPerRecordBytes = 1000;
constexpr std::uint16_t kMaxSegment = 0xFFF0;

void put_communal_length(Bytes& out, std::uint32_t n) {
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
    return;
  }
  int width = n <= 0xFFFF ? 2 : n <= 0xFFFFFF ? 3 : 4;
  out.push_back(width == 2 ? 0x81 : width == 3 ? 0x84 : 0x88);
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

}  // namespace

void put_index(Bytes& out, Index index) {
  if (!index.two_bytes) {
    out.push_back(static_cast<std::uint8_t>(index.value & 0x7F));
    return;
  }
  out.push_back(static_cast<std::uint8_t>(0x80 | ((index.value >> 8) & 0x7F)));
  out.push_back(static_cast<std::uint8_t>(index.value & 0xFF));
}

void put_name(Bytes& out, std::string_view name) {
  std::size_t n = std::min<std::size_t>(name.size(), 255);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), name.begin(), name.begin() + static_cast<long>(n));
}

void put_word(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes extdef_content(const std::vector<Ext>& names) {
  Bytes out;
  for (const auto& e : names) {
    put_name(out, e.name);
    put_index(out, e.type);
  }
  return out;
}

Bytes pubdef_content(const Base& base, const std::vector<Pub>& names, bool offset32) {
  Bytes out;
  put_index(out, base.group);
  put_index(out, base.segment);
  if (base.group.value == 0 && base.segment.value == 0) put_word(out, base.frame);
  for (const auto& p : names) {
    put_name(out, p.name);
    put_word(out, static_cast<std::uint16_t>(p.offset & 0xFFFF));
    if (offset32) put_word(out, static_cast<std::uint16_t>(p.offset >> 16));
    put_index(out, p.type);
  }
  return out;
}

Bytes comdef_content(const std::vector<Com>& names) {
  Bytes out;
  for (const auto& c : names) {
    put_name(out, c.name);
    put_index(out, c.type);
    out.push_back(0x62);  // near data
    put_communal_length(out, c.size);
  }
  return out;
}

Bytes record(std::uint8_t type, const Bytes& content) {
  if (content.size() > 0xFFFE) {
    std::fprintf(stderr, "omf::record: %zu content bytes do not fit one record\n", content.size());
    std::abort();
  }
  Bytes out;
  out.reserve(content.size() + 4);
  out.push_back(type);
  put_word(out, static_cast<std::uint16_t>(content.size() + 1));
  out.insert(out.end(), content.begin(), content.end());
  std::uint8_t sum = 0;
  for (auto b : out) sum = static_cast<std::uint8_t>(sum + b);
  out.push_back(static_cast<std::uint8_t>(-sum));
  return out;
}

Writer& Writer::record(std::uint8_t type, const Bytes& content) { return raw(omf::record(type, content)); }

Writer& Writer::declared(std::uint8_t type, std::uint16_t length, const Bytes& rest) {
  bytes_.push_back(type);
  put_word(bytes_, length);
  return raw(rest);
}

Writer& Writer::raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

Writer& Writer::cut(std::size_t n) {
  bytes_.resize(bytes_.size() - std::min(n, bytes_.size()));
  return *this;
}

Writer& Writer::theadr(std::string_view name) {
  Bytes c;
  put_name(c, name);
  return record(kTHEADR, c);
}

Writer& Writer::coment(std::uint8_t comment_class, std::string_view text) {
  Bytes c{0x00, comment_class};
  c.insert(c.end(), text.begin(), text.end());
  return record(kCOMENT, c);
}

Writer& Writer::lnames(const std::vector<std::string>& names) {
  Bytes c;
  for (const auto& n : names) put_name(c, n);
  return record(kLNAMES, c);
}

Writer& Writer::segdef(std::uint16_t length, Index name, Index class_name) {
  Bytes c{0x28};  // byte aligned, public combination
  put_word(c, length);
  put_index(c, name);
  put_index(c, class_name);
  put_index(c, 1);  // overlay name: the empty first LNAMES entry
  return record(kSEGDEF, c);
}

Writer& Writer::extdef(const std::vector<Ext>& names) { return record(kEXTDEF, extdef_content(names)); }
Writer& Writer::lextdef(const std::vector<Ext>& names) { return record(kLEXTDEF, extdef_content(names)); }
Writer& Writer::pubdef(const std::vector<Pub>& names, Base base) {
  return record(kPUBDEF, pubdef_content(base, names));
}
Writer& Writer::pubdef32(const std::vector<Pub>& names, Base base) {
  return record(kPUBDEF32, pubdef_content(base, names, true));
}
Writer& Writer::lpubdef(const std::vector<Pub>& names, Base base) {
  return record(kLPUBDEF, pubdef_content(base, names));
}
Writer& Writer::lpubdef32(const std::vector<Pub>& names, Base base) {
  return record(kLPUBDEF32, pubdef_content(base, names, true));
}
Writer& Writer::comdef(const std::vector<Com>& names) { return record(kCOMDEF, comdef_content(names)); }

Writer& Writer::ledata(Index segment, std::uint16_t offset, std::size_t size, std::uint8_t fill) {
  Bytes c;
  c.reserve(size + 4);
  put_index(c, segment);
  put_word(c, offset);
  c.insert(c.end(), size, fill);
  return record(kLEDATA, c);
}

Writer& Writer::fixupp_extern(std::uint16_t offset, Index external) {
  // Explicit fix-up of a 16-bit offset, frame = target, target = EXTDEF
  // index without displacement.
  Bytes c{static_cast<std::uint8_t>(0xC4 | ((offset >> 8) & 0x03)), static_cast<std::uint8_t>(offset & 0xFF),
          0x56};
  put_index(c, external);
  return record(kFIXUPP, c);
}

Writer& Writer::modend() { return record(kMODEND, Bytes{0x00}); }

Bytes make_module(const ModuleParts& parts) {
  Writer w;
  w.theadr(parts.name);
  if (!parts.translator.empty()) w.coment(0x00, parts.translator);
  for (const auto& [comment_class, text] : parts.comments) w.coment(comment_class, text);
  w.lnames({"", "CODE", "_TEXT"});
  const std::size_t segments = std::max<std::size_t>(1, (parts.data_bytes + kMaxSegment - 1) / kMaxSegment);
  for (std::size_t s = 0; s < segments; ++s) {
    std::size_t left = parts.data_bytes - std::min(parts.data_bytes, s * kMaxSegment);
    w.segdef(static_cast<std::uint16_t>(std::min<std::size_t>(left, kMaxSegment)), 3, 2);
  }

  // EXTDEF and PUBDEF lists split the way translators split long ones.
  std::vector<Ext> ext;
  std::size_t ext_bytes = 0;
  for (const auto& name : parts.externals) {
    if (ext_bytes + name.size() + 2 > kNamesPerRecordBytes) {
      w.extdef(ext);
      ext.clear();
      ext_bytes = 0;
    }
    ext.emplace_back(name);
    ext_bytes += name.size() + 2;
  }
  if (!ext.empty()) w.extdef(ext);
  std::vector<Pub> pub;
  std::size_t pub_bytes = 0;
  std::uint32_t offset = 0;
  for (const auto& name : parts.publics) {
    if (pub_bytes + name.size() + 4 > kNamesPerRecordBytes) {
      w.pubdef(pub);
      pub.clear();
      pub_bytes = 0;
    }
    pub.emplace_back(name, offset);
    offset += 16;
    pub_bytes += name.size() + 4;
  }
  if (!pub.empty()) w.pubdef(pub);
  if (!parts.communals.empty()) {
    std::vector<Com> com;
    for (const auto& name : parts.communals) com.push_back(Com{name, 2, 0});
    w.comdef(com);
  }

  const std::size_t chunk = std::clamp<std::size_t>(parts.data_record, 1, 0xFFF0);
  std::size_t fix = 0;
  for (std::size_t done = 0; done < parts.data_bytes;) {
    std::size_t segment = done / kMaxSegment;
    std::size_t seg_offset = done % kMaxSegment;
    std::size_t n = std::min({chunk, parts.data_bytes - done, kMaxSegment - seg_offset});
    w.ledata(static_cast<int>(segment + 1), static_cast<std::uint16_t>(seg_offset), n);
    if (!parts.externals.empty() && n >= 2) {
      w.fixupp_extern(0, static_cast<int>(fix % parts.externals.size() + 1));
      ++fix;
    }
    done += n;
  }
  w.modend();
  return w.bytes();
}

Bytes make_module(const std::vector<std::string>& publics, const std::vector<std::string>& externals) {
  ModuleParts parts;
  parts.publics = publics;
  parts.externals = externals;
  return make_module(parts);
}

Bytes make_library(const std::vector<Bytes>& modules) {
  std::vector<LibraryInput> inputs;
  for (const Bytes& m : modules) {
    LibraryInput in;
    if (!memory_input(m, in)) {
      std::fprintf(stderr, "omf::make_library: a module is no object module\n");
      std::abort();
    }
    inputs.push_back(std::move(in));
  }
  MemorySink sink;
  LibraryLayout layout;
  if (write_library(inputs, 0, sink, layout) != WriteStatus::Ok) {
    std::fprintf(stderr, "omf::make_library: the library could not be written\n");
    std::abort();
  }
  return sink.bytes;
}

}  // namespace tx::test::omf
