// RESOLVE: a program's modules taken as a DOS linker takes them: the object
// files in their order, then the libraries through their dictionaries, one
// library at a time until it gives no more, round after round over all of
// them while a round still takes a member (Microsoft's LINK does so, its
// knowledge-base article Q31998 says, and so a name that a later library's
// member needs is found in an earlier library only in the next round).
#include <unordered_set>

#include "linkres/linkres.h"
#include "platform/platform.h"

namespace tx {
namespace {

// A name as the resolution knows it.
struct Symbol {
  std::string spelling;  // as first met
  int definer = -1;      // the module whose PUBLIC it is (the first)
  int communal = -1;     // the first module that has it as a communal name
  std::vector<int> needed_by;  // the modules that needed it while it was undefined
  std::vector<int> duplicates;  // every module that defines it, once a second one does
  bool wanted = false;   // in the list of names to look for
  bool defined() const { return definer >= 0 || communal >= 0; }
};

struct SearchedLibrary {
  LinkFile file;
  Library library;
  std::vector<bool> taken;  // per member
  bool found = false;
};

class Resolver {
 public:
  Resolver(const LinkRequest& request, LinkResult& result, LinkError& error)
      : request_(request), result_(result), error_(error) {}

  bool run() {
    result_ = LinkResult{};
    for (const LinkFile& file : request_.libraries) {
      if (!add_library(LinkLibrary{file.name, file.name, false, -1}, file)) return false;
    }
    for (std::size_t i = 0; i < request_.objects.size(); ++i) {
      const LinkObject& o = request_.objects[i];
      LinkModule module;
      std::string why;
      if (!o.file.bytes || !read_link_module(*o.file.bytes, 0, o.file.bytes->size(), module, &why)) {
        return fail(o.file.name, o.file.bytes ? why : "cannot be read");
      }
      if (!take(module, o.file.name, -1, o.because, o.by)) return false;
    }
    if (!search_libraries()) return false;
    finish();
    return true;
  }

 private:
  bool fail(const std::string& file, const std::string& why) {
    error_ = LinkError{file, why};
    return false;
  }

  // The name's place in symbols_, added when new.
  std::size_t symbol(std::string_view name) {
    const auto [it, added] = index_.try_emplace(ascii_upper(std::string(name)), symbols_.size());
    if (added) {
      Symbol s;
      s.spelling = name;
      symbols_.push_back(std::move(s));
    }
    return it->second;
  }

  // A library joins the search at the end of the list: false when it was
  // found but cannot be read as one.
  bool add_library(LinkLibrary entry, const LinkFile& file) {
    names_.insert(ascii_upper(module_name_of(entry.name)));
    SearchedLibrary searched;
    searched.file = file;
    searched.found = static_cast<bool>(file.bytes);
    if (searched.found) {
      std::string why;
      if (!read_library(*file.bytes, searched.library, why)) return fail(file.name, why);
      file.bytes->release();
      searched.taken.assign(searched.library.members.size(), false);
      entry.file = file.name;
    }
    result_.libraries.push_back(std::move(entry));
    libraries_.push_back(std::move(searched));
    return true;
  }

  // The default libraries a module asks for, each once: one whose name a
  // library of the list has already (a library the user named among them)
  // is not searched again.
  bool ask_for(const std::vector<std::string>& names, int module) {
    for (const std::string& asked : names) {
      const std::string name = library_file_name(asked);
      if (names_.contains(ascii_upper(module_name_of(name)))) continue;
      std::optional<LinkFile> found;
      if (request_.find_library) found = request_.find_library(name);
      if (!add_library(LinkLibrary{name, "", true, module}, found ? *found : LinkFile{name, nullptr})) return false;
    }
    return true;
  }

  bool take(const LinkModule& module, const std::string& file, int library, const std::string& because, int by) {
    const int m = static_cast<int>(result_.modules.size());
    LinkedModule linked{module.name, module.theadr, module.translator, file, library, because, by,
                        module.default_libraries};
    // The name as this module spells it.
    for (const std::string& p : module.publics) {
      if (same_name(p, because)) linked.because = p;
    }
    result_.modules.push_back(std::move(linked));
    dosseg_ = dosseg_ || module.dosseg;
    for (const std::string& p : module.publics) {
      const std::size_t at = symbol(p);
      Symbol& s = symbols_[at];
      if (s.definer < 0) {
        s.definer = m;
        continue;
      }
      if (s.duplicates.empty()) {
        s.duplicates.push_back(s.definer);
        duplicated_.push_back(at);
      }
      s.duplicates.push_back(m);
    }
    for (const std::string& c : module.communals) {
      Symbol& s = symbols_[symbol(c)];
      if (s.communal < 0) s.communal = m;
    }
    for (const std::string& e : module.externals) {
      const std::size_t at = symbol(e);
      Symbol& s = symbols_[at];
      if (s.defined()) continue;
      s.needed_by.push_back(m);
      if (!s.wanted) {
        s.wanted = true;
        wanted_.push_back(at);
      }
    }
    return ask_for(module.default_libraries, m);
  }

  // One pass over the names still undefined through one library's
  // dictionary; whether it took a member. A name found at a member that is
  // taken already, or at a page where none starts, stays undefined.
  bool pass(std::size_t l, bool& took) {
    took = false;
    for (std::size_t w = 0; w < wanted_.size(); ++w) {
      const std::size_t at = wanted_[w];
      if (symbols_[at].defined()) continue;
      SearchedLibrary& lib = libraries_[l];
      const auto page = dictionary_find(lib.library.dictionary, lib.library.dictionary_blocks, symbols_[at].spelling);
      if (!page) continue;
      const LibraryMember* member = member_at_page(lib.library, *page);
      if (member == nullptr) continue;
      const std::size_t index = static_cast<std::size_t>(member - lib.library.members.data());
      if (lib.taken[index]) continue;
      lib.taken[index] = true;
      LinkModule module;
      std::string why;
      if (!read_link_module(*lib.file.bytes, member->offset, lib.library.dictionary_offset, module, &why)) {
        return fail(lib.file.name + "(" + member->module.name + ")", why);
      }
      lib.file.bytes->release();
      const std::string name = symbols_[at].spelling;
      const int by = symbols_[at].needed_by.empty() ? -1 : symbols_[at].needed_by.front();
      if (!take(module, lib.file.name, static_cast<int>(l), name, by)) return false;
      took = true;
    }
    return true;
  }

  bool search_libraries() {
    for (bool round_took = true; round_took;) {
      round_took = false;
      // The list grows while it is searched: a default library that a
      // member asks for joins at its end.
      for (std::size_t l = 0; l < libraries_.size(); ++l) {
        if (!libraries_[l].found) continue;
        for (bool took = true; took;) {
          if (!pass(l, took)) return false;
          round_took = round_took || took;
        }
      }
    }
    return true;
  }

  void finish() {
    for (const std::size_t at : wanted_) {
      const Symbol& s = symbols_[at];
      if (s.defined()) continue;
      // With the DOS segment order the linker defines these itself, once the
      // libraries have been searched.
      if (dosseg_ && (same_name(s.spelling, "_edata") || same_name(s.spelling, "_end"))) continue;
      result_.undefined.push_back(LinkName{s.spelling, s.needed_by});
    }
    for (const std::size_t at : duplicated_) {
      result_.duplicates.push_back(LinkName{symbols_[at].spelling, symbols_[at].duplicates});
    }
    for (const auto& [key, at] : index_) {
      const Symbol& s = symbols_[at];
      if (s.defined()) result_.defined.emplace(key, s.definer >= 0 ? s.definer : s.communal);
    }
  }

  const LinkRequest& request_;
  LinkResult& result_;
  LinkError& error_;
  std::unordered_map<std::string, std::size_t> index_;  // upper-case name -> symbols_
  std::vector<Symbol> symbols_;
  std::vector<std::size_t> wanted_;      // names needed while undefined, in that order
  std::vector<std::size_t> duplicated_;  // names defined twice, in that order
  std::vector<SearchedLibrary> libraries_;  // beside result_.libraries
  std::unordered_set<std::string> names_;   // the libraries' names, upper case, no directory or extension
  bool dosseg_ = false;  // a module taken asks for the DOS segment order
};

}  // namespace

int LinkResult::definer(std::string_view name) const {
  const auto it = defined.find(ascii_upper(std::string(name)));
  return it == defined.end() ? -1 : it->second;
}

std::string LinkResult::place(int module) const {
  if (module < 0 || static_cast<std::size_t>(module) >= modules.size()) return {};
  const LinkedModule& m = modules[static_cast<std::size_t>(module)];
  return m.library < 0 ? m.file : m.file + "(" + m.name + ")";
}

std::vector<const LinkLibrary*> LinkResult::missing_libraries() const {
  std::vector<const LinkLibrary*> missing;
  for (const LinkLibrary& l : libraries) {
    if (l.file.empty()) missing.push_back(&l);
  }
  return missing;
}

bool resolve_link(const LinkRequest& request, LinkResult& result, LinkError& error) {
  return Resolver(request, result, error).run();
}

}  // namespace tx
