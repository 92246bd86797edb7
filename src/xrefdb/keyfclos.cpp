// Closes a keyed index: the node records it still holds written, the node
// file closed, then the three counters back into the header (identification,
// node file name and key length stay as read).
#include "xrefdb/keyfnode.h"

namespace tx {

int write_index(int handle, IndexTable& table) {
  if (keyf::open_row(handle, table) == nullptr) return doserr::kInvalidHandle;
  return write_held_records(handle);
}

void KEYFCLOS(int handle, IndexTable& table) {
  if (handle < 1 || handle > kMaxIndexHandle || handle >= static_cast<int>(table.size())) return;
  IndexState& row = table[static_cast<std::size_t>(handle)];
  write_index(handle, table);
  close_file(handle);
  bool rewrite = row.open && row.usable;
  row.open = false;
  row.order = IndexOrder{};
  // A header that was not taken at open is left as it is.
  if (!rewrite) return;
  int number = FREEFILE();
  if (number == 0 || open_random(number, row.base + kHeaderExt, keyhdr::kRecordLength, 1) != doserr::kOk) return;
  FileGuard guard(number);
  std::vector<std::uint8_t> rec;
  get_record(number, 1, rec);
  put_int16(&rec[keyhdr::kKeyCountOffset], row.key_count);
  put_int16(&rec[keyhdr::kNextRecordOffset], row.next_record);
  put_int16(&rec[keyhdr::kFreeHeadOffset], row.free_head);
  (void)put_record(number, 1, rec);  // the close does not tell a failed write yet
}

int open_index_handle(const IndexTable& table, const std::string& base) {
  for (int h = 1; h <= kMaxIndexHandle && h < static_cast<int>(table.size()); ++h) {
    const IndexState& row = table[static_cast<std::size_t>(h)];
    if (row.open && row.usable && row.base == base && file_is_open(h)) return h;
  }
  return 0;
}

void close_index_reader(int handle, IndexTable& table) {
  close_file(handle);
  if (handle < 1 || handle > kMaxIndexHandle || handle >= static_cast<int>(table.size())) return;
  IndexState& row = table[static_cast<std::size_t>(handle)];
  row.open = false;
  row.order = IndexOrder{};
}

}  // namespace tx
