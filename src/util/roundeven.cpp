// The rounding used for centring: halves go to the even neighbour.
#include <cmath>

#include "util/util.h"

namespace tx {

int ROUNDEVEN(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace tx
