// Inserts one key into a keyed index: a new leaf where the descent from the
// root ends (equal keys go right, so they come out in insertion order).
#include <algorithm>

#include "xrefdb/keyfnode.h"

namespace tx {
namespace {

// Full also when the record numbers the insert would use do not fit in 16
// bits (a damaged header): nothing is written then.
bool full(const IndexState& row) {
  if (row.key_count >= kMaxIndexKeys) return true;
  if (row.free_head != 0) return row.free_head < 1;
  return row.next_record < 1 || row.next_record > kMaxIndexKeys;
}

}  // namespace

int KEYFINST(int handle, IndexTable& table, const std::string& key, int data) {
  int status = 0;
  // The data must fit a positive 16-bit field.
  if (data < 1 || data > 32767) status = keyins::kBadData;
  if (key.empty()) status = keyins::kEmptyKey;
  IndexState* row = keyf::open_row(handle, table);
  if (row == nullptr || full(*row)) status = keyins::kFull;
  if (status < 0) return status;

  int k = row->key_length;
  std::string padded = keyf::pad_key(key, k);
  bool ordered = keyf::order_of(*row).valid;
  keyf::Descent d = keyf::descend(handle, *row, padded, false);
  // A damaged tree whose links run in a circle gets nothing written into it.
  if (d.cycle) return keyins::kFull;
  int parent = d.record;
  bool fresh = row->next_record == 1;

  bool from_free_list = row->free_head != 0;
  int target = from_free_list ? row->free_head : row->next_record;
  int free_link = keyf::read_node(handle, *row, target).free_link;

  IndexNode node{padded.substr(0, static_cast<std::size_t>(k)), 0, 0, fresh ? 0 : parent, data, 0};
  bool linked = !(fresh && target == 1);
  // A new record and the zero record after it go out in one write, after
  // the parent's. The files come out the same unless the parent is the
  // target itself (a link into the zero record of a damaged tree), whose
  // new node must be written before the parent is read.
  bool together = !from_free_list && !(linked && parent == target);
  // The node file holds these writes until write_index or the close, whose
  // result tells of one that failed; one refused here has dropped the key
  // order already.
  IndexNode& buf = row->buffer;
  if (!together) {
    buf = node;
    (void)keyf::write_node(handle, *row, target);
  }

  if (linked) {
    keyf::read_node(handle, *row, parent);
    (d.right ? buf.right : buf.left) = target;
    (void)keyf::write_node(handle, *row, parent);
  }

  if (from_free_list) {
    row->free_head = free_link;
  } else {
    row->free_head = 0;
    row->next_record += 1;
    if (together) {
      (void)keyf::write_node_and_zero(handle, *row, target, node);
    } else {
      buf = IndexNode{std::string(static_cast<std::size_t>(k), '\0')};
      (void)keyf::write_node(handle, *row, row->next_record);
    }
  }
  row->key_count += 1;

  // Keep the key order in step (a failed write has already dropped it). A
  // record from the free list joins it like a new one when it was no node of
  // a tree that already had nodes; otherwise the tree is no longer a checked
  // one.
  // A damaged header can make an insert write over a node of the tree: a
  // free-list head beyond the next record takes a record that the zero
  // record or a later new node lands on. The order is then no longer the
  // tree's.
  IndexOrder& order = keyf::order_of(*row);
  auto in_tree = [&order](int r) {
    return r > 0 && static_cast<std::size_t>(r) < order.links.size() &&
           order.links[static_cast<std::size_t>(r)].in_tree;
  };
  bool overwrites_node = in_tree(target) || (!from_free_list && in_tree(row->next_record));
  bool joins = !overwrites_node && (!from_free_list || (!fresh && !order.keys.empty()));
  if (ordered && order.valid && joins) {
    std::size_t last = static_cast<std::size_t>(std::max(row->next_record, target));
    if (order.links.size() <= last) order.links.resize(last + 1);
    order.links[static_cast<std::size_t>(target)] = {true, 0, 0, data};
    if (linked) {
      auto& p = order.links[static_cast<std::size_t>(parent)];
      (d.right ? p.right : p.left) = target;
    }
    order.keys.emplace(padded.substr(0, static_cast<std::size_t>(k)), target);
  } else if (d.empty && d.record == 1) {
    // The first node of an index read record by record: the order can start.
    keyf::build_order(handle, *row);
  } else {
    order = IndexOrder{};
  }
  return keyins::kInserted;
}

}  // namespace tx
