// Node records of the keyed index, and the key order that spares finds and
// inserts the walk down a tree that may be a chain as deep as the index.
//
// The order is a copy of what the node file holds, built only when the tree
// is a proper search tree (every left subtree strictly less, every right
// subtree greater or equal, parent links agreeing, no node read twice). In
// such a tree the walk for a key always ends between the key's neighbours in
// key order: at the lower one when its right link is free, else at the upper
// one, whose left link is then free. So the order gives the same record as
// the walk, and the files get the same bytes.
#include <algorithm>

#include "xrefdb/keyfnode.h"

namespace tx {

// The key order's type is complete only here and in the KEYF modules.
IndexState::IndexState() = default;
IndexState::~IndexState() = default;
IndexState::IndexState(IndexState&&) noexcept = default;
IndexState& IndexState::operator=(IndexState&&) noexcept = default;

bool holds_key_order(const IndexState& row) {
  return row.order != nullptr && (!row.order->keys.empty() || row.order->finds.valid);
}

namespace keyf {
namespace {

std::vector<std::uint8_t>& scratch() {
  static std::vector<std::uint8_t> buffer;
  return buffer;
}

void decode(const std::vector<std::uint8_t>& rec, int k, IndexNode& node) {
  node.key.assign(rec.begin(), rec.begin() + k);
  const std::uint8_t* p = rec.data() + k;
  node.left = get_le16_signed(p + keynode::kLeft);
  node.right = get_le16_signed(p + keynode::kRight);
  node.parent = get_le16_signed(p + keynode::kParent);
  node.data = get_le16_signed(p + keynode::kData);
  node.free_link = get_le16_signed(p + keynode::kFreeLink);
}

// The record bytes of a node; the key as held, cut to K, zero bytes where it
// is shorter.
void encode(const IndexNode& node, int k, std::uint8_t* rec) {
  std::copy_n(node.key.begin(), std::min<std::size_t>(node.key.size(), static_cast<std::size_t>(k)), rec);
  std::uint8_t* p = rec + k;
  put_le16(p + keynode::kLeft, node.left);
  put_le16(p + keynode::kRight, node.right);
  put_le16(p + keynode::kParent, node.parent);
  put_le16(p + keynode::kData, node.data);
  put_le16(p + keynode::kFreeLink, node.free_link);
}

// Record n of the node file as stored; zeros past the end.
void load(int handle, int k, int record, IndexNode& node) {
  auto& rec = scratch();
  get_record(handle, record, rec);
  rec.resize(static_cast<std::size_t>(k + keynode::kFixedLength), 0);
  decode(rec, k, node);
}

constexpr int kMaxRecord = 32767;  // links are 16-bit


Descent walk(int handle, IndexState& row, const std::string& key, bool find) {
  Descent d;
  WalkGuard guard;
  guard.revisit(d.record);
  for (;;) {
    const IndexNode& node = read_node(handle, row, d.record);
    if (node.data == 0) {
      d.empty = true;
      return d;
    }
    int c = node.key.compare(key);
    if (find && c == 0) {
      d.found = true;
      return d;
    }
    d.right = c <= 0;
    int link = d.right ? node.right : node.left;
    if (link == 0 || !in_file(handle, link)) return d;
    if (guard.revisit(link)) {
      d.cycle = true;
      return d;
    }
    d.record = link;
  }
}

Descent by_order(const IndexOrder& order, const std::string& key, bool find) {
  Descent d;
  if (order.keys.empty()) {
    d.empty = true;
    return d;
  }
  auto it = find ? order.keys.lower_bound(key) : order.keys.upper_bound(key);
  if (find && it != order.keys.end() && it->first == key) {
    d.record = it->second;
    d.found = true;
    return d;
  }
  // No equal key stands between the neighbours now.
  if (it != order.keys.begin()) {
    int lower = std::prev(it)->second;
    if (order.links[static_cast<std::size_t>(lower)].right == 0 || it == order.keys.end()) {
      d.record = lower;
      d.right = true;
      return d;
    }
  }
  d.record = it->second;
  d.right = false;
  return d;
}

Descent by_map(const IndexOrder::FindMap& map, const std::string& key) {
  Descent d;
  const auto k = static_cast<std::size_t>(map.key_length);
  const std::string_view stops(map.stops);
  std::size_t lo = 0;
  std::size_t hi = map.found_at.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int c = stops.substr(mid * k, k).compare(key);
    if (c == 0) {
      d.record = map.found_at[mid];
      d.found = true;
      return d;
    }
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  d.record = map.ends_at[lo];
  return d;
}

// The find map of a tree as its links are: every way a descent can go, once,
// with the range of keys that takes it. A key equal to the record's key stops
// there; the others go left (less) or right (greater), and end where the link
// is 0, outside the file, or leads back into the way taken. Each way's range
// holds keys that no other way takes, so a proper tree has one way per node;
// links shared by several nodes multiply the ways, and when there are more
// than `budget` of them the map is not made (finds then walk).
void build_find_map(int handle, IndexState& row, long count, std::size_t budget) {
  IndexOrder::FindMap& map = order_of(row).finds;
  map = IndexOrder::FindMap{};
  const int k = row.key_length;
  const auto records = static_cast<std::size_t>(count);
  std::vector<std::string> keys(records + 2);  // by record, read on the first visit
  std::vector<bool> on_way(records + 2, false);
  // A range's ends are records whose keys bound it; 0 is open.
  struct Way {
    int record;
    int low, high;
    bool entered;
  };
  // A key that a find stops at (`after` 0), or the range just above such a
  // key and where it ends.
  struct Stop {
    int record;
    int after;
  };
  std::vector<Stop> stops;
  int below_all = 0;
  auto ends = [&](int low, int record) {
    if (low == 0) {
      below_all = record;
    } else {
      stops.push_back({low, record});
    }
  };
  auto key_of = [&](int record) -> const std::string& { return keys[static_cast<std::size_t>(record)]; };
  std::vector<Way> stack = {{1, 0, 0, false}};
  std::size_t ways = 0;
  IndexNode node;
  while (!stack.empty()) {
    Way& w = stack.back();
    const auto at = static_cast<std::size_t>(w.record);
    if (w.entered) {
      on_way[at] = false;
      stack.pop_back();
      continue;
    }
    w.entered = true;
    if (++ways > budget) return;
    on_way[at] = true;
    const Way here = w;
    load(handle, k, here.record, node);
    if (node.data == 0) {
      ends(here.low, here.record);
      continue;
    }
    keys[at] = node.key;
    const std::string& s = keys[at];
    const bool above_low = here.low == 0 || key_of(here.low) < s;
    const bool below_high = here.high == 0 || s < key_of(here.high);
    // The ranges that go each way from here.
    Way left{node.left, here.low, here.high, false};
    Way right{node.right, here.low, here.high, false};
    bool go_left = true;
    bool go_right = true;
    if (above_low && below_high) {
      stops.push_back({here.record, 0});
      left.high = here.record;
      right.low = here.record;
    } else if (!above_low) {
      go_left = false;  // every key of the range is greater than this one
    } else {
      go_right = false;
    }
    for (const Way* next : {&right, &left}) {
      if (next == &left ? !go_left : !go_right) continue;
      const int link = next->record;
      if (link == 0 || !in_file(handle, link) || on_way[static_cast<std::size_t>(link)]) {
        ends(next->low, here.record);
      } else {
        stack.push_back(*next);
      }
    }
  }
  // Each stop comes with the range above it: sorted by key, the stop first.
  std::sort(stops.begin(), stops.end(), [&](const Stop& a, const Stop& b) {
    const int c = key_of(a.record).compare(key_of(b.record));
    return c != 0 ? c < 0 : a.after < b.after;
  });
  map.key_length = k;
  map.ends_at.push_back(below_all);
  for (std::size_t i = 0; i < stops.size(); i += 2) {
    const bool paired = stops[i].after == 0 && i + 1 < stops.size() && stops[i + 1].record == stops[i].record &&
                        stops[i + 1].after != 0;
    if (!paired) return;  // never so for links as they are: then no map
    map.stops += key_of(stops[i].record);
    map.found_at.push_back(stops[i].record);
    map.ends_at.push_back(stops[i + 1].after);
  }
  map.valid = below_all != 0;
}

}  // namespace

// Which walk last entered each record: a new walk takes the next number, so
// starting one clears nothing.
struct WalkMarks {
  std::vector<std::uint32_t> stamps = std::vector<std::uint32_t>(kMaxRecord + 1, 0);
  std::uint32_t walk = 0;
};

WalkGuard::WalkGuard() {
  WalkMarks& marks = run_state<WalkMarks>();
  if (++marks.walk == 0) {
    std::fill(marks.stamps.begin(), marks.stamps.end(), 0);
    marks.walk = 1;
  }
  stamps_ = marks.stamps.data();
  walk_ = marks.walk;
}

bool WalkGuard::revisit(int record) {
  if (record < 1 || record > kMaxRecord) return true;
  std::uint32_t& mark = stamps_[record];
  if (mark == walk_) return true;
  mark = walk_;
  return false;
}

IndexState* open_row(int handle, IndexTable& table) {
  if (handle < 1 || handle > kMaxIndexHandle || handle >= static_cast<int>(table.size())) return nullptr;
  IndexState& row = table[static_cast<std::size_t>(handle)];
  if (!row.open || !row.usable || !file_is_open(handle)) return nullptr;
  return &row;
}

bool in_file(int handle, int record) { return record >= 1 && record <= record_count(handle); }

const IndexNode& read_node(int handle, IndexState& row, int record) {
  load(handle, row.key_length, record, row.buffer);
  return row.buffer;
}

int write_node(int handle, IndexState& row, int record) {
  auto& rec = scratch();
  rec.assign(static_cast<std::size_t>(row.key_length + keynode::kFixedLength), 0);
  encode(row.buffer, row.key_length, rec.data());
  int err = put_record(handle, record, rec);
  if (err != doserr::kOk) drop_order(row);
  return err;
}

int write_node_and_zero(int handle, IndexState& row, int record, const IndexNode& node) {
  auto& recs = scratch();
  recs.assign(2 * static_cast<std::size_t>(row.key_length + keynode::kFixedLength), 0);
  encode(node, row.key_length, recs.data());
  row.buffer = IndexNode{std::string(static_cast<std::size_t>(row.key_length), '\0')};
  int err = put_records(handle, record, recs);
  if (err != doserr::kOk) drop_order(row);
  return err;
}

void build_order(int handle, IndexState& row) {
  IndexOrder& order = order_of(row);
  order = IndexOrder{};
  if (!row.usable || row.next_record < 1) return;
  int k = row.key_length;
  long count = record_count(handle);
  IndexNode node;
  load(handle, k, 1, node);
  if (node.data == 0) {
    // Empty: the first insert takes record 1 only in an index that never held a node.
    order.links.resize(2);
    order.valid = row.next_record == 1;
    order.parents_agree = order.valid;
    return;
  }
  if (count < 1) return;
  std::size_t n = static_cast<std::size_t>(count);
  order.links.assign(std::max<std::size_t>(n, static_cast<std::size_t>(row.next_record)) + 1, {});

  // In-order walk with an explicit stack; every node is entered once.
  struct Pending {
    int record;
    std::string key;
    int right;
  };
  std::vector<Pending> stack;
  bool has_previous = false;
  bool parents_agree = true;
  std::string previous_key;
  int current = 1;
  int expected_parent = 0;
  auto fail = [&] {
    // Not a proper search tree: the finds are worked out from the links as
    // they are, once (a proper tree would take one way per record).
    order = IndexOrder{};
    build_find_map(handle, row, count, 4 * (n + 1));
  };
  for (;;) {
    while (current != 0) {
      if (current < 1 || static_cast<std::size_t>(current) > n || current >= row.next_record) return fail();
      auto& links = order.links[static_cast<std::size_t>(current)];
      if (links.in_tree) return fail();
      load(handle, k, current, node);
      if (node.data < 1) return fail();
      // A wrong parent link leaves the descents as they are; only the climbs
      // of next and previous read it.
      if (node.parent != expected_parent) parents_agree = false;
      links = {true, node.left, node.right, node.data};
      stack.push_back({current, node.key, node.right});
      expected_parent = current;
      current = node.left;
    }
    if (stack.empty()) break;
    Pending top = std::move(stack.back());
    stack.pop_back();
    if (has_previous) {
      // In key order; and the node just before one with a left subtree is
      // the greatest of that subtree, which must be strictly less.
      int c = previous_key.compare(top.key);
      bool has_left = order.links[static_cast<std::size_t>(top.record)].left != 0;
      if (c > 0 || (has_left && c == 0)) return fail();
    }
    previous_key = top.key;
    has_previous = true;
    order.keys.emplace_hint(order.keys.end(), std::move(top.key), top.record);
    expected_parent = top.record;
    current = top.right;
  }
  order.valid = true;
  order.parents_agree = parents_agree;
}

std::string pad_key(const std::string& key, int key_length) {
  std::string padded = key;
  if (static_cast<int>(padded.size()) < key_length) padded.resize(static_cast<std::size_t>(key_length), ' ');
  return padded;
}

Descent descend(int handle, IndexState& row, const std::string& key, bool find) {
  const IndexOrder& order = order_of(row);
  if (order.valid) return by_order(order, key, find);
  if (find && order.finds.valid) return by_map(order.finds, key);
  return walk(handle, row, key, find);
}

int neighbour(int handle, IndexState& row, int position, bool forward) {
  if (!in_file(handle, position)) return 0;
  const IndexNode* node = &read_node(handle, row, position);
  std::string s = node->key;
  WalkGuard guard;
  guard.revisit(position);
  int record = position;
  int child = forward ? node->right : node->left;
  if (child != 0 && in_file(handle, child)) {
    // Down one link, then as far as possible the other way.
    if (guard.revisit(child)) return 0;
    record = child;
    node = &read_node(handle, row, record);
    for (;;) {
      int link = forward ? node->left : node->right;
      if (link == 0 || !in_file(handle, link)) break;
      if (guard.revisit(link)) return 0;
      record = link;
      node = &read_node(handle, row, record);
    }
  } else {
    // Up to the first parent on the far side of S.
    for (;;) {
      int parent = node->parent;
      if (parent == 0 || !in_file(handle, parent) || guard.revisit(parent)) return 0;
      record = parent;
      node = &read_node(handle, row, record);
      int c = node->key.compare(s);
      if (forward ? c > 0 : c <= 0) break;
    }
  }
  const IndexOrder& order = order_of(row);
  bool checked = order.valid && order.parents_agree && static_cast<std::size_t>(position) < order.links.size() &&
                 order.links[static_cast<std::size_t>(position)].in_tree;
  if (!checked) {
    int c = node->key.compare(s);
    bool onwards = forward ? (c > 0 || (c == 0 && record > position)) : (c < 0 || (c == 0 && record < position));
    if (!onwards) return 0;
  }
  return record;
}

void step_cursor(int handle, IndexTable& table, bool forward, std::string& key, int& data,
                 int& position) {
  std::string key_in = key;
  int data_in = data;
  int position_in = position;
  IndexState* row = open_row(handle, table);
  int record = row != nullptr && position != 0 ? neighbour(handle, *row, position, forward) : 0;
  if (record != 0) {
    key = row->buffer.key;
    data = row->buffer.data;
    position = record;
    return;
  }
  key.clear();
  data = 0;
  position = 0;
  if (data_in > 0 && position_in > 0) {
    key = key_in;
    data = data_in;
    position = position_in;
  }
}

}  // namespace keyf
}  // namespace tx
