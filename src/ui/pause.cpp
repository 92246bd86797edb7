// Wait for one key press and discard it.
#include "ui/ui.h"

namespace tx {

void PAUSE() { (void)console().getkey(); }

}  // namespace tx
