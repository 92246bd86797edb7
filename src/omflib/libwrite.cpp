// LIBWRITE: the library file of a list of members, written as a stream: the
// header page, each member on a page boundary (its bytes copied from where
// they are, a LIBMOD comment after the header record of a module without
// one), the end record up to a block boundary and the dictionary. The page
// size is the smallest that keeps every member's page number within 16 bits,
// or a larger one asked for. Everything is worked out before the first byte
// is written.
#include <unordered_map>

#include "objscan/objscan.h"
#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {
namespace {

std::uint64_t round_up(std::uint64_t n, std::uint64_t unit) { return (n + unit - 1) / unit * unit; }

// The offset of each member at this page size, and the offset after the
// last one's padding.
std::vector<std::uint64_t> member_offsets(const std::vector<std::uint64_t>& sizes, int page_size, std::uint64_t& end) {
  std::vector<std::uint64_t> offsets;
  offsets.reserve(sizes.size());
  std::uint64_t at = static_cast<std::uint64_t>(page_size);  // the header is page 0
  for (const std::uint64_t size : sizes) {
    offsets.push_back(at);
    at = round_up(at + size, static_cast<std::uint64_t>(page_size));
  }
  end = at;
  return offsets;
}

void put_word(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

std::vector<std::uint64_t> sizes_of(const std::vector<LibraryInput>& members) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(members.size());
  for (const auto& m : members) sizes.push_back(member_size(m));
  return sizes;
}

// The module's own dictionary name: its name and the mark, within 255 bytes.
std::string module_entry(const std::string& name) { return name.substr(0, 254) + libfmt::kModuleEntryMark; }

bool zeros(ByteSink& out, std::uint64_t count) {
  static const std::uint8_t kZeros[4096] = {};
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
    if (!out.write(std::span<const std::uint8_t>(kZeros, n))) return false;
    count -= n;
  }
  return true;
}

}  // namespace

WriteStatus copy_bytes(ByteSource& source, std::uint64_t offset, std::uint64_t count, ByteSink& out,
                       std::vector<std::uint8_t>& buffer) {
  while (count > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
    if (source.read(offset, buffer.data(), n) != n) return WriteStatus::ReadFailed;
    if (!out.write(std::span<const std::uint8_t>(buffer.data(), n))) return WriteStatus::WriteFailed;
    offset += n;
    count -= n;
  }
  return WriteStatus::Ok;
}

WriteStatus write_member(const LibraryInput& m, ByteSink& out, std::vector<std::uint8_t>& buffer) {
  ByteSource& source = *m.source;
  const ObjectModule& module = m.module;
  if (module.size <= buffer.size()) {
    // One read of the whole module.
    const auto size = static_cast<std::size_t>(module.size);
    WriteStatus status = WriteStatus::Ok;
    if (source.read(m.offset, buffer.data(), size) != size) {
      status = WriteStatus::ReadFailed;
    } else if (!out.write(std::span<const std::uint8_t>(buffer.data(), module.header_size)) ||
               (!m.libmod.empty() && !out.write(libmod_record(m.libmod))) ||
               !out.write(std::span<const std::uint8_t>(buffer.data() + module.header_size, size - module.header_size))) {
      status = WriteStatus::WriteFailed;
    }
    source.release();
    return status;
  }
  WriteStatus status = copy_bytes(source, m.offset, module.header_size, out, buffer);
  if (status == WriteStatus::Ok && !m.libmod.empty() && !out.write(libmod_record(m.libmod))) {
    status = WriteStatus::WriteFailed;
  }
  if (status == WriteStatus::Ok) {
    status = copy_bytes(source, m.offset + module.header_size, module.size - module.header_size, out, buffer);
  }
  source.release();
  return status;
}

std::uint64_t member_size(const LibraryInput& input) {
  return input.module.size + (input.libmod.empty() ? 0 : libmod_record(input.libmod).size());
}

bool memory_input(std::span<const std::uint8_t> bytes, LibraryInput& input, std::string* why) {
  input = LibraryInput{};
  input.source = std::make_shared<MemorySource>(bytes);
  return read_object_module(*input.source, 0, bytes.size(), input.module, why);
}

LibraryNames library_names(const std::vector<LibraryInput>& members) {
  LibraryNames result;
  std::unordered_map<std::string, std::size_t> index;  // upper-case name -> position in names
  for (std::size_t m = 0; m < members.size(); ++m) {
    for (const auto& name : members[m].module.publics) {
      auto [it, added] = index.try_emplace(ascii_upper(name), result.names.size());
      if (added) {
        result.names.push_back(name);
        result.members.push_back(m);
      } else if (result.members[it->second] != m) {
        result.duplicates.push_back({name, result.members[it->second], m});
      }
    }
  }
  return result;
}

bool valid_page_size(long size) {
  return size >= libfmt::kMinPageSize && size <= libfmt::kMaxPageSize && (size & (size - 1)) == 0;
}

int smallest_page_size(const std::vector<std::uint64_t>& member_sizes, int min_page_size) {
  for (int page = libfmt::kMinPageSize; page <= libfmt::kMaxPageSize; page *= 2) {
    if (page < min_page_size) continue;
    std::uint64_t end = 0;
    const auto offsets = member_offsets(member_sizes, page, end);
    if (offsets.empty() || offsets.back() / static_cast<std::uint64_t>(page) <= libfmt::kMaxPageNumber) return page;
  }
  return 0;
}

WriteStatus plan_library(const std::vector<LibraryInput>& members, int min_page_size, LibraryLayout& layout,
                         std::vector<std::uint8_t>& dictionary, const LibraryNames* known_names) {
  layout = LibraryLayout{};
  dictionary.clear();
  const std::vector<std::uint64_t> sizes = sizes_of(members);
  const int page = smallest_page_size(sizes, min_page_size);
  if (page == 0) return WriteStatus::TooLarge;
  std::uint64_t end = 0;
  const auto offsets = member_offsets(sizes, page, end);

  // Each member's PUBLIC names that it keeps, then its own name.
  LibraryNames computed;
  if (known_names == nullptr) computed = library_names(members);
  const LibraryNames& names = known_names != nullptr ? *known_names : computed;
  std::vector<DictionaryEntry> entries;
  entries.reserve(names.names.size() + members.size());
  std::size_t next = 0;
  for (std::size_t m = 0; m < members.size(); ++m) {
    const auto page_of = static_cast<std::uint16_t>(offsets[m] / static_cast<std::uint64_t>(page));
    for (; next < names.names.size() && names.members[next] == m; ++next) entries.push_back({names.names[next], page_of});
    entries.push_back({module_entry(members[m].module.name), page_of});
  }
  // A member that keeps a name defined by no earlier one comes first in
  // names.members order, so every name was taken above.
  layout.publics = names.names.size();
  layout.entries = entries.size();
  layout.page_size = page;
  layout.offsets.assign(offsets.begin(), offsets.end());
  if (entries.size() > libfmt::kMaxEntries) return WriteStatus::DictionaryFull;
  layout.dictionary_blocks = build_dictionary(entries, dictionary);
  if (layout.dictionary_blocks == 0) return WriteStatus::DictionaryFull;
  // The end record fills up to the next block boundary; its length field
  // counts what follows the type and length.
  const std::uint64_t dictionary_offset = round_up(end + libfmt::kRecordFrame + 1, libfmt::kBlockSize);
  layout.size = dictionary_offset + dictionary.size();
  if (layout.size > libfmt::kMaxFileBytes) return WriteStatus::TooLarge;
  layout.dictionary_offset = static_cast<std::uint32_t>(dictionary_offset);
  return WriteStatus::Ok;
}

WriteStatus write_library(const std::vector<LibraryInput>& members, int min_page_size, ByteSink& out,
                          LibraryLayout& layout) {
  std::vector<std::uint8_t> dictionary;
  const WriteStatus planned = plan_library(members, min_page_size, layout, dictionary);
  if (planned != WriteStatus::Ok) return planned;
  return write_planned_library(members, layout, dictionary, out);
}

WriteStatus write_planned_library(const std::vector<LibraryInput>& members, LibraryLayout& layout,
                                  std::span<const std::uint8_t> dictionary, ByteSink& out) {
  const auto page = static_cast<std::uint64_t>(layout.page_size);

  std::vector<std::uint8_t> header(static_cast<std::size_t>(page), 0);
  header[0] = omf::kLIBHDR;
  put_word(header, libfmt::kHeaderLengthOffset, static_cast<std::uint32_t>(page - libfmt::kRecordFrame));
  put_word(header, libfmt::kHeaderDictionaryOffset, layout.dictionary_offset & 0xFFFF);
  put_word(header, libfmt::kHeaderDictionaryOffset + 2, layout.dictionary_offset >> 16);
  put_word(header, libfmt::kHeaderDictionaryBlocks, static_cast<std::uint32_t>(layout.dictionary_blocks));
  header[libfmt::kHeaderFlags] = libfmt::kFlagsCaseInsensitive;
  if (!out.write(header)) return WriteStatus::WriteFailed;

  std::vector<std::uint8_t> buffer(RecordWindow::kWindow);
  std::uint64_t at = page;
  for (const auto& m : members) {
    const WriteStatus status = write_member(m, out, buffer);
    if (status == WriteStatus::ReadFailed) layout.failed = m.module.name;
    if (status != WriteStatus::Ok) return status;
    const std::uint64_t size = member_size(m);
    if (!zeros(out, round_up(at + size, page) - (at + size))) return WriteStatus::WriteFailed;
    at = round_up(at + size, page);
  }

  std::vector<std::uint8_t> end_record(static_cast<std::size_t>(layout.dictionary_offset - at), 0);
  end_record[0] = omf::kLIBEND;
  put_word(end_record, libfmt::kHeaderLengthOffset,
           static_cast<std::uint32_t>(layout.dictionary_offset - at - libfmt::kRecordFrame));
  if (!out.write(end_record) || !out.write(dictionary)) return WriteStatus::WriteFailed;
  return WriteStatus::Ok;
}

}  // namespace tx
