// Fuzz target of the object module scanner: any bytes, two list sizes. The
// scan must stay inside the input and the lists, and what it returns must
// keep the scanner's rules.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "objscan/objscan.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

void check_names(const tx::NameList& list, int count, bool external) {
  for (int i = 1; i <= count; ++i) {
    const std::string& n = list[static_cast<std::size_t>(i)];
    require(n.find('$') == std::string::npos);
    for (char c : n) require(c < 'A' || c > 'Z');
    if (external) require(!n.empty());
  }
}

void scan_with(std::span<const std::uint8_t> bytes, int public_cap, int external_cap) {
  tx::NameList publics(static_cast<std::size_t>(public_cap) + 1);
  tx::NameList externals(static_cast<std::size_t>(external_cap) + 1);
  int pc = -1, ec = -1, err = -1;
  tx::scan_object_bytes(bytes, publics, pc, externals, ec, err);
  require(publics.size() == static_cast<std::size_t>(public_cap) + 1);
  require(externals.size() == static_cast<std::size_t>(external_cap) + 1);
  switch (err) {
    case tx::objerr::kOk: {
      require(pc >= 0 && pc <= public_cap);
      require(ec >= 0 && ec <= external_cap);
      check_names(publics, pc, false);
      check_names(externals, ec, true);
      std::set<std::string> defined(publics.begin() + 1, publics.begin() + 1 + pc);
      std::set<std::string> seen;
      for (int i = 1; i <= ec; ++i) {
        const std::string& n = externals[static_cast<std::size_t>(i)];
        require(defined.count(n) == 0);
        require(seen.insert(n).second);
      }
      break;
    }
    case tx::objerr::kTooManyExternals:
      require(ec == external_cap + 1 && pc >= 0 && pc <= public_cap);
      check_names(externals, external_cap, true);
      break;
    case tx::objerr::kTooManyPublics:
      require(pc == public_cap + 1 && ec >= 0 && ec <= external_cap);
      check_names(publics, public_cap, false);
      break;
    default:
      require(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  scan_with(bytes, 60, 60);
  scan_with(bytes, 5, 5);
  scan_with(bytes, 0, 60);
  return 0;
}
