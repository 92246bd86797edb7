// KEYFPREV: the cursor steps to the previous key in index order, as KEYFNEXT
// steps the other way: both are keyf::step_cursor, whose walk
// (keyf::neighbour) is in keyfnode.cpp. With no previous key the cursor stays
// where it is when its data and position are above 0, and becomes empty
// text, 0, 0 otherwise.
#include "xrefdb/keyfnode.h"

namespace tx {

void KEYFPREV(int handle, IndexTable& table, std::string& key, int& data, int& position) {
  keyf::step_cursor(handle, table, false, key, data, position);
}

}  // namespace tx
