// Numbers as the BASIC number conversion writes them: a blank stands where
// a minus sign would.
#include "util/util.h"

namespace tx {

std::string basic_str(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace tx
