// The inside of the database folder: the helpers that the keyed index
// modules share. Private to this folder.
#pragma once

#include <cstdint>
#include <string>

#include "util/util.h"
#include "xrefdb/keyorder.h"
#include "xrefdb/xrefdb.h"

namespace tx {

// ---- Shared by the KEYF modules (keyfnode.cpp) -----------------------------------

namespace keyf {
// The row's key order, made (empty, not valid) the first time it is asked for.
inline IndexOrder& order_of(IndexState& row) {
  if (!row.order) row.order = std::make_unique<IndexOrder>();
  return *row.order;
}
// Drops what the key order holds; references to it stay good.
inline void drop_order(IndexState& row) {
  if (row.order) *row.order = IndexOrder{};
}
// The row of an open, usable index under this handle, or null.
IndexState* open_row(int handle, IndexTable& table);
// Record numbers that lie inside the node file (whole records).
bool in_file(int handle, int record);
// Reads record n into the row's buffer and returns it (zeros past the end).
const IndexNode& read_node(int handle, IndexState& row, int record);
// Writes the row's buffer as record n; a failed write drops the key order,
// which must only ever describe what the file holds.
[[nodiscard]] int write_node(int handle, IndexState& row, int record);
// Writes the node as record n and an all-zero record as n + 1 in one write;
// the buffer is left holding the zero record, the last one written.
[[nodiscard]] int write_node_and_zero(int handle, IndexState& row, int record, const IndexNode& node);
// Builds the key order from the node file when the tree is a proper search
// tree with consistent parent links and every node below next record (a free
// list beside it does not matter); otherwise leaves it invalid.
void build_order(int handle, IndexState& row);
// The key padded with blanks to K (longer keys stay as they are).
std::string pad_key(const std::string& key, int key_length);

// The records one walk has entered, so that it stops at the first record it
// meets again: no walk enters more records than the file holds. Starting a
// walk costs nothing; one walk at a time.
class WalkGuard {
 public:
  WalkGuard();
  // True when the record was entered before in this walk (or cannot be a
  // record number at all); otherwise marks it.
  bool revisit(int record);

 private:
  std::uint32_t* stamps_;  // by record, in the host's run state
  std::uint32_t walk_;     // this walk's number
};

// Where a descent from the root ends.
struct Descent {
  int record = 1;      // the last record visited
  bool right = false;  // the direction last taken from it
  bool found = false;  // (find) its key equals the key
  bool empty = false;  // its data is 0
  bool cycle = false;  // a link led back to a record already visited
};
// The descent of insert (equal keys go right) or of find (stops at an equal
// key), through the key order when it is valid, else record by record.
Descent descend(int handle, IndexState& row, const std::string& key, bool find);

// The record of the next (forward) or previous key after the node at the
// position, or 0 when there is none. Outside a checked tree a step must also
// move strictly onwards in (key, record number), so that a walk over a
// damaged file always ends.
int neighbour(int handle, IndexState& row, int position, bool forward);
// KEYFNEXT and KEYFPREV: the cursor moves to the neighbour, or, with none,
// becomes empty text, 0, 0 unless its data and position were both above 0.
void step_cursor(int handle, IndexTable& table, bool forward, std::string& key, int& data,
                 int& position);
}  // namespace keyf

}  // namespace tx
