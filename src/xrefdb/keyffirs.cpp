// The smallest and the greatest key of a keyed index: the ends of the left
// and of the right links from the root.
#include "xrefdb/keyfnode.h"

namespace tx {
namespace {

void walk_to_end(int handle, IndexTable& table, bool right, std::string& key, int& data, int& position) {
  key.clear();
  data = 0;
  position = 0;
  IndexState* row = keyf::open_row(handle, table);
  if (row == nullptr) return;
  int record = 1;
  const IndexOrder& order = keyf::order_of(*row);
  if (order.valid && !order.keys.empty()) {
    // In a proper search tree the ends of the links are the ends of the order.
    record = right ? order.keys.rbegin()->second : order.keys.begin()->second;
  } else {
    keyf::WalkGuard guard;
    guard.revisit(record);
    const IndexNode* node = &keyf::read_node(handle, *row, record);
    for (;;) {
      int link = right ? node->right : node->left;
      if (link == 0 || !keyf::in_file(handle, link) || guard.revisit(link)) break;
      record = link;
      node = &keyf::read_node(handle, *row, record);
    }
  }
  const IndexNode& node = keyf::read_node(handle, *row, record);
  key = node.key;
  data = node.data;
  position = record;
}

}  // namespace

void KEYFFIRS(int handle, IndexTable& table, std::string& key, int& data, int& position) {
  walk_to_end(handle, table, false, key, data, position);
}

void KEYFLAST(int handle, IndexTable& table, std::string& key, int& data, int& position) {
  walk_to_end(handle, table, true, key, data, position);
}

}  // namespace tx
