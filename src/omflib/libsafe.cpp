// LIBSAFE: what a run of the librarian may never write over, and the DOS
// device names, which are devices as in DOS and never files.
#include <array>

#include "objscan/objscan.h"
#include "omflib/libformat.h"
#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {
namespace {

// The database and the defaults in the current directory.
constexpr std::array<const char*, 5> kProgramFiles = {"TALMOREX.ODB", "TALMOREX.IDX", "TALMOREX.HDR", "TALMOREX.PTR",
                                                      "TALMOREX.DEF"};
constexpr std::array<const char*, 11> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

}  // namespace

std::string device_name(std::string_view name) {
  // In any directory and with any extension (C:\OUT\NUL.LST), as in DOS.
  const auto sep = name.find_last_of("\\/:");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  const std::string base = ascii_upper(std::string(name.substr(0, name.find('.'))));
  for (const char* device : kDevices) {
    if (base == device) return base;
  }
  return {};
}

bool is_program_file(const std::string& name) {
  // Two names of one entry end in the same DOS name.
  const std::string full = full_dos_name(name);
  const std::string last = ascii_upper(full.substr(full.find_last_of("\\:") + 1));
  for (const char* file : kProgramFiles) {
    if (last == file && same_dos_entry(name, file)) return true;
  }
  return false;
}

FileKind file_kind(const std::string& name) {
  if (!device_name(name).empty()) return FileKind::None;
  DosFileSource source(name, false);
  if (source.open() != doserr::kOk) return FileKind::None;
  std::uint8_t first = 0;
  if (source.read(0, &first, 1) != 1) return FileKind::Other;
  if (first == omf::kTHEADR || first == libfmt::kLHEADR) return FileKind::Object;
  if (first == omf::kLIBHDR) return FileKind::Library;
  return FileKind::Other;
}

std::string read_error_text(const std::string& name, int err) {
  if (err == doserr::kFileNotFound || err == doserr::kPathNotFound || err == doserr::kInvalidDrive) {
    return "file not found";
  }
  return write_error_reason(name, err);
}

}  // namespace tx
