// The index against a plain record-by-record version of the same steps: the
// node file must hold the same bytes and every find and walk must give the
// same cursors, for any insertion order, with equal keys and overlong keys,
// across reopening, with a free list, and when the tree is read record by
// record.
#include <algorithm>
#include <functional>
#include <random>

#include "index_common.h"

namespace tx::test {
namespace {

// The steps, one record at a time, on the bytes of a node file.
class Reference {
 public:
  explicit Reference(int k) : k_(k), file_(zero_node(k)) {}

  void open() { put(next_, Rec{std::string(static_cast<std::size_t>(k_), '\0')}); }

  // `take_free`: false while a test lays out a free list, which this
  // program's own inserts would use up at once.
  void insert(const std::string& raw, int data, bool take_free = true) {
    std::string key = pad(raw);
    int rec = 1;
    bool right = false;
    for (;;) {
      Rec r = get(rec);
      if (r.data == 0) break;
      right = !(r.key > key);
      int link = right ? r.right : r.left;
      if (link == 0) break;
      rec = link;
    }
    bool from_free = take_free && free_ != 0;
    int target = from_free ? free_ : next_;
    int free_link = get(target).free_link;
    put(target, Rec{key.substr(0, static_cast<std::size_t>(k_)), 0, 0, next_ == 1 ? 0 : rec, data});
    if (!(next_ == 1 && target == 1)) {
      Rec p = get(rec);
      (right ? p.right : p.left) = target;
      put(rec, p);
    }
    if (from_free) {
      free_ = free_link;
      return;
    }
    if (take_free) free_ = 0;
    ++next_;
    put(next_, Rec{std::string(static_cast<std::size_t>(k_), '\0')});
  }

  // Record next record becomes a free one, as if its key had been removed by
  // another writer: stale bytes, data 0, pushed on the free list.
  void hole() {
    put(next_, Rec{std::string(static_cast<std::size_t>(k_), '~'), 7, 7, 7, 0, free_});
    free_ = next_;
    ++next_;
    put(next_, Rec{std::string(static_cast<std::size_t>(k_), '\0')});
  }

  Cursor find(const std::string& raw) const {
    std::string key = pad(raw);
    int rec = 1;
    for (;;) {
      Rec r = get(rec);
      if (r.data == 0) return {r.key, 0, rec};
      if (r.key == key) return {key, r.data, rec};
      int link = r.key > key ? r.left : r.right;
      if (link == 0) return {r.key, -r.data, rec};
      rec = link;
    }
  }

  std::vector<Cursor> in_order() const {
    std::vector<Cursor> out;
    if (get(1).data == 0) return out;
    std::function<void(int)> visit = [&](int rec) {
      if (rec == 0) return;
      Rec r = get(rec);
      visit(r.left);
      out.push_back({r.key, r.data, rec});
      visit(r.right);
    };
    visit(1);
    return out;
  }

  const std::string& bytes() const { return file_; }
  int next_record() const { return next_; }
  int free_head() const { return free_; }
  // Overwrites one 16-bit field, as a damaged file would have it.
  void poke(int rec, int offset, int value) {
    file_.replace(static_cast<std::size_t>((rec - 1) * (k_ + 10) + k_ + offset), 2, le16(value));
  }

 private:
  struct Rec {
    std::string key;
    int left = 0, right = 0, parent = 0, data = 0, free_link = 0;
  };
  std::string pad(const std::string& key) const {
    std::string s = key;
    if (static_cast<int>(s.size()) < k_) s.resize(static_cast<std::size_t>(k_), ' ');
    return s;
  }
  Rec get(int rec) const {
    std::size_t len = static_cast<std::size_t>(k_ + 10);
    std::string b = file_.size() >= rec * len ? file_.substr((rec - 1) * len, len) : std::string(len, '\0');
    auto i16 = [&](int at) {
      int v = static_cast<std::uint8_t>(b[static_cast<std::size_t>(k_ + at)]) |
              (static_cast<std::uint8_t>(b[static_cast<std::size_t>(k_ + at + 1)]) << 8);
      return v >= 0x8000 ? v - 0x10000 : v;
    };
    return Rec{b.substr(0, static_cast<std::size_t>(k_)), i16(0), i16(2), i16(4), i16(6), i16(8)};
  }
  void put(int rec, const Rec& r) {
    std::size_t len = static_cast<std::size_t>(k_ + 10);
    std::size_t at = (rec - 1) * len;
    if (file_.size() < at + len) file_.resize(at + len, '\0');
    std::string key = r.key;
    key.resize(static_cast<std::size_t>(k_), '\0');
    file_.replace(at, len, key + le16(r.left) + le16(r.right) + le16(r.parent) + le16(r.data) + le16(r.free_link));
  }

  int k_;
  std::string file_;
  int next_ = 1;
  int free_ = 0;
};

struct Scenario {
  const char* name;
  int k;
  int count;
  int alphabet;  // letters used in keys: few letters give many equal keys
  int order;     // 0 random, 1 ascending, 2 descending, 3 ascending with a random tail
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

std::vector<std::string> make_keys(const Scenario& s, std::mt19937& rng) {
  std::vector<std::string> keys;
  std::uniform_int_distribution<int> len(0, s.k + 2), letter(0, s.alphabet - 1);
  for (int i = 0; i < s.count; ++i) {
    std::string key;
    int n = len(rng);
    if (n == 0) n = 1;
    for (int j = 0; j < n; ++j) key += static_cast<char>('a' + letter(rng));
    if (i % 17 == 5) key += ' ';  // a trailing blank: equal to the padded form
    keys.push_back(key);
  }
  if (s.order == 1 || s.order == 3) std::sort(keys.begin(), keys.end());
  if (s.order == 2) std::sort(keys.rbegin(), keys.rend());
  if (s.order == 3) std::shuffle(keys.end() - s.count / 5, keys.end(), rng);
  return keys;
}

class IndexModel : public IndexFixture, public ::testing::WithParamInterface<Scenario> {
 protected:
  void compare(const Reference& ref, std::mt19937& rng, const std::vector<std::string>& keys) {
    ASSERT_EQ(idx(), ref.bytes());
    ASSERT_EQ(table[kHandle].next_record, ref.next_record());
    std::vector<std::string> probes(keys.begin(), keys.end());
    std::uniform_int_distribution<int> letter(0, GetParam().alphabet);
    for (int i = 0; i < 60; ++i) {
      std::string p;
      for (int j = 0; j <= i % (GetParam().k + 3); ++j) p += static_cast<char>('a' + letter(rng));
      probes.push_back(p);
    }
    probes.push_back("");
    for (const auto& p : probes) ASSERT_EQ(find(p), ref.find(p)) << "find " << p;
    auto expect = ref.in_order();
    ASSERT_EQ(walk(true), expect);
    std::reverse(expect.begin(), expect.end());
    ASSERT_EQ(walk(false), expect);
  }
};

TEST_P(IndexModel, SameBytesAndCursorsAsTheSteps) {
  const Scenario& s = GetParam();
  std::mt19937 rng(1234 + s.count);
  auto keys = make_keys(s, rng);
  Reference ref(s.k);
  create_open(s.k);
  ref.open();
  std::uniform_int_distribution<int> datum(1, 500);
  std::size_t half = keys.size() / 2;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    int d = datum(rng);
    ASSERT_EQ(insert(keys[i], d), 1);
    ref.insert(keys[i], d);
    if (i == half) {
      // Close and open again half way: the order is rebuilt from the file.
      compare(ref, rng, keys);
      close();
      open();
      ref.open();
      ASSERT_TRUE(keyf::order_of(table[kHandle]).valid);
    }
  }
  ASSERT_TRUE(keyf::order_of(table[kHandle]).valid);
  compare(ref, rng, keys);
}

TEST_P(IndexModel, ATreeReadRecordByRecordGivesTheSameResults) {
  const Scenario& s = GetParam();
  std::mt19937 rng(99 + s.count);
  auto keys = make_keys(s, rng);
  Reference ref(s.k);
  create_open(s.k);
  ref.open();
  std::size_t half = keys.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    insert(keys[i], static_cast<int>(i) + 1);
    ref.insert(keys[i], static_cast<int>(i) + 1);
  }
  close();
  // A wrong parent link on the root: finds and inserts do not read it, so
  // they still go by the key order; the walks no longer count the parent
  // links as checked. Then without the key order: everything goes record by
  // record.
  std::string bytes = idx();
  bytes.replace(static_cast<std::size_t>(s.k + keynode::kParent), 2, le16(30000));
  host.drive().write("IX.IDX", bytes);
  ref.poke(1, keynode::kParent, 30000);
  open();
  ref.open();
  ASSERT_TRUE(keyf::order_of(table[kHandle]).valid);
  ASSERT_FALSE(keyf::order_of(table[kHandle]).parents_agree);
  std::size_t three_quarters = half + half / 2;
  for (std::size_t i = half; i < three_quarters; ++i) {
    insert(keys[i], static_cast<int>(i) + 1);
    ref.insert(keys[i], static_cast<int>(i) + 1);
  }
  compare(ref, rng, keys);
  keyf::order_of(table[kHandle]) = IndexOrder{};
  for (std::size_t i = three_quarters; i < keys.size(); ++i) {
    insert(keys[i], static_cast<int>(i) + 1);
    ref.insert(keys[i], static_cast<int>(i) + 1);
  }
  ASSERT_FALSE(keyf::order_of(table[kHandle]).valid);
  compare(ref, rng, keys);
}

TEST_P(IndexModel, AFreeListLeftByAnotherWriterGivesTheSameResults) {
  const Scenario& s = GetParam();
  std::mt19937 rng(77 + s.count);
  auto keys = make_keys(s, rng);
  Reference ref(s.k);
  ref.open();
  // A third of the keys with a free record after every third one, so that
  // later keys, equal ones too, land in records below those of earlier keys.
  std::size_t third = keys.size() / 3;
  for (std::size_t i = 0; i < third; ++i) {
    ref.insert(keys[i], static_cast<int>(i) + 1, false);
    if (i % 3 == 2) ref.hole();
  }
  ASSERT_NE(ref.free_head(), 0);
  create(s.k);
  host.drive().write("IX.HDR", header_bytes("IX", s.k, static_cast<int>(third), ref.next_record(), ref.free_head()));
  host.drive().write("IX.IDX", ref.bytes());
  open();
  ref.open();
  std::size_t reopen = third + third / 6;  // while the free list still has records
  for (std::size_t i = third; i < keys.size(); ++i) {
    ASSERT_EQ(insert(keys[i], static_cast<int>(i) + 1), 1);
    ref.insert(keys[i], static_cast<int>(i) + 1);
    ASSERT_EQ(table[kHandle].free_head, ref.free_head());
    if (i == reopen) {
      ASSERT_NE(ref.free_head(), 0);
      compare(ref, rng, keys);
      close();
      open();
      ref.open();
    }
  }
  ASSERT_EQ(ref.free_head(), 0);
  ASSERT_TRUE(keyf::order_of(table[kHandle]).valid);
  compare(ref, rng, keys);
  close();
  EXPECT_EQ(hdr(), header_bytes("IX", s.k, static_cast<int>(keys.size()), ref.next_record(), 0));
}

const Scenario kScenarios[] = {
    {"Random", 4, 300, 5, 0},           {"RandomFewLetters", 6, 400, 2, 0},
    {"Ascending", 4, 250, 4, 1},        {"Descending", 5, 250, 4, 2},
    {"AscendingThenRandom", 8, 300, 3, 3}, {"OneLetter", 4, 120, 1, 0},
    {"Long", 64, 200, 26, 0},
};

INSTANTIATE_TEST_SUITE_P(Orders, IndexModel, ::testing::ValuesIn(kScenarios),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace tx::test
