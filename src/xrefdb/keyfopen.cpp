// Opens a keyed index: the header's counters into the state row, the node
// file left open under the handle.
#include "xrefdb/keyfnode.h"

namespace tx {
namespace {

struct Header {
  bool whole = false;
  int key_length = 0, key_count = 0, next_record = 0, free_head = 0;
};

// A missing header is not created; one shorter than its record is not taken.
Header read_header(const std::string& name) {
  Header h;
  if (!FILEEXST(name)) return h;
  int number = FREEFILE();
  if (number == 0 || open_random(number, name, keyhdr::kRecordLength, 1) != doserr::kOk) return h;
  FileGuard guard(number);
  if (record_count(number) < 1) return h;
  std::vector<std::uint8_t> rec;
  get_record(number, 1, rec);
  h.whole = true;
  h.key_length = get_int16(&rec[keyhdr::kKeyLengthOffset]);
  h.key_count = get_int16(&rec[keyhdr::kKeyCountOffset]);
  h.next_record = get_int16(&rec[keyhdr::kNextRecordOffset]);
  h.free_head = get_int16(&rec[keyhdr::kFreeHeadOffset]);
  return h;
}

}  // namespace

void KEYFOPEN(int handle, const std::string& base, IndexTable& table) {
  if (handle < 1 || handle > kMaxIndexHandle || handle >= static_cast<int>(table.size())) return;
  IndexState& row = table[static_cast<std::size_t>(handle)];
  row = IndexState{};
  row.base = base;
  row.open = true;

  Header h = read_header(base + kHeaderExt);
  std::string node_file = base + kNodeExt;
  if (!h.whole || h.key_length < kMinKeyLength || h.key_length > kMaxKeyLength) {
    // Unusable: it reads as an empty index without records. The node file
    // still holds the handle's file number, as callers expect, when it exists.
    // Whether it opens does not matter: the index reads as empty either way.
    if (FILEEXST(node_file)) (void)open_random(handle, node_file, keynode::kFixedLength, kMaxIndexRecords);
    return;
  }
  if (open_random(handle, node_file, h.key_length + keynode::kFixedLength, kMaxIndexRecords) != doserr::kOk) return;
  // An insert changes two or three records; they wait in memory for
  // write_index or the close, which write them in as few writes as they allow.
  hold_writes(handle);
  row.usable = true;
  row.key_length = h.key_length;
  row.key_count = h.key_count;
  row.next_record = h.next_record;
  row.free_head = h.free_head;

  row.buffer = IndexNode{std::string(static_cast<std::size_t>(row.key_length), '\0')};
  if (row.next_record >= 1) keyf::write_node(handle, row, row.next_record);
  keyf::build_order(handle, row);
}

}  // namespace tx
