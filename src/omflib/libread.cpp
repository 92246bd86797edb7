// LIBREAD: reads a library file: the header, the members record by record up
// to the end record, and the dictionary. Every length is checked before it is
// used, every walk moves forward, and what the format cannot address is
// refused before it is read, so a damaged or hostile file is reported, never
// followed outside itself, and costs little memory whatever its size.
#include <unordered_map>
#include <unordered_set>

#include "objscan/objscan.h"
#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {

std::string hex_byte(std::uint8_t v) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[v >> 4] + digits[v & 0xF];
}

bool read_library(ByteSource& source, Library& library, std::string& why) {
  library = Library{};
  const std::uint64_t size = source.size();
  if (size > libfmt::kMaxLibraryBytes) {
    why = "larger than a library can be (" + std::to_string(size) + " bytes)";
    return false;
  }
  // The header's fields and the dictionary are read as they are: only the
  // members go through a window.
  std::uint8_t head[libfmt::kHeaderFieldsEnd];
  if (source.read(0, head, sizeof head) != sizeof head || head[0] != omf::kLIBHDR) {
    why = "no library header record";
    return false;
  }
  const std::uint32_t page = get_le16(head + libfmt::kHeaderLengthOffset) + libfmt::kRecordFrame;
  if (!valid_page_size(page)) {
    why = "page size " + std::to_string(page) + " is not a power of two from 16 to 32768";
    return false;
  }
  library.page_size = static_cast<int>(page);
  library.dictionary_offset =
      get_le16(head + libfmt::kHeaderDictionaryOffset) |
      static_cast<std::uint32_t>(get_le16(head + libfmt::kHeaderDictionaryOffset + 2)) << 16;
  library.dictionary_blocks = static_cast<int>(get_le16(head + libfmt::kHeaderDictionaryBlocks));
  library.flags = head[libfmt::kHeaderFlags];
  const std::uint64_t dict_end =
      library.dictionary_offset + static_cast<std::uint64_t>(library.dictionary_blocks) * libfmt::kBlockSize;
  if (library.dictionary_blocks < 1 || library.dictionary_offset < page || dict_end > size) {
    why = "the dictionary (offset " + std::to_string(library.dictionary_offset) + ", " +
          std::to_string(library.dictionary_blocks) + " blocks) lies outside the file";
    return false;
  }
  if (library.dictionary_blocks > libfmt::kMaxReadBlocks) {
    why = "the dictionary has " + std::to_string(library.dictionary_blocks) + " blocks, more than a library has (" +
          std::to_string(libfmt::kMaxReadBlocks) + ")";
    return false;
  }

  // The members lie between the header page and the dictionary.
  RecordWindow members(source, library.dictionary_offset);
  std::size_t names = 0;
  for (std::uint64_t at = page;;) {
    Record r;
    const RecordWindow::Status status = members.read(at, r);
    if (status == RecordWindow::Status::End) {
      why = "no end record before the dictionary";
      return false;
    }
    if (status == RecordWindow::Status::Unreadable) {
      why = "offset " + std::to_string(at) + ": the file cannot be read";
      return false;
    }
    if (r.type == omf::kLIBEND) {
      if (status == RecordWindow::Status::PastEnd) {
        why = "the end record runs into the dictionary";
        return false;
      }
      break;
    }
    if (r.type != omf::kTHEADR && r.type != libfmt::kLHEADR) {
      why = "offset " + std::to_string(at) + ": record type " + hex_byte(r.type) +
            " where a module or the end record should start";
      return false;
    }
    if (at / page > libfmt::kMaxPageNumber) {
      why = "module at offset " + std::to_string(at) + ": past page 65,535, where no dictionary entry can lead";
      return false;
    }
    if (library.members.size() == libfmt::kMaxEntries) {
      why = "more than " + std::to_string(libfmt::kMaxEntries) + " modules, more than a dictionary can name";
      return false;
    }
    LibraryMember member;
    member.offset = static_cast<std::uint32_t>(at);
    std::string reason;
    if (!read_module(members, at, member.module, &reason, libfmt::kMaxEntries - names)) {
      why = "module at offset " + std::to_string(at) + ": " + reason;
      return false;
    }
    names += member.module.publics.size();
    at += member.module.size;
    at = (at + page - 1) / page * page;
    library.members.push_back(std::move(member));
  }

  library.dictionary.resize(static_cast<std::size_t>(library.dictionary_blocks) * libfmt::kBlockSize);
  if (source.read(library.dictionary_offset, library.dictionary.data(), library.dictionary.size()) !=
      library.dictionary.size()) {
    why = "the dictionary cannot be read";
    return false;
  }
  std::vector<DictionaryEntry> all;
  if (!dictionary_entries(library.dictionary, library.dictionary_blocks, all, why)) return false;
  for (auto& e : all) {
    (is_module_entry(e.name) ? library.module_entries : library.entries).push_back(std::move(e));
  }
  return true;
}

bool read_library(std::span<const std::uint8_t> bytes, Library& library, std::string& why) {
  MemorySource source(bytes);
  return read_library(source, library, why);
}

const LibraryMember* member_at_page(const Library& library, std::uint32_t page) {
  const std::uint64_t offset = static_cast<std::uint64_t>(page) * static_cast<std::uint64_t>(library.page_size);
  // The members are in offset order.
  std::size_t lo = 0, hi = library.members.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (library.members[mid].offset < offset) lo = mid + 1;
    else hi = mid;
  }
  if (lo < library.members.size() && library.members[lo].offset == offset) return &library.members[lo];
  return nullptr;
}

std::size_t public_count(const Library& library) {
  std::unordered_set<std::string> seen;
  for (const auto& m : library.members) {
    for (const auto& name : m.module.publics) seen.insert(ascii_upper(name));
  }
  return seen.size();
}

std::vector<std::string> library_warnings(const Library& library) {
  std::vector<std::string> warnings;
  // Each member's PUBLIC names, upper case, for the module a name leads to.
  std::vector<std::unordered_set<std::string>> defines(library.members.size());
  for (std::size_t i = 0; i < library.members.size(); ++i) {
    for (const auto& name : library.members[i].module.publics) defines[i].insert(ascii_upper(name));
  }
  std::unordered_set<std::string> held;  // what a search of every bucket finds
  for (const auto& e : library.entries) held.insert(ascii_upper(e.name));
  for (const auto& m : library.members) {
    for (const auto& name : m.module.publics) {
      const std::string at = name + " (PUBLIC of " + m.module.name + ")";
      const auto page = dictionary_find(library.dictionary, library.dictionary_blocks, name);
      if (!page) {
        warnings.push_back("Warning: " + at +
                           (held.count(ascii_upper(name)) != 0
                                ? " is in the dictionary where a linker does not look for it: the dictionary is damaged"
                                : " is not in the dictionary"));
        continue;
      }
      const LibraryMember* leads = member_at_page(library, *page);
      if (leads != nullptr && defines[static_cast<std::size_t>(leads - library.members.data())].count(ascii_upper(name)) == 0) {
        warnings.push_back("Warning: " + at + " leads to module " + leads->module.name + ", which does not define it");
      }
    }
  }
  for (const auto* entries : {&library.entries, &library.module_entries}) {
    for (const auto& e : *entries) {
      if (member_at_page(library, e.page) == nullptr) {
        warnings.push_back("Warning: dictionary name " + e.name + " leads to page " + std::to_string(e.page) +
                           ", where no module starts");
      }
    }
  }
  return warnings;
}

}  // namespace tx
