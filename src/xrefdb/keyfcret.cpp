// Creates the empty file pair of a keyed index: the header record and a node
// file of one all-zero record.
#include <algorithm>

#include "xrefdb/keyfnode.h"

namespace tx {
namespace {

// Creates the file empty (replacing any existing one) and writes record 1.
void write_fresh(int number, const std::string& name, const std::vector<std::uint8_t>& record) {
  if (open_output(number, name) != doserr::kOk) return;
  close_file(number);
  if (open_random(number, name, static_cast<int>(record.size()), 1) != doserr::kOk) return;
  // A failed write stays with the file: a build, which writes the index
  // beside the old one, learns it from its replacement.
  (void)put_record(number, 1, record);
  close_file(number);
}

}  // namespace

void KEYFCRET(int handle, const std::string& base, int key_length) {
  if (key_length < kMinKeyLength || key_length > kMaxKeyLength || base.empty()) return;

  std::vector<std::uint8_t> header(keyhdr::kRecordLength, 0);
  std::string ident = keyhdr::kIdentText;
  ident += '\x1a';
  ident.resize(keyhdr::kIdentLength, ' ');
  std::copy(ident.begin(), ident.end(), header.begin() + keyhdr::kIdentOffset);
  std::string node_name = base + kNodeExt;
  node_name.resize(keyhdr::kNodeNameLength, ' ');
  std::copy(node_name.begin(), node_name.end(), header.begin() + keyhdr::kNodeNameOffset);
  put_le16(&header[keyhdr::kKeyLengthOffset], key_length);
  put_le16(&header[keyhdr::kKeyCountOffset], 0);
  put_le16(&header[keyhdr::kNextRecordOffset], 1);
  put_le16(&header[keyhdr::kFreeHeadOffset], 0);
  write_fresh(handle, base + kHeaderExt, header);

  write_fresh(handle, base + kNodeExt,
              std::vector<std::uint8_t>(static_cast<std::size_t>(key_length + keynode::kFixedLength), 0));
}

}  // namespace tx
