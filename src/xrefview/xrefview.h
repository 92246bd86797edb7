// The cross-reference display (choice 2): for one PUBLIC name or for all of
// them, the object file that defines it and the object files it needs, on
// the screen page by page or in a text report file.
#pragma once

#include "xrefdb/xrefdb.h"

namespace tx {

// Asks the three questions, shows or writes the cross reference and returns
// to the main menu. publics is not needed; modules is N of the pointer file.
void TMLBLSTR(KeySelectParams& rec, int publics, int modules, IndexTable& table);

}  // namespace tx
