// Arbitrary bytes as the header and node files of a keyed index: open it,
// find, first, last, walk both ways, insert a few keys, and close it. Every
// walk must end within the records of the node file.
//
// Input: byte 0 options (bit 0: close with KEYFCLOS, bit 1: insert keys),
// bytes 1-2 the header length (little-endian, cut to what is there), then the
// header bytes, then the node file bytes.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/scriptcon.h"
#include "xrefdb/keyfnode.h"  // the key padding of the index

namespace {

namespace fs = std::filesystem;

struct Drive {
  std::string root;
  std::unique_ptr<tx::HostScope> scope;
  Drive() {
    std::string tmpl = (fs::temp_directory_path() / "talmorex-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    root = tmpl;
    tx::HostConfig config;
    config.drives = "C=" + root;
    config.start_dir = root;
    scope = std::make_unique<tx::HostScope>(config, std::make_unique<tx::ScriptConsole>());
  }
  ~Drive() {
    scope.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void write(const char* name, const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(fs::path(root) / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
};

struct Cursor {
  std::string key;
  int data = 0, position = 0;
  bool same(const Cursor& o) const { return key == o.key && data == o.data && position == o.position; }
};

void walk(int h, tx::IndexTable& table, bool forward) {
  Cursor c;
  if (forward) {
    tx::KEYFFIRS(h, table, c.key, c.data, c.position);
  } else {
    tx::KEYFLAST(h, table, c.key, c.data, c.position);
  }
  long bound = tx::record_count(h) + 2;
  for (long steps = 0;; ++steps) {
    if (steps > bound) abort();  // a walk that does not end
    Cursor n = c;
    if (forward) {
      tx::KEYFNEXT(h, table, n.key, n.data, n.position);
    } else {
      tx::KEYFPREV(h, table, n.key, n.data, n.position);
    }
    if (n.same(c) || n.position == 0) return;
    c = n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Drive drive;
  if (size < 3) return 0;
  int options = data[0];
  std::size_t header = static_cast<std::size_t>(data[1] | (data[2] << 8));
  data += 3;
  size -= 3;
  if (header > size) header = size;
  tx::close_all_files();
  drive.write("IX.hdr", data, header);
  drive.write("IX.idx", data + header, size - header);

  tx::IndexTable table{};
  int h = 1;
  tx::KEYFOPEN(h, "IX", table);
  static const char* const kKeys[] = {"", "a", "m", "zzzz", "routine_00001", "\xff\xff"};
  for (const char* k : kKeys) {
    Cursor c{k};
    tx::KEYFFIND(h, table, c.key, c.data, c.position);
    // Whatever the file says, a miss never reads as found.
    if (c.data > 0 && c.key != tx::keyf::pad_key(k, table[1].key_length)) abort();
    tx::KEYFNEXT(h, table, c.key, c.data, c.position);
    tx::KEYFPREV(h, table, c.key, c.data, c.position);
  }
  walk(h, table, true);
  walk(h, table, false);
  if (options & 2) {
    // Refused or not, an insert into a hostile index must not crash or hang.
    for (const char* k : kKeys) (void)tx::KEYFINST(h, table, k, 7);
    walk(h, table, true);
    walk(h, table, false);
  }
  if (options & 1) {
    // A hostile header may leave nothing worth writing; only a crash or a
    // hang would be a fault here.
    (void)tx::KEYFCLOS(h, table);
  } else {
    tx::close_file(h);
  }
  return 0;
}
