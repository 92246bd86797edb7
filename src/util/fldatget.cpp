// FLDATGET: a file's last-write date as MM-DD-YY, or an empty text; and the
// stamp reading that it shares with FLTIMGET.
#include <cstdio>

#include "util/util.h"

namespace tx {

std::string file_stamp_text(const std::string& name, StampPart part) {
  int handle = 0;
  if (DOSOPEN(name, 0, 0, handle) != doserr::kOk) return {};
  std::string result;
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (FILESTMP(handle, month, day, year, hour, minute, second) == doserr::kOk) {
    char text[16];
    if (part == StampPart::Date) {
      std::snprintf(text, sizeof text, "%02d-%02d-%02d", month % 100, day % 100, year % 100);
    } else {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
    }
    result = text;
  }
  if (DOSCLOSE(handle) != doserr::kOk) fatal_line("VARNIX/2 Internal Error:FileClose%");
  return result;
}

std::string FLDATGET(const std::string& name) { return file_stamp_text(name, StampPart::Date); }

}  // namespace tx
