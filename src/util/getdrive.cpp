// GETDRIVE: the current drive's letter.
#include "util/util.h"

namespace tx {

std::string GETDRIVE() { return std::string(1, static_cast<char>('A' + GETCDRIV())); }

}  // namespace tx
