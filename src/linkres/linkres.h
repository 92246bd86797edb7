// The resolution of a program as a DOS linker does it: the object files
// first, then the libraries searched through their dictionaries (those the
// user names, then the default libraries the modules ask for), pulling in
// the member that defines a name still undefined and, in turn, what that
// member needs. What comes out is every module taken and why, every name
// left undefined, every name defined twice and every default library that
// was not found; the command line prints it.
//
// The libraries are searched as Microsoft's LINK searches them: one library
// at a time, pass after pass over the names still undefined until a pass
// takes no member, then the next library; after the last, every library
// again from the first while the round before took a member. Names are
// matched with case aside, as LINK matches them unless told otherwise, and
// a communal name (COMDEF) that nothing else defines is the linker's to
// allocate: it pulls no member in. Once a module asks for the DOS segment
// order (a DOSSEG comment, as Microsoft's run-time libraries hold), the
// linker defines _edata and _end itself.
//
// Files are read record by record through omflib's sources; of a library
// the header, the members' names and the dictionary are kept, and a member
// is read again only when it is taken. Nothing here prints.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "omflib/omflib.h"

namespace tx {

// An object file or a library: its name in results, and its bytes.
struct LinkFile {
  std::string name;  // the DOS name the results give ("C:\APP\ORDERS.OBJ")
  std::shared_ptr<ByteSource> bytes;
};

// An object file of the program, and why it is there: the one the user
// names has no reason; the others were put there for a name that an
// earlier object needs.
struct LinkObject {
  LinkFile file;
  std::string because;  // a PUBLIC name of it (case aside); empty for the first
  int by = -1;          // the earlier object that needs it
};

// Where the default library of a name is found: the name as the module
// spells it, with .LIB added when it has none. Nothing when it is nowhere.
using LibraryFinder = std::function<std::optional<LinkFile>(const std::string& name)>;

struct LinkRequest {
  std::vector<LinkObject> objects;  // the program's own first
  std::vector<LinkFile> libraries;  // the user's, in their order
  LibraryFinder find_library;       // none: no default library is found
};

struct LinkedModule {
  std::string name;    // its name in a library: LIBMOD, else THEADR without directory and extension
  std::string theadr;  // the header record's name as it stands
  std::optional<std::string> translator;
  std::string file;    // the object file's or the library's DOS name
  int library = -1;    // its library (LinkResult::libraries), -1 for an object file
  std::string because; // the name it was taken for, as the module spells it; empty for the first
  int by = -1;         // the module that needed that name
  std::vector<std::string> default_libraries;  // as the module names them
};

struct LinkLibrary {
  std::string name;  // as given, or as the module names it with .LIB added
  std::string file;  // the DOS name it was read from; empty when not found
  bool is_default = false;
  int named_by = -1;  // the module that asked for it first (a default library)
};

// A name and modules (indexes into LinkResult::modules), in the order taken.
struct LinkName {
  std::string name;  // as first spelled
  std::vector<int> modules;
};

struct LinkResult {
  std::vector<LinkedModule> modules;  // in the order taken
  std::vector<LinkLibrary> libraries; // in the order searched, those not found among them
  std::vector<LinkName> undefined;    // needed, never defined: the modules that need it
  std::vector<LinkName> duplicates;   // defined by more than one: the first keeps it
  // The module that defines a name (case aside), -1 when none does.
  int definer(std::string_view name) const;
  // "C:\APP\ORDERS.OBJ", or for a member "C:\QB\BCOM45.LIB(rtinit)".
  std::string place(int module) const;
  // The default libraries that were not found.
  std::vector<const LinkLibrary*> missing_libraries() const;

  std::unordered_map<std::string, int> defined;  // upper-case name -> module
};

// The file that could not be read, and why.
struct LinkError {
  std::string file;
  std::string why;
};

// Resolves the request; false, with the error, when an object file or a
// library cannot be read or is no such file (the result is then partial).
[[nodiscard]] bool resolve_link(const LinkRequest& request, LinkResult& result, LinkError& error);

// ---- On the drives (libfind.cpp) ---------------------------------------------------

// Where DOS linkers look for a default library: the current directory, then
// each directory of LIB (TALMOREX_LIB, or the host's LIB), in order.
std::vector<std::string> library_directories();
// A library's name with .LIB added when its last part has no extension.
std::string library_file_name(const std::string& name);
// The finder of default libraries in those directories (a name with a
// directory of its own is looked for there alone).
LibraryFinder dos_library_finder(std::vector<std::string> directories);
// A DOS file of the drives, opened for reading in place; a DOS error code.
[[nodiscard]] int open_dos_file(const std::string& dos_name, LinkFile& file);
// An object file read as a linker reads it; false with the reason.
[[nodiscard]] bool read_object_file(const std::string& dos_name, LinkModule& module, std::string& why);

// ---- BASIC run-time libraries (runtimes.cpp) ---------------------------------------

// Whether a translator comment names a BASIC compiler ("Microsoft
// QuickBASIC Compiler 4.5", "Microsoft BASIC Compiler 7.1").
bool is_basic_translator(std::string_view translator);
// The run-time library a module asks for when a BASIC compiler made it:
// its first default library, in upper case without extension ("BCOM45");
// empty otherwise.
std::string basic_runtime(const LinkModule& module);

}  // namespace tx
