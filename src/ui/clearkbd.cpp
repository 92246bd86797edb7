// Discard keys typed ahead.
#include "ui/ui.h"

namespace tx {

void CLEARKBD() { console().discard_typeahead(); }

}  // namespace tx
