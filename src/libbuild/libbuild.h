// The library builder: resolving names to the modules a library needs, the
// library names and the defaults question, the two response files, the
// batch file and the build step that runs it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "platform/platform.h"
#include "util/util.h"
#include "xrefdb/xrefdb.h"

namespace tx {

// ---- Resolution ---------------------------------------------------------------

// Reads the EXTERNAL names of an object file into names from entry 1, at most
// capacity(names) of them (the public count sizes the list), and returns their
// number. Too many externals or publics, or none at all, is reported and the
// program restarts.
int collect_externals(const std::string& object_file, TextList& names);

// The scan of collect_externals without its messages: count is the number of
// EXTERNAL names stored; the result is the scanner's error (objerr), too many
// publics meaning more than kMaxLibraryPublics.
inline constexpr int kMaxLibraryPublics = 60;
[[nodiscard]] int read_externals(const std::string& object_file, TextList& names, int& count);

// Sets module_flags[1..N] to the modules that define names[1..count] and every
// module each of them needs. A name the database does not know (or whose
// module number lies outside 1..N) is reported and the program restarts.
void TMEXTRNL(const TextList& names, int count, std::vector<int>& module_flags, int module_count,
              IndexTable& table);

// The resolution of TMEXTRNL without its message: the flags are those of the
// names the database knows; the entries (1..count) of the names it does not
// know come back in list order.
[[nodiscard]] std::vector<int> resolve_names(const TextList& names, int count, std::vector<int>& module_flags,
                               int module_count, IndexTable& table);

// ---- Library names and the defaults question -------------------------------------

// Asks which libraries to create and their names; either may end empty. The
// preset is read at every LIB name prompt, so passing lib_name itself makes a
// refused name leave the next prompt empty. Esc restarts; too few file
// handles or an unknown DOS error ends the program.
void TMGTNAME(std::string& lib_name, std::string& qlb_name, const std::string& preset);

// Tests a library name by creating and removing the file; empties it, after
// telling the user why, when it is refused.
void check_library_name(std::string& name);
// What the name check does with CHKFNAME's answer: a forbidden character
// found, and the DOS error code of creating the file.
void answer_name_status(std::string& name, bool forbidden, int status);
// The second line of the message that refuses a name: for a forbidden
// character, or for the DOS errors 2, 3 and 5 of creating the file; empty
// for every other answer.
std::string name_refusal(bool forbidden, int status);

// The preset of the Quick library's name: the QLB name when there is one,
// else the LIB name up to its first ".", else the caller's preset.
std::string quicklib_preset(const std::string& qlb_name, const std::string& lib_name,
                            const std::string& preset);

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

// Before anything of a build is written: every flagged module's stored path
// must be one line of text, and its object file must still be there (a path
// that fills its field may have been cut when stored and is not looked for).
// The first that is not is told, with a request to rebuild the database, and
// the program restarts.
void check_module_paths(const std::vector<int>& module_flags, int module_count);
// The same check without its message: the two lines of what is wrong, none
// when every path will do.
std::vector<std::string> module_path_problem(const std::vector<int>& module_flags, int module_count);

// Writes LIBRARY.MAK or QUICKLIB.MQL in the work directory for the flagged
// modules. A link library that does not exist is reported and the program
// restarts, the Quick library's response file left behind empty. Returns the
// DOS error of the create, a write or the close that failed (a file not
// written whole is removed), 0 when the file is whole.
[[nodiscard]] int TMMKLIST(ResponseFile kind, const std::string& library_name,
             const std::vector<int>& module_flags, int module_count,
             const DefaultsRecord& defaults);

// TMMKLIST without its message: a link library that does not exist comes
// back in missing_library (the file left behind empty, and 0 returned).
[[nodiscard]] int write_response_file(ResponseFile kind, const std::string& library_name,
                        const std::vector<int>& module_flags, int module_count,
                        const DefaultsRecord& defaults, std::string& missing_library);

// Writes ML.BAT in the work directory: the heading lines and the lines for
// each library wanted. A batch file that cannot be created is reported and
// the program restarts. A configured tool that does not exist is reported
// (the linker before the librarian) and the program restarts, the batch file
// left on disk. Returns the DOS error of a write or the close that failed
// (the file is then removed), 0 when the file is whole.
[[nodiscard]] int TMCRTBAT(const std::string& lib_name, const std::string& qlb_name,
             const DefaultsRecord& defaults);

// What writing ML.BAT without the messages of TMCRTBAT came to.
struct BatchFileResult {
  int create_error = 0;      // the file could not be created: nothing written
  int write_error = 0;       // a write or the close failed: the file removed
  std::string missing_tool;  // the tool TMCRTBAT reports; the file stays
};
[[nodiscard]] BatchFileResult write_batch_file(const std::string& lib_name, const std::string& qlb_name,
                                 const DefaultsRecord& defaults);

// The files of the build step without its messages: ML.BAT, then the
// response files of the libraries wanted, each written whole or not at all.
struct BuildFiles {
  std::vector<std::string> written;  // in order, each whole
  std::string failed;                // the file that could not be written whole
  int error = 0;                     // its DOS error
  bool not_created = false;          // ML.BAT could not even be created
  std::string missing_tool;          // ML.BAT names a tool that is not there; no response file
  std::string missing_library;       // a link library that is not there; QUICKLIB.MQL left empty
};
// Stops at the first of these; a file that failed is not among the written.
[[nodiscard]] BuildFiles write_build_files(const std::string& lib_name, const std::string& qlb_name,
                             const std::vector<int>& module_flags, int module_count,
                             const DefaultsRecord& defaults);

// Runs the batch file of the work directory through the command interpreter
// and deletes it; the interpreter's answer (run_batch_file).
[[nodiscard]] int run_build_batch(const DefaultsRecord& defaults);

// The end of both library-building choices: the module paths checked, the
// batch file, the response files for the libraries wanted, then the batch
// file run, deleted, and the restart. A file that cannot be written whole is
// named with the reason; what was written goes, nothing is run, and the
// program restarts.
[[noreturn]] void build_step(const std::string& lib_name, const std::string& qlb_name,
                             const std::vector<int>& module_flags, int module_count,
                             const DefaultsRecord& defaults);

// ---- Routine selection and saved lists (choice 1) ------------------------------

// Fills the name list from entry 1 with the PUBLIC names of the index
// TALMOREX, in key order, trimmed; never beyond the list's capacity, even when
// the index holds more keys than the pointer file says.
void TMBLDLST(TextList& names, IndexTable& table);
// The same without its working screen; returns how many were stored.
int retrieve_public_names(TextList& names, IndexTable& table);

// SELECT ROUTINES: the user marks names 1..count in the tagging list; on
// return entries 1..count hold the marked names in list order and count is
// their number. The flags are left as the user set them.
void TMSLPBLC(TextList& names, int& count, std::vector<int>& flags);

// The bisection of a saved name over names 1..count (ascending byte order).
// Each probed entry is trimmed in place and handed to on_probe. Returns the
// entry that equals the name, or 0; nothing is probed when count < 1.
int match_saved_name(TextList& names, int count, const std::string& name,
                     const std::function<void(const std::string&)>& on_probe = {});

// The contents of a saved-list file: lines 1 and 2, lines 3..12 into the ten
// defaults fields, the names of lines 13 on.
struct SavedList {
  std::string lib_name;
  std::string qlb_name;
  DefaultsRecord defaults;
  std::vector<std::string> names;  // trimmed, in file order
};

// Reads a saved-list file. A file of fewer than 12 lines leaves the missing
// items empty; the library names and each defaults field are cut to their
// widths. Returns a DOS error code.
[[nodiscard]] int read_saved_list(const std::string& file, SavedList& list);
// Writes a saved-list file from scratch: the two names, the ten trimmed
// defaults fields, then names 1..count. The list is written beside an old one
// and takes its place only when whole. Returns a DOS error code.
[[nodiscard]] int write_saved_list(const std::string& file, const std::string& lib_name,
                     const std::string& qlb_name, const DefaultsRecord& defaults,
                     const TextList& names, int count);

// The load of choice 1: names 1..files of the list are the .TLX files found.
// The user picks one (Esc restarts), the PUBLIC names are retrieved into the
// list (TMBLDLST) and the saved names found among names 1..count are marked
// in flags; the LIB and QLB names and the defaults record come from the file.
// exit_keys is the program's exit-key table: only Esc is left enabled.
void load_saved_list(TextList& names, int files, int count, std::vector<int>& flags,
                     std::string& lib_name, std::string& qlb_name, DefaultsRecord& defaults,
                     IndexTable& table, std::vector<int>& exit_keys);

// The offer to save the selection (names 1..count) after the routine
// selection, on the screen it left.
void offer_save_list(const TextList& names, int count, const std::string& lib_name,
                     const std::string& qlb_name, const DefaultsRecord& defaults);

}  // namespace tx
