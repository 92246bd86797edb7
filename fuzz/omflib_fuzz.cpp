// Fuzz target of the library reader: any bytes as a library (damaged
// headers, dictionaries and members), as an object module and as dictionary
// blocks. Nothing may be read outside the input, every walk must end, and a
// library that reads must list, and its members written again by the
// librarian must read back with every name found and without a warning.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <span>
#include <string>

#include "omflib/omflib.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto source = std::make_shared<tx::MemorySource>(bytes);
  tx::Library lib;
  std::string why;
  if (tx::read_library(*source, lib, why)) {
    std::vector<tx::LibraryInput> members;
    for (const auto& m : lib.members) {
      require(m.offset % static_cast<std::uint32_t>(lib.page_size) == 0);
      require(m.offset + m.module.size <= lib.dictionary_offset);
      members.push_back({m.module, source, m.offset, m.module.has_libmod ? "" : m.module.name});
    }
    const auto warnings = tx::library_warnings(lib);
    std::ostringstream text, json;
    tx::list_library(lib, text);
    tx::list_library_json(lib, "FUZZ.LIB", warnings, json);
    // JSON of plain ASCII: no control byte but its line end, nothing from 0x7F up.
    const std::string j = json.str();
    for (std::size_t i = 0; i + 1 < j.size(); ++i) require(j[i] >= 0x20 && j[i] < 0x7F);
    tx::MemorySink sink;
    tx::LibraryLayout layout;
    if (tx::write_library(members, 0, sink, layout) == tx::WriteStatus::Ok) {
      tx::Library again;
      require(tx::read_library(sink.bytes, again, why));
      require(again.members.size() == members.size());
      for (std::size_t i = 0; i < members.size(); ++i) require(again.members[i].module.name == members[i].module.name);
      require(tx::library_warnings(again).empty());
    }
  } else {
    require(!why.empty());
  }
  tx::ObjectModule module;
  if (tx::read_object_module(bytes, module)) require(module.size <= size && module.header_size <= module.size);
  const int blocks = static_cast<int>(size / 512);
  (void)tx::dictionary_find(bytes, blocks, "NAME");
  std::vector<tx::DictionaryEntry> entries;
  (void)tx::dictionary_entries(bytes, blocks, entries, why);
  return 0;
}
