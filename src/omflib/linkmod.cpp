// LINKMOD: one object module as a linker reads it, record by record: the
// names it defines (PUBDEF), needs (EXTDEF) and shares (COMDEF), its
// translator and the default libraries it asks for. Every field is read
// within its record, and the names of a module are bounded, so a damaged or
// hostile file is refused, never followed outside itself.
#include <unordered_set>

#include "objscan/objscan.h"
#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {
namespace {

// Names of one kind, each once with case aside, as first spelled.
class NameSet {
 public:
  explicit NameSet(std::vector<std::string>& out) : out_(out) {}
  // False when the module would hold more than a linker can number.
  bool add(std::string_view name) {
    if (name.empty()) return true;
    if (!seen_.insert(ascii_upper(std::string(name))).second) return true;
    if (out_.size() == kMaxLinkNames) return false;
    out_.emplace_back(name);
    return true;
  }

 private:
  std::vector<std::string>& out_;
  std::unordered_set<std::string> seen_;
};

// The text of a comment after its flags and class bytes. The format has it
// uncounted, but some translators (NASM, Turbo Assembler) write a counted
// string: a first byte that counts exactly the bytes after it is a count.
std::string comment_text(std::span<const std::uint8_t> content) {
  if (content.size() <= libfmt::kCommentTextOffset) return {};
  std::string text(content.begin() + libfmt::kCommentTextOffset, content.end());
  if (!text.empty() && static_cast<unsigned char>(text[0]) == text.size() - 1) text.erase(text.begin());
  return text;
}

// A default library's name as the comment holds it, without the blanks
// and zero bytes some translators pad it with.
std::string library_name(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.erase(text.begin());
  return text;
}

// Skips one communal length; false when its prefix byte is none of the
// format's.
bool skip_number(RecordFields& f) {
  const std::uint8_t first = f.byte();
  if (first <= libfmt::kComdefOneByteMost) return true;
  if (first == libfmt::kComdefTwoBytes) f.skip(2);
  else if (first == libfmt::kComdefThreeBytes) f.skip(3);
  else if (first == libfmt::kComdefFourBytes) f.skip(4);
  else return false;
  return true;
}

bool extdef_names(RecordFields f, NameSet& names) {
  while (!f.done()) {
    const std::string_view name = f.name();
    f.index();  // type
    if (!names.add(name)) return false;
  }
  return true;
}

bool comdef_names(RecordFields f, NameSet& names) {
  while (!f.done()) {
    const std::string_view name = f.name();
    f.index();  // type
    const std::uint8_t data_type = f.byte();
    if (!names.add(name)) return false;
    // A length the format does not know ends the record's entries: what
    // follows cannot be told apart.
    if (!skip_number(f)) break;
    if (data_type == libfmt::kComdefFar && !skip_number(f)) break;
  }
  return true;
}

}  // namespace

bool read_link_module(ByteSource& source, std::uint64_t offset, std::uint64_t end, LinkModule& module,
                      std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    source.release();
    return false;
  };
  module = LinkModule{};
  NameSet publics(module.publics), externals(module.externals), communals(module.communals);
  NameSet libraries(module.default_libraries);
  bool has_libmod = false;
  RecordWindow window(source, end);
  std::uint64_t at = offset;
  for (;;) {
    Record r;
    if (std::string reason; !read_module_record(window, offset, at, r, reason)) return fail(reason);
    const bool first = at == offset;
    RecordFields f(r.content);
    bool fits = true;
    if (first) {
      module.theadr = f.name();
    } else if (r.type == omf::kPUBDEF || r.type == omf::kPUBDEF32) {
      fits = pubdef_names(f, r.type == omf::kPUBDEF32, [&publics](std::string_view name) { return publics.add(name); });
    } else if (r.type == omf::kEXTDEF) {
      fits = extdef_names(f, externals);
    } else if (r.type == omf::kCOMDEF) {
      fits = comdef_names(f, communals);
    } else if (r.type == omf::kCOMENT && r.content.size() > libfmt::kCommentClassOffset) {
      const std::uint8_t comment_class = r.content[libfmt::kCommentClassOffset];
      if (comment_class == libfmt::kTranslatorComment && !module.translator) {
        module.translator = comment_text(r.content);
      } else if (comment_class == libfmt::kDefaultLibraryComment ||
                 comment_class == libfmt::kOldDefaultLibraryComment) {
        fits = libraries.add(library_name(comment_text(r.content)));
      } else if (comment_class == libfmt::kDosSegComment) {
        module.dosseg = true;
      } else if (comment_class == libfmt::kLIBMOD && !has_libmod) {
        has_libmod = true;
        f.skip(libfmt::kCommentTextOffset);
        module.name = f.name();
      }
    }
    if (!fits) return fail("more names than a linker can number (" + std::to_string(kMaxLinkNames) + " of a kind)");
    at = r.end();
    if (r.type == omf::kMODEND || r.type == omf::kMODEND32) break;
  }
  if (!has_libmod) module.name = module_name_of(module.theadr);
  module.size = at - offset;
  source.release();
  return true;
}

}  // namespace tx
