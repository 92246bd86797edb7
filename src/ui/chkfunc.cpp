// Function-key numbers of scan codes: F1-F10 are 1-10, then the Shift, Ctrl
// and Alt variants 11-40.
#include "ui/ui.h"

namespace tx {

int CHKFUNC(int scan) {
  if (scan >= 59 && scan <= 68) return scan - 58;
  if (scan >= 84 && scan <= 113) return scan - 73;
  return 0;
}

}  // namespace tx
