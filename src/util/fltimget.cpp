// FLTIMGET: a file's last-write time as HH:MM:SS (even seconds), or an
// empty text.
#include "util/util.h"

namespace tx {

std::string FLTIMGET(const std::string& name) { return file_stamp_text(name, StampPart::Time); }

}  // namespace tx
