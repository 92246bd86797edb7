// LIBLIST: a library's contents as text (the list file, which --list
// prints too) and as JSON for scripts.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {
namespace {

// Names sort with case ignored (A to Z as a to z, so _ comes before the
// letters), then by their bytes.
struct SortKey {
  std::string folded;
  const std::string* name;
  std::size_t order;
  bool operator<(const SortKey& o) const {
    if (folded != o.folded) return folded < o.folded;
    if (*name != *o.name) return *name < *o.name;
    return order < o.order;
  }
};

// The dictionary's names, PUBLIC and module names alike, in name order.
std::vector<const DictionaryEntry*> sorted_entries(const Library& library) {
  std::vector<std::pair<SortKey, const DictionaryEntry*>> keyed;
  std::size_t order = 0;
  for (const auto* entries : {&library.entries, &library.module_entries}) {
    for (const auto& e : *entries) keyed.push_back({{ascii_lower(e.name), &e.name, order++}, &e});
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const DictionaryEntry*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& k : keyed) sorted.push_back(k.second);
  return sorted;
}

// The list file's columns: a PUBLIC name and its dots fill 18 columns (at
// least two dots), the module's name the next 8; a module's line starts its
// offset after 8 columns. At least three blanks part two columns.
constexpr std::size_t kNameColumn = 18;
constexpr std::size_t kModuleWidth = 8;
constexpr std::size_t kMinDots = 2;
constexpr std::size_t kMinGap = 3;

std::string padded(std::string text, std::size_t width) {
  text.append(std::max(kMinGap, width > text.size() ? width - text.size() : 0), ' ');
  return text;
}

std::string hex(std::uint64_t v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::string counted(std::size_t n, std::string_view thing) {
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

std::string json_string(std::string_view bytes) {
  // Names in object files are bytes of no particular encoding: every byte
  // outside printable ASCII is escaped, so the text is valid JSON whatever a
  // name holds.
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}


void list_library(const Library& library, std::ostream& out) {
  // Every PUBLIC with its module, in name order.
  std::vector<std::pair<SortKey, const std::string*>> publics;
  for (std::size_t m = 0; m < library.members.size(); ++m) {
    const ObjectModule& module = library.members[m].module;
    for (const auto& name : module.publics) publics.push_back({{ascii_lower(name), &name, m}, &module.name});
  }
  std::sort(publics.begin(), publics.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (std::size_t i = 0; i < publics.size(); ++i) {
    const std::string& name = *publics[i].first.name;
    std::string entry = name + std::string(std::max(kMinDots, kNameColumn > name.size() ? kNameColumn - name.size() : 0), '.') +
                        *publics[i].second;
    if (i % 2 == 0 && i + 1 < publics.size()) {
      text += padded(std::move(entry), kNameColumn + kModuleWidth);
    } else {
      text += entry;
      text += '\n';
    }
  }
  for (const auto& m : library.members) {
    if (!text.empty()) text += '\n';
    text += padded(m.module.name, kModuleWidth) + "Offset: " + hex(m.offset, 8) + "H  Code and data size: " +
            hex(m.module.code_and_data, 1) + "H\n";
    for (const auto& name : m.module.publics) text += "  " + name + "\n";
  }
  out << text;
}

std::string library_summary(const std::string& name, std::size_t modules, std::size_t publics) {
  return name + ": " + counted(modules, "module") + ", " + counted(publics, "PUBLIC name");
}

void list_library_json(const Library& library, const std::string& name, const std::vector<std::string>& warnings,
                       std::ostream& out) {
  out << "{\"library\": " << json_string(name) << ", \"page_size\": " << library.page_size
      << ", \"dictionary_offset\": " << library.dictionary_offset
      << ", \"dictionary_blocks\": " << library.dictionary_blocks << ", \"members\": [";
  for (std::size_t i = 0; i < library.members.size(); ++i) {
    const auto& m = library.members[i];
    out << (i ? ", " : "") << "{\"name\": " << json_string(m.module.name) << ", \"offset\": " << m.offset
        << ", \"size\": " << m.module.size << ", \"code_and_data_size\": " << m.module.code_and_data
        << ", \"publics\": [";
    for (std::size_t j = 0; j < m.module.publics.size(); ++j) out << (j ? ", " : "") << json_string(m.module.publics[j]);
    out << "]}";
  }
  out << "], \"dictionary\": [";
  bool first = true;
  for (const DictionaryEntry* e : sorted_entries(library)) {
    const LibraryMember* m = member_at_page(library, e->page);
    out << (first ? "" : ", ") << "{\"name\": " << json_string(e->name) << ", \"page\": " << e->page
        << ", \"module\": " << (m != nullptr ? json_string(m->module.name) : "null") << "}";
    first = false;
  }
  out << "], \"warnings\": [";
  for (std::size_t i = 0; i < warnings.size(); ++i) out << (i ? ", " : "") << json_string(warnings[i]);
  out << "]}\n";
}

}  // namespace tx
