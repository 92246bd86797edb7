// The defaults: the 675-byte record of standing choices and its file
// TALMOREX.DEF, the editor that fills it, and the search for the tool
// programs on disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tx {

// ---- The record layout -------------------------------------------------------

inline constexpr int kDefaultsRecordLength = 675;
inline constexpr const char* kDefaultsFileName = "TALMOREX.DEF";

// A fixed-width text field: its offset from the start of the record and its
// width in bytes.
struct DefaultsField {
  int offset;
  int width;
};

namespace deffield {
inline constexpr DefaultsField kCompiler{0, 64};        // full name as located
inline constexpr DefaultsField kCompilerFlags{64, 32};
inline constexpr DefaultsField kLibrarian{96, 64};      // full name as located
inline constexpr DefaultsField kLibraryFlags{160, 32};
inline constexpr DefaultsField kLinker{192, 64};        // full name as located
inline constexpr DefaultsField kLinkerFlags{256, 32};
inline constexpr DefaultsField kWorkDrive{288, 2};      // "C:"
inline constexpr DefaultsField kWorkDirectory{290, 64}; // "\" or "\WORK\LIBS\"
inline constexpr DefaultsField kLinkLibraries{354, 320};// ",C:\QB\BQLB40.LIB,MYLIB.LIB"
inline constexpr DefaultsField kCreateMap{674, 1};      // "Y" or "N"
// Every field in record order (the order of a saved selection list too).
inline constexpr std::array<DefaultsField, 10> kAll = {
    kCompiler, kCompilerFlags, kLibrarian, kLibraryFlags, kLinker,
    kLinkerFlags, kWorkDrive, kWorkDirectory, kLinkLibraries, kCreateMap};
}  // namespace deffield

// The working defaults record: zero bytes until a field is written.
struct DefaultsRecord {
  std::array<std::uint8_t, kDefaultsRecordLength> bytes{};

  // The raw field, exactly its width (zero bytes and blanks included);
  // readers trim it (TRIMFIXD) before use.
  std::string get(DefaultsField field) const;
  // The text at the field's start, the rest blanks; a longer text is cut.
  void set(DefaultsField field, std::string_view text);
  // The field with characters of code 0 to 32 removed at both ends.
  std::string trimmed(DefaultsField field) const;
  void clear() { bytes.fill(0); }
};

// Reads record 1 of TALMOREX.DEF into the record: bytes missing from a short
// file are zero. A missing file leaves the record all zero and is not
// created. Returns a DOS error code.
[[nodiscard]] int read_defaults_file(DefaultsRecord& record);
// Writes the record as TALMOREX.DEF, its only record: beside the old file,
// which takes the new one's place only when it is whole. Returns a DOS error
// code (write_error_reason tells it).
[[nodiscard]] int write_defaults_file(const DefaultsRecord& record);

// ---- The editor and the tool search -------------------------------------------

// Lets the user fill in the record on the DEFAULTS screen, field after field.
// Esc in any entry or list restarts the program.
void TMDEFLTS(DefaultsRecord& record);

// The full name of an existing file of that name, found in the current
// directory, through LIB, LINK, the search path, or by searching the whole
// current drive; empty when the name is not acceptable or nothing was found.
std::string TMFNDFLE(const std::string& name);

// The entries of the search path PATH, in order, into dirs (entries from 1);
// count is their number, or -1 when dirs is too small.
void TMPRSPTH(std::vector<std::string>& dirs, int& count);

}  // namespace tx
