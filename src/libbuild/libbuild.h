// The library builder: resolving names to the modules a library needs, the
// library names and the defaults question, the two response files, the
// batch file and the build step that runs it.
#pragma once

#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace tx {

// ---- Resolution ---------------------------------------------------------------

// Reads the EXTERNAL names of an object file into names from entry 1, at most
// capacity(names) of them (the public count sizes the list), and returns their
// number. Too many externals or publics, or none at all, is reported and the
// program restarts.
int collect_externals(const std::string& object_file, TextList& names);

// Sets module_flags[1..N] to the modules that define names[1..count] and every
// module each of them needs. A name the database does not know (or whose
// module number lies outside 1..N) is reported and the program restarts.
void TMEXTRNL(const TextList& names, int count, std::vector<int>& module_flags, int module_count,
              IndexTable& table);

// ---- Library names and the defaults question -------------------------------------

// Asks which libraries to create and their names; either may end empty. The
// preset is read at every LIB name prompt, so passing lib_name itself makes a
// refused name leave the next prompt empty. Esc restarts; too few file
// handles or an unknown DOS error ends the program.
void TMGTNAME(std::string& lib_name, std::string& qlb_name, const std::string& preset);

// Tests a library name by creating and removing the file; empties it, after
// telling the user why, when it is refused.
void check_library_name(std::string& name);

// Asks whether to use the defaults, loads TALMOREX.DEF into the record (a
// missing file gives an all-zero record) and on "N" lets the user change it
// for this build only.
void TMWTDEFT(DefaultsRecord& record);

// ---- Response files and the batch file ---------------------------------------------

inline constexpr char kLibraryResponse[] = "LIBRARY.MAK";
inline constexpr char kQuickResponse[] = "QUICKLIB.MQL";
inline constexpr char kBatchFile[] = "ML.BAT";
inline constexpr int kResponseLineLimit = 50;  // a longer accumulator is written out

// The directory of the work files: work drive and work directory, e.g.
// C:\WORK\ .
std::string work_prefix(const DefaultsRecord& record);

// A module's path field without its extension (from the first "." after
// the last "\") and without surrounding blanks and control characters.
std::string module_stem(std::string path);

// The lines of LIBRARY.MAK for the stems of the flagged modules, in order.
std::vector<std::string> library_response_lines(const std::string& lib_name,
                                                const std::string& library_flags,
                                                const std::vector<std::string>& stems);

// The options at the head of QUICKLIB.MQL: "/Q ", the flags, " /M" for a
// map, "/SEG:" and (N div 16) * 16 + 80, a blank.
std::string quicklib_options(const std::string& linker_flags, bool create_map, int module_count);

// The lines of QUICKLIB.MQL for the stems of the flagged modules, in order.
std::vector<std::string> quicklib_response_lines(const std::string& qlb_name,
                                                 const std::string& linker_flags,
                                                 const std::string& link_libraries, bool create_map,
                                                 int module_count,
                                                 const std::vector<std::string>& stems);

// The library names in a link-libraries field, in the order they are checked.
std::vector<std::string> link_library_names(const std::string& link_libraries);

enum class ResponseFile { Library, QuickLibrary };

// Writes LIBRARY.MAK or QUICKLIB.MQL in the work directory for the flagged
// modules. A link library that does not exist is reported and the program
// restarts, the Quick library's response file left behind empty.
void TMMKLIST(ResponseFile kind, const std::string& library_name,
              const std::vector<int>& module_flags, int module_count,
              const DefaultsRecord& defaults);

// Writes ML.BAT in the work directory: the heading lines and the lines for
// each library wanted. A configured tool that does not exist is reported
// (the linker before the librarian) and the program restarts, the batch file
// left on disk.
void TMCRTBAT(const std::string& lib_name, const std::string& qlb_name,
              const DefaultsRecord& defaults);

// The end of both library-building choices: the batch file, the response
// files for the libraries wanted, then the batch file run, deleted, and the
// restart.
[[noreturn]] void build_step(const std::string& lib_name, const std::string& qlb_name,
                             const std::vector<int>& module_flags, int module_count,
                             const DefaultsRecord& defaults);

// ---- Routine selection and saved lists (choice 1) ------------------------------

// Fills names from entry 1 with the PUBLIC names of the index, in key order.
void TMBLDLST(TextList& names, IndexTable& table);

}  // namespace tx
