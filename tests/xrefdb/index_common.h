// Shared by the keyed index tests: a drive with an index under handle 1 and
// the record layouts written out by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/support.h"
#include "xrefdb/keyfnode.h"  // the key order the open keeps, which the index tests look into
#include "xrefdb/xrefdb.h"

namespace tx::test {

inline std::string le16(int v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 0xFF);
  s[1] = static_cast<char>((v >> 8) & 0xFF);
  return s;
}

// One node record of key length k.
inline std::string node_bytes(int k, const std::string& key, int left, int right, int parent, int data,
                              int free_link = 0) {
  std::string key_field = key;
  key_field.resize(static_cast<std::size_t>(k), key.empty() ? '\0' : ' ');
  return key_field + le16(left) + le16(right) + le16(parent) + le16(data) + le16(free_link);
}
inline std::string zero_node(int k) { return std::string(static_cast<std::size_t>(k + 10), '\0'); }

// A header record with the given fields and the rest as KEYFCRET writes it.
inline std::string header_bytes(const std::string& base, int k, int count, int next, int free_head) {
  std::string ident = "TALMOREX Keyed Index File\x1a";
  ident.resize(32, ' ');
  std::string name = base + ".idx";
  name.resize(32, ' ');
  std::string h = ident + name + le16(k) + le16(count) + le16(next) + le16(free_head);
  h.resize(512, '\0');
  return h;
}

struct Cursor {
  std::string key;
  int data = 0;
  int position = 0;
  bool operator==(const Cursor&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  std::string shown;
  for (char ch : c.key) shown += (ch >= 32 && ch < 127) ? ch : '.';
  return os << "{\"" << shown << "\", " << c.data << ", " << c.position << "}";
}

class IndexFixture : public ::testing::Test {
 protected:
  static constexpr int kHandle = 1;
  ScriptedHost host;
  IndexTable table{};

  std::string hdr() { return host.drive().read("IX.HDR"); }
  // The node file with the records that the open index holds written out.
  std::string idx() {
    (void)write_index(kHandle, table);  // an index that is not open has nothing to write
    return host.drive().read("IX.IDX");
  }
  void create(int k) { KEYFCRET(kHandle, "IX", k); }
  void open() { KEYFOPEN(kHandle, "IX", table); }
  void close() { EXPECT_EQ(KEYFCLOS(kHandle, table), doserr::kOk); }
  void create_open(int k) {
    create(k);
    open();
  }
  int insert(const std::string& key, int data) { return KEYFINST(kHandle, table, key, data); }
  Cursor find(const std::string& key) {
    Cursor c{key};
    KEYFFIND(kHandle, table, c.key, c.data, c.position);
    return c;
  }
  Cursor first() {
    Cursor c;
    KEYFFIRS(kHandle, table, c.key, c.data, c.position);
    return c;
  }
  Cursor last() {
    Cursor c;
    KEYFLAST(kHandle, table, c.key, c.data, c.position);
    return c;
  }
  Cursor next(Cursor c) {
    KEYFNEXT(kHandle, table, c.key, c.data, c.position);
    return c;
  }
  Cursor prev(Cursor c) {
    KEYFPREV(kHandle, table, c.key, c.data, c.position);
    return c;
  }
  // The cursors of a whole walk, forwards from the first key or backwards
  // from the last, until the cursor stops moving (or `limit` steps).
  std::vector<Cursor> walk(bool forward, int limit = 100000) {
    std::vector<Cursor> out;
    Cursor c = forward ? first() : last();
    if (c.data == 0) return out;
    out.push_back(c);
    for (int i = 0; i < limit; ++i) {
      Cursor n = forward ? next(c) : prev(c);
      if (n == c) break;
      out.push_back(n);
      c = n;
    }
    return out;
  }
  std::string padded(const std::string& key, int k) {
    std::string s = key;
    s.resize(static_cast<std::size_t>(k), ' ');
    return s;
  }
};

}  // namespace tx::test
