// The larger and the smaller of two 16-bit integers.
#include <algorithm>
#include <cstdint>

#include "util/util.h"

namespace tx {

int MAXOF(int a, int b) { return std::max<std::int16_t>(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)); }

int MINOF(int a, int b) { return std::min<std::int16_t>(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)); }

}  // namespace tx
