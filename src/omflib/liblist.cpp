// LIBLIST: a library's contents as text (the list file, which --list
// prints too) and as JSON for scripts.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"
#include "util/util.h"

namespace tx {
namespace {

// Names sort with case ignored (A to Z as a to z, so _ comes before the
// letters), then by their bytes.
struct NameOrder {
  std::string folded;
  const std::string* name;
  std::size_t order;
  bool operator<(const NameOrder& o) const {
    if (folded != o.folded) return folded < o.folded;
    if (*name != *o.name) return *name < *o.name;
    return order < o.order;
  }
};

// The dictionary's names, PUBLIC and module names alike, in name order.
std::vector<const DictionaryEntry*> sorted_entries(const Library& library) {
  std::vector<std::pair<NameOrder, const DictionaryEntry*>> keyed;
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

void list_library(const Library& library, std::ostream& out) {
  // Every PUBLIC with its module, in name order.
  std::vector<std::pair<NameOrder, const std::string*>> publics;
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
  JsonWriter json([&out](std::string_view text) { out << text; });
  json.begin_object().key("library").string(name).key("page_size").number(library.page_size);
  json.key("dictionary_offset").number(library.dictionary_offset);
  json.key("dictionary_blocks").number(library.dictionary_blocks).key("members").begin_array();
  for (const auto& m : library.members) {
    json.begin_object().key("name").string(m.module.name).key("offset").number(m.offset);
    json.key("size").number(static_cast<long long>(m.module.size));
    json.key("code_and_data_size").number(static_cast<long long>(m.module.code_and_data));
    json.key("publics").strings(m.module.publics).end_object();
  }
  json.end_array().key("dictionary").begin_array();
  for (const DictionaryEntry* e : sorted_entries(library)) {
    const LibraryMember* m = member_at_page(library, e->page);
    json.begin_object().key("name").string(e->name).key("page").number(e->page).key("module");
    if (m != nullptr) {
      json.string(m->module.name);
    } else {
      json.null();
    }
    json.end_object();
  }
  json.end_array().key("warnings").strings(warnings).end_object();
  json.flush();
  out << "\n";
}

void library_failure_json(const std::string& name, std::string_view kind, const std::string& why, std::ostream& out) {
  JsonWriter json([&out](std::string_view text) { out << text; });
  json.begin_object().key("library").string(name).key(kind).string(why).end_object();
  json.flush();
  out << "\n";
}

}  // namespace tx
