// Damaged or hostile index files: nothing is read outside a file, no walk
// runs forever, and an unusable header makes an empty index.
#include <cstdio>
#include <random>

#include "index_common.h"

namespace tx::test {
namespace {

using IndexDamage = IndexFixture;

TEST_F(IndexDamage, UnusableHeaderReadsAsAnIndexWithoutRecords) {
  struct Case {
    const char* name;
    std::string header;
  } cases[] = {
      {"short", header_bytes("IX", 8, 1, 2, 0).substr(0, 511)},
      {"empty", ""},
      {"key length 3", header_bytes("IX", 3, 1, 2, 0)},
      {"key length 256", header_bytes("IX", 256, 1, 2, 0)},
      {"key length -8", header_bytes("IX", -8, 1, 2, 0)},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    IndexTable t{};
    h.drive().write("IX.HDR", c.header);
    h.drive().write("IX.IDX", node_bytes(8, "abc", 0, 0, 0, 7) + zero_node(8));
    KEYFOPEN(1, "IX", t);
    EXPECT_EQ(t[1].key_count, 0) << c.name;
    EXPECT_EQ(t[1].key_length, 0) << c.name;
    EXPECT_TRUE(file_is_open(1)) << c.name;  // the handle's number stays taken
    Cursor cur;
    KEYFFIRS(1, t, cur.key, cur.data, cur.position);
    EXPECT_EQ(cur, (Cursor{"", 0, 0})) << c.name;
    KEYFLAST(1, t, cur.key, cur.data, cur.position);
    EXPECT_EQ(cur, (Cursor{"", 0, 0})) << c.name;
    cur = Cursor{"abc"};
    KEYFFIND(1, t, cur.key, cur.data, cur.position);
    EXPECT_EQ(cur, (Cursor{"abc", 0, 0})) << c.name;
    cur = Cursor{"abc", 7, 1};
    KEYFNEXT(1, t, cur.key, cur.data, cur.position);
    EXPECT_EQ(cur, (Cursor{"abc", 7, 1})) << c.name;
    EXPECT_EQ(KEYFINST(1, t, "x", 1), -3) << c.name;
    EXPECT_EQ(KEYFCLOS(1, t), doserr::kOk);
    EXPECT_FALSE(file_is_open(1));
    // Neither file was written.
    EXPECT_EQ(h.drive().read("IX.HDR"), c.header) << c.name;
    EXPECT_EQ(h.drive().read("IX.IDX"), node_bytes(8, "abc", 0, 0, 0, 7) + zero_node(8)) << c.name;
  }
}

TEST_F(IndexDamage, MissingFilesAreNotCreatedForAnUnusableIndex) {
  open();
  EXPECT_FALSE(host.drive().exists("IX.HDR"));
  EXPECT_FALSE(host.drive().exists("IX.IDX"));
  EXPECT_EQ(first(), (Cursor{"", 0, 0}));
  close();
  EXPECT_FALSE(host.drive().exists("IX.HDR"));
}

TEST_F(IndexDamage, MissingNodeFileIsCreatedAsEmpty) {
  create(4);
  fs::remove(host.drive().path() / "IX.IDX");
  open();
  EXPECT_EQ(first(), (Cursor{std::string(4, '\0'), 0, 1}));
  EXPECT_EQ(insert("A", 1), 1);
  EXPECT_EQ(idx(), node_bytes(4, "A", 0, 0, 0, 1) + zero_node(4));
}

// Writes a header and node file, opens them.
class DamagedTree : public IndexFixture {
 protected:
  void load(int count, int next, const std::string& nodes, int free_head = 0) {
    create(4);
    host.drive().write("IX.HDR", header_bytes("IX", 4, count, next, free_head));
    host.drive().write("IX.IDX", nodes);
    open();
  }
};

TEST_F(DamagedTree, ChildLinksInACircle) {
  // 1 -> right 2 -> right 3 -> right 1.
  load(3, 4,
       node_bytes(4, "B", 0, 2, 0, 1) + node_bytes(4, "C", 0, 3, 1, 2) + node_bytes(4, "D", 0, 1, 2, 3) +
           zero_node(4));
  EXPECT_FALSE(keyf::order_of(table[kHandle]).valid);
  Cursor f = find("Z");
  EXPECT_LE(f.data, 0);
  EXPECT_GE(f.position, 1);
  EXPECT_LE(f.position, 3);
  Cursor l = last();
  EXPECT_GE(l.position, 1);
  std::string before = idx();
  EXPECT_EQ(insert("Z", 9), -3);  // nothing is written into a circle
  EXPECT_EQ(idx(), before);
  EXPECT_LE(walk(true).size(), 4u);
  EXPECT_LE(walk(false).size(), 4u);
  EXPECT_EQ(find("C"), (Cursor{"C   ", 2, 2}));
}

TEST_F(DamagedTree, EqualKeysInACircleStillEndTheWalk) {
  // Parent and child links agree on a circle of equal keys.
  load(2, 3, node_bytes(4, "X", 0, 2, 2, 1) + node_bytes(4, "X", 0, 1, 1, 2) + zero_node(4));
  auto w = walk(true, 1000);
  EXPECT_LE(w.size(), 3u);
  auto b = walk(false, 1000);
  EXPECT_LE(b.size(), 3u);
}

TEST_F(DamagedTree, FreeHeadBeyondTheNextRecordIsLaterWrittenOver) {
  // A sound tree of five keys, but the free list starts at record 9, past the
  // next record 6: the first insert takes record 9; the inserts after it go
  // to 6, 7 and 8, the zero record after 8 lands on the node in record 9, and
  // the last insert writes a new node over it again.
  create(8);
  host.drive().write("IX.HDR", header_bytes("IX", 8, 5, 6, 9));
  host.drive().write("IX.IDX", node_bytes(8, "m", 2, 4, 0, 1) + node_bytes(8, "c", 0, 3, 1, 2) +
                                   node_bytes(8, "f", 0, 0, 2, 3) + node_bytes(8, "t", 5, 0, 1, 4) +
                                   node_bytes(8, "p", 0, 0, 4, 5) + zero_node(8));
  open();
  for (const char* k : {"a", "m", "zzzz", "routine_00001", "\xff\xff"}) EXPECT_EQ(insert(k, 7), 1) << k;
  // Whatever the records now say, walks end and finds stay inside the file.
  EXPECT_LE(walk(true, 1000).size(), 12u);
  EXPECT_LE(walk(false, 1000).size(), 12u);
  for (const char* k : {"a", "m", "p", "zzzz"}) EXPECT_GE(find(k).position, 1) << k;
}

TEST_F(DamagedTree, ParentLinksInACircle) {
  load(3, 4,
       node_bytes(4, "M", 2, 0, 3, 1) + node_bytes(4, "C", 0, 0, 1, 2) + node_bytes(4, "A", 0, 0, 1, 3) +
           zero_node(4));
  // Next from C climbs to M (greater): fine. Next from M climbs to 3, 1, 3...
  EXPECT_EQ(next(Cursor{"C   ", 2, 2}), (Cursor{"M   ", 1, 1}));
  EXPECT_EQ(next(Cursor{"M   ", 1, 1}), (Cursor{"M   ", 1, 1}));
  EXPECT_LE(walk(true, 1000).size(), 4u);
  EXPECT_LE(walk(false, 1000).size(), 4u);
}

TEST_F(DamagedTree, LinksOutsideTheFileEndThePath) {
  load(2, 3,
       node_bytes(4, "M", 500, -7, 0, 1) + node_bytes(4, "C", 0, 30000, 1, 2) + zero_node(4));
  EXPECT_EQ(first(), (Cursor{"M   ", 1, 1}));
  EXPECT_EQ(last(), (Cursor{"M   ", 1, 1}));
  EXPECT_EQ(find("A"), (Cursor{"M   ", -1, 1}));
  EXPECT_EQ(find("Z"), (Cursor{"M   ", -1, 1}));
  EXPECT_EQ(next(Cursor{"C   ", 2, 2}), (Cursor{"M   ", 1, 1}));
  EXPECT_EQ(next(Cursor{"M   ", 1, 1}), (Cursor{"M   ", 1, 1}));
  EXPECT_EQ(next(Cursor{"M   ", 1, 999}), (Cursor{"M   ", 1, 999}));
  EXPECT_EQ(next(Cursor{"M   ", -1, 999}), (Cursor{"", 0, 0}));
  EXPECT_EQ(prev(Cursor{"M   ", 1, -4}), (Cursor{"", 0, 0}));
  // An insert puts the new node where the bad link was.
  EXPECT_EQ(insert("A", 5), 1);
  EXPECT_EQ(idx().substr(0, 14), node_bytes(4, "M", 3, -7, 0, 1));
  EXPECT_EQ(first(), (Cursor{"A   ", 5, 3}));
}

TEST_F(DamagedTree, NegativeDataNeverLooksFound) {
  load(2, 3, node_bytes(4, "M", 2, 0, 0, -5) + node_bytes(4, "C", 0, 0, 1, -32768) + zero_node(4));
  EXPECT_LE(find("Z").data, 0);
  EXPECT_LE(find("A").data, 0);
  EXPECT_EQ(find("A"), (Cursor{"C   ", -32768, 2}));
}

TEST_F(DamagedTree, CountersThatDoNotFitSixteenBits) {
  struct Case {
    int count, next, free_head;
  } cases[] = {{0, 32767, 0}, {0, 0, 0}, {0, -3, 0}, {0, 5, -2}};
  for (const auto& c : cases) {
    ScriptedHost h;
    IndexTable t{};
    KEYFCRET(1, "IX", 4);
    h.drive().write("IX.HDR", header_bytes("IX", 4, c.count, c.next, c.free_head));
    KEYFOPEN(1, "IX", t);
    std::string before = h.drive().read("IX.IDX");
    EXPECT_EQ(KEYFINST(1, t, "A", 1), -3) << c.next << " " << c.free_head;
    EXPECT_EQ(h.drive().read("IX.IDX"), before);
    EXPECT_EQ(KEYFCLOS(1, t), doserr::kOk);
  }
}

TEST_F(DamagedTree, RootWithoutDataButNodesAfterIt) {
  // The header says three nodes, record 1 says empty.
  load(2, 3, zero_node(4) + node_bytes(4, "C", 0, 0, 1, 2) + zero_node(4));
  EXPECT_EQ(find("C"), (Cursor{std::string(4, '\0'), 0, 1}));
  EXPECT_EQ(insert("D", 4), 1);
  EXPECT_EQ(idx().substr(28, 14), node_bytes(4, "D", 0, 0, 1, 4));
  EXPECT_EQ(find("D").data, 0);  // record 1 still marks the index as empty
}

TEST_F(DamagedTree, InsertBesideALinkToTheRecordsItWrites) {
  // A right link to the zero record at next record: the descent ends there,
  // so the new node becomes its own parent's child, linked to itself.
  load(1, 2, node_bytes(4, "M", 0, 2, 0, 1) + zero_node(4));
  EXPECT_EQ(insert("Z", 5), 1);
  EXPECT_EQ(idx(), node_bytes(4, "M", 0, 2, 0, 1) + node_bytes(4, "Z", 0, 2, 2, 5) + zero_node(4));
  // A right link to the record after next record: its new link is then
  // overwritten by the zero record.
  load(1, 2, node_bytes(4, "M", 0, 3, 0, 1) + zero_node(4) + node_bytes(4, "Q", 0, 0, 1, 9));
  EXPECT_EQ(insert("Z", 5), 1);
  EXPECT_EQ(idx(), node_bytes(4, "M", 0, 3, 0, 1) + node_bytes(4, "Z", 0, 0, 3, 5) + zero_node(4));
}

TEST_F(DamagedTree, EqualKeyOnTheLeftIsNotAProperTree) {
  // Another writer put an equal key to the left: the walk meets the root first.
  load(2, 3, node_bytes(4, "B", 2, 0, 0, 1) + node_bytes(4, "B", 0, 0, 1, 2) + zero_node(4));
  EXPECT_FALSE(keyf::order_of(table[kHandle]).valid);
  EXPECT_EQ(find("B"), (Cursor{"B   ", 1, 1}));
}

TEST_F(DamagedTree, PartialLastRecordAndGarbage) {
  std::string nodes = node_bytes(4, "M", 2, 3, 0, 1) + node_bytes(4, "C", 0, 0, 1, 2) + "xyz";
  load(2, 3, nodes);
  // Record 3 was cut short; open wrote the zero record over it.
  EXPECT_EQ(idx(), nodes.substr(0, 28) + zero_node(4));
  EXPECT_EQ(walk(true).size(), 2u);
}

// A long ascending chain (each key the right child of the one before) with one
// link made wrong: every key looked up once, as choice 1 over all routines
// does, and walks both ways read each record a few times at most, however
// deep the chain.
class DamagedChain : public IndexFixture {
 protected:
  static constexpr int kKeys = 2000;
  std::vector<std::string> keys;

  void SetUp() override {
    create_open(8);
    for (int i = 1; i <= kKeys; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "r%05d", i);
      keys.push_back(padded(name, 8));
      ASSERT_EQ(insert(name, i), 1);
    }
    close();
  }
  // Sets one 16-bit field of a record, then opens the index.
  void damage(int record, int field, int value) {
    std::string bytes = idx();
    bytes.replace(static_cast<std::size_t>((record - 1) * 18 + 8 + field), 2, le16(value));
    host.drive().write("IX.IDX", bytes);
    open();
  }
  long reads() { return records_read(kHandle); }
  // What a find gives with nothing worked out at the open: record by record.
  Cursor walked_find(const std::string& key) {
    IndexOrder kept = keyf::order_of(table[kHandle]);
    keyf::order_of(table[kHandle]) = IndexOrder{};
    Cursor c = find(key);
    keyf::order_of(table[kHandle]) = std::move(kept);
    return c;
  }
};

TEST_F(DamagedChain, WrongParentLinkKeepsFindsAndWalksLinear) {
  damage(kKeys / 2, keynode::kParent, 1);
  long before = reads();
  for (int i = 0; i < kKeys; ++i) ASSERT_EQ(find(keys[static_cast<std::size_t>(i)]), (Cursor{keys[static_cast<std::size_t>(i)], i + 1, i + 1}));
  EXPECT_LE(reads() - before, 2L * kKeys);
  before = reads();
  EXPECT_EQ(walk(true).size(), static_cast<std::size_t>(kKeys));
  // Backwards the climb from the middle record meets the root, the smallest
  // key, at once: the walk ends there, as the links say.
  auto back = walk(false);
  ASSERT_EQ(back.size(), static_cast<std::size_t>(kKeys / 2 + 2));
  EXPECT_EQ(back.back(), (Cursor{keys[0], 1, 1}));
  EXPECT_LE(reads() - before, 8L * kKeys);
}

TEST_F(DamagedChain, WrongChildLinkKeepsFindsLinearAndAsTheLinksSay) {
  // Record 1500 leads back to record 500: the records after it are out of
  // reach, and the chain from 500 to 1500 is a circle.
  damage(1500, keynode::kRight, 500);
  ASSERT_FALSE(keyf::order_of(table[kHandle]).valid);
  long before = reads();
  std::vector<Cursor> found;
  for (const auto& key : keys) found.push_back(find(key));
  EXPECT_LE(reads() - before, 2L * kKeys);
  for (int i = 0; i < kKeys; ++i) {
    const auto& key = keys[static_cast<std::size_t>(i)];
    if (i < 1500) {
      EXPECT_EQ(found[static_cast<std::size_t>(i)], (Cursor{key, i + 1, i + 1}));
    } else {
      EXPECT_EQ(found[static_cast<std::size_t>(i)], (Cursor{keys[1499], -1500, 1500}));
    }
    ASSERT_EQ(found[static_cast<std::size_t>(i)], walked_find(key)) << key;
  }
  for (const char* key : {"", "a", "r01499x", "r1", "zzzz"}) EXPECT_EQ(find(key), walked_find(key)) << key;
}

// Random damaged node files: what finds give is what a find record by record
// gives, whether or not the open could work out the finds at once.
TEST(IndexDamageRandom, FindsAsTheWalkRecordByRecord) {
  std::mt19937 rng(11);
  int mapped = 0;
  const int rounds = 400;
  for (int round = 0; round < rounds; ++round) {
    ScriptedHost h;
    IndexTable t{};
    std::uniform_int_distribution<int> nrec(1, 14), link(-1, 15), letter('A', 'F');
    int n = nrec(rng);
    std::string nodes;
    for (int r = 0; r < n; ++r) {
      std::string key(1 + round % 3, static_cast<char>(letter(rng)));
      key[0] = static_cast<char>(letter(rng));
      nodes += node_bytes(4, key, link(rng) % (n + 2), link(rng) % (n + 2), link(rng), r % 7 == 6 ? 0 : r + 1);
    }
    KEYFCRET(1, "IX", 4);
    h.drive().write("IX.HDR", header_bytes("IX", 4, n, n + 1, 0));
    h.drive().write("IX.IDX", nodes);
    KEYFOPEN(1, "IX", t);
    if (keyf::order_of(t[1]).valid) continue;
    mapped += keyf::order_of(t[1]).finds.valid ? 1 : 0;
    std::vector<std::string> probes = {"", "\xff", "AAAAA"};
    for (char a = '@'; a <= 'G'; ++a) {
      for (const char* rest : {"", "A", "C", "F", "   ", "    x"}) probes.push_back(std::string(1, a) + rest);
    }
    for (const auto& p : probes) {
      Cursor mine{p};
      KEYFFIND(1, t, mine.key, mine.data, mine.position);
      IndexOrder kept = keyf::order_of(t[1]);
      keyf::order_of(t[1]) = IndexOrder{};
      Cursor walked{p};
      KEYFFIND(1, t, walked.key, walked.data, walked.position);
      keyf::order_of(t[1]) = std::move(kept);
      ASSERT_EQ(mine, walked) << "round " << round << " key " << p;
    }
    close_file(1);
  }
  EXPECT_GT(mapped, rounds / 4);  // most damaged trees get their finds worked out
}

// Random node files: every operation ends, walks are bounded by the records.
TEST(IndexDamageRandom, EveryWalkEnds) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    ScriptedHost h;
    IndexTable t{};
    std::uniform_int_distribution<int> nrec(1, 12), link(-2, 14), byte(0, 255), letter('A', 'E');
    int n = nrec(rng);
    std::string nodes;
    for (int r = 0; r < n; ++r) {
      nodes += node_bytes(4, std::string(1, static_cast<char>(letter(rng))), link(rng), link(rng), link(rng),
                          link(rng) + 2, round % 3 == 0 ? link(rng) : 0);
    }
    KEYFCRET(1, "IX", 4);
    h.drive().write("IX.HDR", header_bytes("IX", 4, n, link(rng), round % 5 == 0 ? link(rng) : 0));
    h.drive().write("IX.IDX", nodes);
    KEYFOPEN(1, "IX", t);
    long records = record_count(1);
    Cursor c;
    KEYFFIRS(1, t, c.key, c.data, c.position);
    for (long i = 0;; ++i) {
      ASSERT_LE(i, records + 1) << "round " << round;
      Cursor n2 = c;
      KEYFNEXT(1, t, n2.key, n2.data, n2.position);
      if (n2 == c || n2.position == 0) break;
      c = n2;
    }
    KEYFLAST(1, t, c.key, c.data, c.position);
    for (long i = 0;; ++i) {
      ASSERT_LE(i, records + 1) << "round " << round;
      Cursor n2 = c;
      KEYFPREV(1, t, n2.key, n2.data, n2.position);
      if (n2 == c || n2.position == 0) break;
      c = n2;
    }
    for (const char* k : {"A", "C", "E", "Z", ""}) {
      Cursor f{k};
      KEYFFIND(1, t, f.key, f.data, f.position);
      (void)KEYFINST(1, t, k, 3);  // whatever it answers, nothing may crash or hang
    }
    EXPECT_EQ(KEYFCLOS(1, t), doserr::kOk);
  }
}

}  // namespace
}  // namespace tx::test
