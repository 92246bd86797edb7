// Opens a keyed index: the header's counters into the state row, the node
// file left open under the handle. Also tells what the index's files hold
// without opening it, for a reader that checks them first.
#include "xrefdb/keyfnode.h"

namespace tx {

namespace {

// A missing header is not created; one shorter than its record is not taken.
IndexFiles read_header(const std::string& base) {
  IndexFiles f;
  const std::string name = base + kHeaderExt;
  if (!FILEEXST(name)) return f;
  int number = FREEFILE();
  if (number == 0 || open_random(number, name, keyhdr::kRecordLength, 1) != doserr::kOk) return f;
  FileGuard guard(number);
  if (record_count(number) < 1) return f;
  std::vector<std::uint8_t> rec;
  get_record(number, 1, rec);
  f.header_whole = true;
  f.key_length = get_le16_signed(&rec[keyhdr::kKeyLengthOffset]);
  f.key_count = get_le16_signed(&rec[keyhdr::kKeyCountOffset]);
  f.next_record = get_le16_signed(&rec[keyhdr::kNextRecordOffset]);
  f.free_head = get_le16_signed(&rec[keyhdr::kFreeHeadOffset]);
  return f;
}

}  // namespace

IndexFiles read_index_files(const std::string& base) {
  IndexFiles f = read_header(base);
  f.node_bytes = database_file_bytes(base + kNodeExt);
  return f;
}

void KEYFOPEN(int handle, const std::string& base, IndexTable& table) {
  if (handle < 1 || handle > kMaxIndexHandle || handle >= static_cast<int>(table.size())) return;
  IndexState& row = table[static_cast<std::size_t>(handle)];
  row = IndexState{};
  row.base = base;
  row.open = true;

  const IndexFiles h = read_header(base);
  std::string node_file = base + kNodeExt;
  if (!h.header_whole || h.key_length < kMinKeyLength || h.key_length > kMaxKeyLength) {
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
  // Held until the close, whose result tells of a write that failed.
  if (row.next_record >= 1) (void)keyf::write_node(handle, row, row.next_record);
  keyf::build_order(handle, row);
}

}  // namespace tx
