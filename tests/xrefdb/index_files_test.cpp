// The keyed index files byte by byte: create, open, insert, close, and the
// cursor results of find, first, last, next and previous.
#include <algorithm>
#include <filesystem>

#include "index_common.h"
#include "platform/host.h"  // the open files

namespace tx::test {
namespace {

using IndexFiles = IndexFixture;

TEST_F(IndexFiles, CreateWritesHeaderAndOneZeroRecord) {
  create(8);
  EXPECT_EQ(hdr(), header_bytes("IX", 8, 0, 1, 0));
  EXPECT_EQ(idx(), zero_node(8));
  // The names are spelled as given.
  EXPECT_TRUE(fs::exists(host.drive().path() / "IX.HDR"));
  EXPECT_TRUE(fs::exists(host.drive().path() / "IX.IDX"));
  EXPECT_FALSE(file_is_open(kHandle));
}

TEST_F(IndexFiles, CreateReplacesLongerFiles) {
  host.drive().write("IX.HDR", std::string(2000, 'x'));
  host.drive().write("IX.IDX", std::string(2000, 'y'));
  create(4);
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 0, 1, 0));
  EXPECT_EQ(idx(), zero_node(4));
}

// The index files of the database as links, inside the drive or out of it:
// creating, opening and closing the index never write through them.
TEST(IndexFilesAsLinks, AreNeverWrittenThrough) {
  ScriptedHost h;
  TempDir outside;
  outside.write("THEIRS", "theirs");
  h.drive().write("OTHER/MINE", "mine");
  namespace fs = std::filesystem;
  fs::create_symlink(outside.path() / "THEIRS", h.drive().path() / "TALMOREX.hdr");
  fs::create_symlink(h.drive().path() / "OTHER/MINE", h.drive().path() / "TALMOREX.idx");
  IndexTable table{};
  KEYFCRET(1, kIndexBase, kIndexKeyLength);
  KEYFOPEN(1, kIndexBase, table);
  (void)KEYFINST(1, table, "alpha", 1);  // refused or not, nothing may go through the links
  EXPECT_EQ(KEYFCLOS(1, table), doserr::kOk);
  EXPECT_EQ(outside.read("THEIRS"), "theirs");
  EXPECT_EQ(h.drive().read("OTHER/MINE"), "mine");
  EXPECT_TRUE(fs::is_symlink(h.drive().path() / "TALMOREX.hdr"));
  EXPECT_TRUE(fs::is_symlink(h.drive().path() / "TALMOREX.idx"));
}

TEST_F(IndexFiles, CreateTakesKeyLengthsFourTo255AndANonEmptyBase) {
  struct Case {
    std::string base;
    int k;
    bool made;
  } cases[] = {{"IX", 3, false}, {"IX", 4, true}, {"IX", 255, true}, {"IX", 256, false}, {"", 64, false},
               {"IX", 0, false}, {"IX", -64, false}};
  for (const auto& c : cases) {
    ScriptedHost h;
    KEYFCRET(1, c.base, c.k);
    EXPECT_EQ(h.drive().exists("IX.HDR"), c.made) << c.k;
    EXPECT_EQ(h.drive().exists("IX.IDX"), c.made) << c.k;
    if (c.made) {
      EXPECT_EQ(h.drive().read("IX.IDX").size(), static_cast<std::size_t>(c.k + 10));
    }
  }
}

TEST_F(IndexFiles, LongBaseNameIsCutInTheHeader) {
  KEYFCRET(1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 4);
  // The platform keeps DOS names, so look at the header through the program.
  std::vector<std::uint8_t> rec;
  ASSERT_EQ(open_random(2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.hdr", 512, 1), 0);
  get_record(2, 1, rec);
  close_file(2);
  EXPECT_EQ(std::string(rec.begin() + 32, rec.begin() + 64), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

TEST_F(IndexFiles, NewIndexReadsAsEmpty) {
  create_open(8);
  EXPECT_TRUE(file_is_open(kHandle));
  const IndexState& row = table[kHandle];
  EXPECT_EQ(row.base, "IX");
  EXPECT_EQ(row.key_length, 8);
  EXPECT_EQ(row.key_count, 0);
  EXPECT_EQ(row.next_record, 1);
  EXPECT_EQ(row.free_head, 0);
  std::string zeros(8, '\0');
  EXPECT_EQ(first(), (Cursor{zeros, 0, 1}));
  EXPECT_EQ(last(), (Cursor{zeros, 0, 1}));
  EXPECT_EQ(find("anything"), (Cursor{zeros, 0, 1}));
  EXPECT_EQ(find(""), (Cursor{zeros, 0, 1}));
  // The zero record at next record is record 1 again.
  EXPECT_EQ(idx(), zero_node(8));
}

TEST_F(IndexFiles, FirstInsertTakesRecordOneAsRoot) {
  create_open(8);
  EXPECT_EQ(insert("abc", 7), keyins::kInserted);
  EXPECT_EQ(idx(), node_bytes(8, "abc", 0, 0, 0, 7) + zero_node(8));
  // The header keeps the old counters until the close.
  EXPECT_EQ(hdr(), header_bytes("IX", 8, 0, 1, 0));
  close();
  EXPECT_EQ(hdr(), header_bytes("IX", 8, 1, 2, 0));
  EXPECT_FALSE(file_is_open(kHandle));
}

TEST_F(IndexFiles, EqualKeyGoesRightAndComesOutAfter) {
  create_open(4);
  ASSERT_EQ(insert("B", 1), 1);
  ASSERT_EQ(insert("A", 2), 1);
  ASSERT_EQ(insert("B", 3), 1);
  EXPECT_EQ(idx(), node_bytes(4, "B", 2, 3, 0, 1) + node_bytes(4, "A", 0, 0, 1, 2) +
                       node_bytes(4, "B", 0, 0, 1, 3) + zero_node(4));
  EXPECT_EQ(find("B"), (Cursor{"B   ", 1, 1}));
  EXPECT_EQ(walk(true), (std::vector<Cursor>{{"A   ", 2, 2}, {"B   ", 1, 1}, {"B   ", 3, 3}}));
  EXPECT_EQ(next(Cursor{"B   ", 3, 3}), (Cursor{"B   ", 3, 3}));
  EXPECT_EQ(walk(false), (std::vector<Cursor>{{"B   ", 3, 3}, {"B   ", 1, 1}, {"A   ", 2, 2}}));
  close();
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 3, 4, 0));
}

// Inserts change records in memory; the node file gets them at write_index
// and at the close, the same bytes as a write of every record at once.
TEST_F(IndexFiles, InsertsAreHeldUntilWrittenOrClosed) {
  create_open(4);
  const std::string created = host.drive().read("IX.IDX");
  ASSERT_EQ(insert("B", 1), 1);
  ASSERT_EQ(insert("A", 2), 1);
  EXPECT_EQ(host.drive().read("IX.IDX"), created);
  EXPECT_EQ(find("A"), (Cursor{"A   ", 2, 2}));
  EXPECT_EQ(walk(true), (std::vector<Cursor>{{"A   ", 2, 2}, {"B   ", 1, 1}}));
  EXPECT_EQ(write_index(kHandle, table), doserr::kOk);
  const std::string two = node_bytes(4, "B", 2, 0, 0, 1) + node_bytes(4, "A", 0, 0, 1, 2) + zero_node(4);
  EXPECT_EQ(host.drive().read("IX.IDX"), two);
  ASSERT_EQ(insert("C", 3), 1);
  EXPECT_EQ(host.drive().read("IX.IDX"), two);
  close();
  EXPECT_EQ(host.drive().read("IX.IDX"), node_bytes(4, "B", 2, 3, 0, 1) + node_bytes(4, "A", 0, 0, 1, 2) +
                                             node_bytes(4, "C", 0, 0, 1, 3) + zero_node(4));
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 3, 4, 0));
  EXPECT_EQ(write_index(kHandle, table), doserr::kInvalidHandle);
}

TEST_F(IndexFiles, ReopenWritesTheZeroRecordAtNextRecord) {
  create_open(4);
  insert("M", 1);
  insert("C", 2);
  close();
  // Something left beyond the last node (a build that stopped half way).
  std::string bytes = idx();
  bytes.replace(2 * 14, 14, std::string(14, 'Z'));
  bytes += std::string(14, 'Q');
  host.drive().write("IX.IDX", bytes);
  open();
  EXPECT_EQ(table[kHandle].next_record, 3);
  EXPECT_EQ(idx(), node_bytes(4, "M", 2, 0, 0, 1) + node_bytes(4, "C", 0, 0, 1, 2) + zero_node(4) +
                       std::string(14, 'Q'));
}

TEST_F(IndexFiles, CloseRewritesOnlyTheThreeCounters) {
  create(4);
  std::string h = header_bytes("IX", 4, 0, 1, 0);
  h.replace(0, 10, "my own id!");
  h.replace(40, 5, "other");
  h.replace(100, 6, "kept!!");
  host.drive().write("IX.HDR", h);
  open();
  insert("K", 9);
  close();
  std::string expect = h;
  expect.replace(66, 6, le16(1) + le16(2) + le16(0));
  EXPECT_EQ(hdr(), expect);
}

TEST_F(IndexFiles, FindPadsTheKeyAndReportsTheNearestRecordWhenAbsent) {
  create_open(4);
  insert("M", 1);  // 1
  insert("C", 2);  // 2, left of M
  insert("T", 3);  // 3, right of M
  insert("E", 4);  // 4, right of C
  EXPECT_EQ(find("E"), (Cursor{"E   ", 4, 4}));
  EXPECT_EQ(find("T  "), (Cursor{"T   ", 3, 3}));
  // Not found: minus the data of the last record visited, its key and number.
  EXPECT_EQ(find("D"), (Cursor{"E   ", -4, 4}));   // M, C, E: smaller than E, no left link
  EXPECT_EQ(find("F"), (Cursor{"E   ", -4, 4}));   // greater than E, no right link
  EXPECT_EQ(find("N"), (Cursor{"T   ", -3, 3}));   // nearest from above
  EXPECT_EQ(find("Z"), (Cursor{"T   ", -3, 3}));
  EXPECT_EQ(find("A"), (Cursor{"C   ", -2, 2}));
  EXPECT_EQ(find(""), (Cursor{"C   ", -2, 2}));    // blanks sort below letters
  EXPECT_EQ(find("a"), (Cursor{"T   ", -3, 3}));   // no case folding: "a" after "Z"
  // A key longer than K is compared in full and so never equals a stored key.
  EXPECT_EQ(find("Mxxxx"), (Cursor{"T   ", -3, 3}));
}

TEST_F(IndexFiles, UnsignedByteOrder) {
  create_open(4);
  insert("\x80", 1);
  insert("z", 2);
  insert("\x01", 3);
  auto w = walk(true);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].data, 3);
  EXPECT_EQ(w[1].data, 2);
  EXPECT_EQ(w[2].data, 1);
}

TEST_F(IndexFiles, LongKeyIsStoredCutAndGoesRightOfItsPrefix) {
  create_open(4);
  insert("abcd", 1);
  insert("abcdef", 2);  // compared in full: greater than "abcd"
  insert("abc", 3);
  EXPECT_EQ(idx(), node_bytes(4, "abcd", 3, 2, 0, 1) + node_bytes(4, "abcd", 0, 0, 1, 2) +
                       node_bytes(4, "abc", 0, 0, 1, 3) + zero_node(4));
  EXPECT_EQ(find("abcd"), (Cursor{"abcd", 1, 1}));
}

TEST_F(IndexFiles, InsertStatusOrderAndNothingChangedOnRefusal) {
  create_open(4);
  insert("K", 1);
  std::string before = idx();
  struct Case {
    std::string key;
    int data;
    int status;
  } cases[] = {{"A", 0, -1}, {"A", -5, -1}, {"A", 32768, -1}, {"", 1, -2}, {"", 0, -2}};
  for (const auto& c : cases) EXPECT_EQ(insert(c.key, c.data), c.status) << c.key << " " << c.data;
  EXPECT_EQ(idx(), before);
  EXPECT_EQ(table[kHandle].key_count, 1);
  EXPECT_EQ(insert(" ", 32767), 1);  // a blank key is not an empty one
}

TEST_F(IndexFiles, FullIndexOverridesTheOtherStatuses) {
  create(4);
  host.drive().write("IX.HDR", header_bytes("IX", 4, 32766, 1, 0));
  open();
  EXPECT_EQ(insert("A", 1), -3);
  EXPECT_EQ(insert("", 0), -3);
  EXPECT_EQ(idx(), zero_node(4));
}

TEST_F(IndexFiles, HoldsExactly32766KeysInAscendingOrder) {
  create_open(6);
  char name[16];
  for (int i = 1; i <= kMaxIndexKeys; ++i) {
    std::snprintf(name, sizeof name, "%05d", i);
    ASSERT_EQ(insert(name, i), 1) << i;
  }
  EXPECT_EQ(insert("zzzzz", 1), -3);
  EXPECT_EQ(table[kHandle].next_record, 32767);
  std::string bytes = idx();
  ASSERT_EQ(bytes.size(), 32767u * 16);
  // A chain of right links: record n is the parent of record n + 1.
  EXPECT_EQ(bytes.substr(100 * 16, 16), node_bytes(6, "00101", 0, 102, 100, 101));
  EXPECT_EQ(bytes.substr(32765 * 16, 16), node_bytes(6, "32766", 0, 0, 32765, 32766));
  EXPECT_EQ(bytes.substr(32766 * 16), zero_node(6));
  EXPECT_EQ(find("32766"), (Cursor{"32766 ", 32766, 32766}));
  EXPECT_EQ(find("0"), (Cursor{"00001 ", -1, 1}));
  EXPECT_EQ(last(), (Cursor{"32766 ", 32766, 32766}));
  EXPECT_EQ(walk(true).size(), static_cast<std::size_t>(kMaxIndexKeys));
  close();
  EXPECT_EQ(hdr(), header_bytes("IX", 6, 32766, 32767, 0));
}

TEST_F(IndexFiles, InsertTakesTheFreeListFirst) {
  // A tree of one node, and records 2 and 3 on the free list.
  create(4);
  host.drive().write("IX.HDR", header_bytes("IX", 4, 1, 4, 2));
  host.drive().write("IX.IDX", node_bytes(4, "M", 0, 0, 0, 1) + node_bytes(4, "", 0, 0, 0, 0, 3) +
                                   node_bytes(4, "", 0, 0, 0, 0, 0) + zero_node(4));
  open();
  EXPECT_EQ(insert("A", 5), 1);
  EXPECT_EQ(table[kHandle].free_head, 3);
  EXPECT_EQ(table[kHandle].next_record, 4);
  EXPECT_EQ(insert("Z", 6), 1);
  EXPECT_EQ(table[kHandle].free_head, 0);
  EXPECT_EQ(insert("Q", 7), 1);  // the list is empty: next record
  EXPECT_EQ(idx(), node_bytes(4, "M", 2, 3, 0, 1) + node_bytes(4, "A", 0, 0, 1, 5) +
                       node_bytes(4, "Z", 4, 0, 1, 6) + node_bytes(4, "Q", 0, 0, 3, 7) + zero_node(4));
  EXPECT_EQ(walk(true).size(), 4u);
  close();
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 4, 5, 0));
}

TEST_F(IndexFiles, EqualKeyFromTheFreeListTakesALowerRecordAndStillWalksInOrder) {
  // X at 1, X at 3 right of it, record 2 free: the third X lands in record 2.
  create(4);
  host.drive().write("IX.HDR", header_bytes("IX", 4, 2, 4, 2));
  host.drive().write("IX.IDX", node_bytes(4, "X", 0, 3, 0, 1) + node_bytes(4, "old", 7, 7, 7, 0, 0) +
                                   node_bytes(4, "X", 0, 0, 1, 2) + zero_node(4));
  open();
  EXPECT_EQ(insert("X", 3), 1);
  EXPECT_EQ(idx(), node_bytes(4, "X", 0, 3, 0, 1) + node_bytes(4, "X", 0, 0, 3, 3) +
                       node_bytes(4, "X", 0, 2, 1, 2) + zero_node(4));
  std::vector<Cursor> order{{"X   ", 1, 1}, {"X   ", 2, 3}, {"X   ", 3, 2}};
  EXPECT_EQ(walk(true), order);
  std::reverse(order.begin(), order.end());
  EXPECT_EQ(walk(false), order);
  EXPECT_EQ(find("X"), (Cursor{"X   ", 1, 1}));
  // The same when the tree is read again from the files.
  close();
  open();
  EXPECT_EQ(walk(false), order);
}

TEST_F(IndexFiles, EqualKeysComeOutInInsertionOrder) {
  create_open(4);
  const char* keys[] = {"X", "C", "X", "Y", "X", "A", "X", "X"};
  int data = 0;
  for (const char* k : keys) insert(k, ++data);
  std::vector<int> xs;
  for (const auto& c : walk(true)) {
    if (c.key == "X   ") xs.push_back(c.data);
  }
  EXPECT_EQ(xs, (std::vector<int>{1, 3, 5, 7, 8}));
  EXPECT_EQ(find("X").data, 1);
  std::vector<int> back;
  for (const auto& c : walk(false)) {
    if (c.key == "X   ") back.push_back(c.data);
  }
  EXPECT_EQ(back, (std::vector<int>{8, 7, 5, 3, 1}));
}

TEST_F(IndexFiles, CursorEnds) {
  create_open(4);
  insert("M", 1);
  insert("C", 2);
  insert("T", 3);
  Cursor firstc{"C   ", 2, 2};
  EXPECT_EQ(first(), firstc);
  EXPECT_EQ(last(), (Cursor{"T   ", 3, 3}));
  // At the ends the cursor comes back as it went in, even a trimmed key.
  EXPECT_EQ(prev(firstc), firstc);
  EXPECT_EQ(prev(Cursor{"C", 2, 2}), (Cursor{"C", 2, 2}));
  EXPECT_EQ(next(Cursor{"T", 3, 3}), (Cursor{"T", 3, 3}));
  // Position 0, or a cursor without positive data, that cannot move: empty.
  EXPECT_EQ(next(Cursor{"M", 1, 0}), (Cursor{"", 0, 0}));
  EXPECT_EQ(prev(Cursor{"M", 1, 0}), (Cursor{"", 0, 0}));
  EXPECT_EQ(next(Cursor{"T   ", -3, 3}), (Cursor{"", 0, 0}));
  EXPECT_EQ(prev(Cursor{"C   ", 0, 2}), (Cursor{"", 0, 0}));
  // From an unsuccessful find the walk goes on from the record it names.
  Cursor miss = find("D");
  EXPECT_EQ(miss, (Cursor{"C   ", -2, 2}));
  EXPECT_EQ(next(miss), (Cursor{"M   ", 1, 1}));
  // The incoming key does not matter, only the position.
  EXPECT_EQ(next(Cursor{"whatever", 9, 1}), (Cursor{"T   ", 3, 3}));
  EXPECT_EQ(prev(Cursor{"", 1, 1}), firstc);
}

TEST_F(IndexFiles, WalkClimbsThroughZigZag) {
  create_open(4);
  // M, then D left of it, then H right of D, then F left of H, then G right of F.
  for (const char* k : {"M", "D", "H", "F", "G", "P", "N", "O"}) insert(k, k[0]);
  std::string fwd, back;
  for (const auto& c : walk(true)) fwd += c.key[0];
  for (const auto& c : walk(false)) back += c.key[0];
  EXPECT_EQ(fwd, "DFGHMNOP");
  EXPECT_EQ(back, "PONMHGFD");
}

TEST_F(IndexFiles, OpenOutsideTheTableDoesNothing) {
  create(4);
  for (int handle : {0, -1, 6, 20, 21}) {
    IndexTable t{};
    t[0].base = "keep";
    t[5].base = "keep";
    KEYFOPEN(handle, "IX", t);
    for (const auto& row : t) EXPECT_TRUE(row.base.empty() || row.base == "keep") << handle;
    EXPECT_EQ(t[0].key_length, 0);
    EXPECT_EQ(t[5].key_length, 0);
    EXPECT_EQ(tx::host().files.size(), 0u) << handle;
  }
}

TEST_F(IndexFiles, OperationsOnAHandleWithoutAnOpenIndex) {
  create(4);
  EXPECT_EQ(insert("A", 1), -3);
  EXPECT_EQ(KEYFINST(7, table, "A", 1), -3);
  EXPECT_EQ(first(), (Cursor{"", 0, 0}));
  EXPECT_EQ(find("A"), (Cursor{"A", 0, 0}));
  EXPECT_EQ(next(Cursor{"A", 1, 1}), (Cursor{"A", 1, 1}));
  EXPECT_EQ(KEYFCLOS(7, table), doserr::kInvalidHandle);
  EXPECT_EQ(KEYFCLOS(kHandle, table), doserr::kOk);
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 0, 1, 0));
}

TEST_F(IndexFiles, ReaderMayJustCloseTheNodeFile) {
  create_open(4);
  insert("A", 1);
  close();
  open();
  EXPECT_EQ(first(), (Cursor{"A   ", 1, 1}));
  close_file(kHandle);
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 1, 2, 0));
  // The row no longer answers from a file that is gone.
  EXPECT_EQ(first(), (Cursor{"", 0, 0}));
}

TEST_F(IndexFiles, TwoIndexesSideBySide) {
  create_open(4);
  KEYFCRET(2, "IY", 6);
  KEYFOPEN(2, "IY", table);
  insert("A", 1);
  EXPECT_EQ(KEYFINST(2, table, "B", 2), keyins::kInserted);
  Cursor c{"B"};
  KEYFFIND(2, table, c.key, c.data, c.position);
  EXPECT_EQ(c, (Cursor{"B     ", 2, 1}));
  EXPECT_EQ(find("B").data, -1);
  EXPECT_EQ(KEYFCLOS(2, table), doserr::kOk);
  close();
  EXPECT_EQ(host.drive().read("IY.HDR"), header_bytes("IY", 6, 1, 2, 0));
  EXPECT_EQ(hdr(), header_bytes("IX", 4, 1, 2, 0));
}

// The close writes the nodes that the inserts left held: when the disk takes
// none of them, the close says so, whatever the header then holds.
TEST(IndexOnAFullDisk, TheCloseSaysWhatWasNotWritten) {
  ScriptedHost host;
  SmallDisk disk(host.drive().path() / "DISK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  IndexTable table{};
  KEYFCRET(1, "DISK\\IX", 64);
  KEYFOPEN(1, "DISK\\IX", table);
  disk.fill();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(KEYFINST(1, table, "key" + std::to_string(i), 1), keyins::kInserted);
  EXPECT_EQ(KEYFCLOS(1, table), doserr::kDiskFull);
  EXPECT_FALSE(file_is_open(1));
}

}  // namespace
}  // namespace tx::test
