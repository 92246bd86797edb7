// The dictionary: the double hash and the block layout, against cases worked
// by hand from the published description of the format, and the search that
// finds names again.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "omflib/omflib.h"

namespace tx {
namespace {

constexpr std::size_t kBlock = 512;

// Worked by hand. The counted string of "AB" is 02 41 42, every byte ORed
// with 20: 22 61 62. Front scan over 22 61: block = rol2(22) ^ 61 = 88 ^ 61
// = E9; bucket step = ror2(22) ^ 61 = 8008 ^ 61 = 8069. Back scan over 62
// 61: bucket = ror2(62) ^ 61 = 8018 ^ 61 = 8079; block step = rol2(62) ^ 61
// = 188 ^ 61 = 1E9.
struct HashCase {
  const char* name;
  DictionaryHash raw;
};
const HashCase kHashCases[] = {
    {"A", {0x0021, 0x0061, 0x0061, 0x0021}},
    {"AB", {0x00E9, 0x01E9, 0x8079, 0x8069}},
    {"ab", {0x00E9, 0x01E9, 0x8079, 0x8069}},  // case does not matter
    {"ABC", {0x03D6, 0x07D9, 0xB07F, 0x7078}},
    {"BH", {0x00EA, 0x01C2, 0x0078, 0x806A}},
    {"FE", {0x00EE, 0x01F2, 0x407F, 0x806E}},
};

TEST(DictionaryHash, HandWorkedValues) {
  for (const auto& c : kHashCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dictionary_hash(c.name), c.raw);
  }
}

TEST(DictionaryHash, StartIsTakenModuloBlocksAndBuckets) {
  // ABC in 2 blocks: 3D6 mod 2 = 0, 7D9 mod 2 = 1, B07F = 45183 mod 37 = 6,
  // 7078 = 28792 mod 37 = 6.
  EXPECT_EQ(dictionary_start("ABC", 2), (DictionaryHash{0, 1, 6, 6}));
  // In 7 blocks: 982 mod 7 = 2, 2009 mod 7 = 0, which becomes 1.
  EXPECT_EQ(dictionary_start("ABC", 7), (DictionaryHash{2, 1, 6, 6}));
  // A in 3 blocks: 33 mod 3 = 0, 97 mod 3 = 1, 97 mod 37 = 23, 33 mod 37 = 33.
  EXPECT_EQ(dictionary_start("A", 3), (DictionaryHash{0, 1, 23, 33}));
}

std::uint8_t at(const std::vector<std::uint8_t>& d, int block, std::size_t offset) {
  return d[static_cast<std::size_t>(block) * kBlock + offset];
}

TEST(DictionaryLayout, OneEntryByHand) {
  std::vector<std::uint8_t> d;
  ASSERT_TRUE(layout_dictionary({{"ABC", 0x0201}}, 2, d));
  ASSERT_EQ(d.size(), 2 * kBlock);
  // Block 0, bucket 6 -> word 19 (offset 38): length, name, page low, high.
  EXPECT_EQ(at(d, 0, 6), 19);
  const std::vector<std::uint8_t> entry(d.begin() + 38, d.begin() + 44);
  EXPECT_EQ(entry, (std::vector<std::uint8_t>{3, 'A', 'B', 'C', 0x01, 0x02}));
  EXPECT_EQ(at(d, 0, 37), 22);  // next free word: offset 44
  EXPECT_EQ(at(d, 1, 37), 19);  // the other block untouched
  for (std::size_t i = 0; i < 37; ++i) {
    if (i != 6) {
      EXPECT_EQ(at(d, 0, i), 0) << i;
    }
  }
}

TEST(DictionaryLayout, CollisionTakesTheBucketStepAndEvenOffsets) {
  // BH and FE both start at block 0, bucket 9 in 2 blocks; FE's bucket step
  // is 806E = 32878 mod 37 = 22, so it goes to bucket 31. BH's entry is 5
  // bytes (38..42), so FE's starts at the next even offset, 44.
  std::vector<std::uint8_t> d;
  ASSERT_TRUE(layout_dictionary({{"BH", 1}, {"FE", 2}}, 2, d));
  EXPECT_EQ(at(d, 0, 9), 19);
  EXPECT_EQ(at(d, 0, 31), 22);
  EXPECT_EQ(at(d, 0, 44), 2);
  EXPECT_EQ(at(d, 0, 45), 'F');
  EXPECT_EQ(at(d, 0, 37), 25);  // 44 + 5 = 49, rounded up to 50
  EXPECT_EQ(dictionary_find(d, 2, "fe"), 2);
  EXPECT_EQ(dictionary_find(d, 2, "BH"), 1);
  EXPECT_EQ(dictionary_find(d, 2, "XY"), std::nullopt);
}

// Names whose search starts in block 0 of 2, made long or short.
std::vector<std::string> names_in_block_zero(std::size_t count, std::size_t length) {
  std::vector<std::string> names;
  for (int i = 0; names.size() < count; ++i) {
    std::string n = "N" + std::to_string(i);
    n.resize(length, 'X');
    if (dictionary_start(n, 2).block == 0) names.push_back(n);
  }
  return names;
}

TEST(DictionaryLayout, ABlockWithoutRoomIsMarkedFullAndTheNextBlockTakesTheName) {
  // Two entries of 255-byte names (258 bytes each) do not fit one block.
  const auto names = names_in_block_zero(2, 255);
  std::vector<std::uint8_t> d;
  ASSERT_TRUE(layout_dictionary({{names[0], 1}, {names[1], 2}}, 2, d));
  const auto first = dictionary_start(names[0], 2);
  EXPECT_EQ(at(d, 0, first.bucket), 19);
  EXPECT_EQ(at(d, 0, 38), 255);
  EXPECT_EQ(at(d, 0, 37), 0xFF);  // marked full by the second name
  const auto second = dictionary_start(names[1], 2);
  EXPECT_EQ(at(d, 1, second.bucket), 19);  // same starting bucket, next block
  EXPECT_EQ(dictionary_find(d, 2, names[0]), 1);
  EXPECT_EQ(dictionary_find(d, 2, names[1]), 2);
}

TEST(DictionaryLayout, ABlockWithoutAFreeBucketIsMarkedFull) {
  // 37 short entries fill block 0's buckets (222 bytes); the 38th goes on.
  const auto names = names_in_block_zero(38, 3);
  std::vector<DictionaryEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], static_cast<std::uint16_t>(i + 1)});
  std::vector<std::uint8_t> d;
  ASSERT_TRUE(layout_dictionary(entries, 2, d));
  for (std::size_t i = 0; i < 37; ++i) EXPECT_NE(at(d, 0, i), 0) << i;
  EXPECT_EQ(at(d, 0, 37), 0xFF);
  int in_block_one = 0;
  for (std::size_t i = 0; i < 37; ++i) in_block_one += at(d, 1, i) != 0;
  EXPECT_EQ(in_block_one, 1);
  // After 37 steps the bucket is where it started: block 1 takes the 38th
  // there.
  EXPECT_NE(at(d, 1, dictionary_start(names[37], 2).bucket), 0);
  for (const auto& e : entries) EXPECT_EQ(dictionary_find(d, 2, e.name), e.page) << e.name;
}

TEST(DictionaryLayout, AnEntryEndingAtTheBlockEndLeavesItFull) {
  // 38 + 258 = 296, then an entry of 216 bytes (a 213-byte name) ends at 512.
  auto names = names_in_block_zero(1, 255);
  std::string fill;
  for (int i = 0; fill.empty(); ++i) {
    std::string n = "F" + std::to_string(i);
    n.resize(213, 'Y');
    if (dictionary_start(n, 2).block == 0 && dictionary_start(n, 2).bucket != dictionary_start(names[0], 2).bucket) fill = n;
  }
  std::vector<std::uint8_t> d;
  ASSERT_TRUE(layout_dictionary({{names[0], 1}, {fill, 2}}, 2, d));
  EXPECT_EQ(at(d, 0, 37), 0xFF);
  EXPECT_EQ(at(d, 0, 296), 213);
  EXPECT_EQ(at(d, 0, 511), 0);  // page 2, high byte
  EXPECT_EQ(at(d, 0, 510), 2);
}

// A dictionary put together by hand, entry by entry.
class HandDictionary {
 public:
  explicit HandDictionary(int blocks) : bytes(static_cast<std::size_t>(blocks) * kBlock, 0), free_(static_cast<std::size_t>(blocks), 38) {
    for (int b = 0; b < blocks; ++b) bytes[static_cast<std::size_t>(b) * kBlock + 37] = 19;
  }
  HandDictionary& put(int block, int bucket, const std::string& name, std::uint16_t page) {
    std::size_t& at = free_[static_cast<std::size_t>(block)];
    std::uint8_t* b = bytes.data() + static_cast<std::size_t>(block) * kBlock;
    b[bucket] = static_cast<std::uint8_t>(at / 2);
    b[at] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), b + at + 1);
    b[at + 1 + name.size()] = static_cast<std::uint8_t>(page);
    b[at + 2 + name.size()] = static_cast<std::uint8_t>(page >> 8);
    at = (at + name.size() + 3 + 1) / 2 * 2;
    b[37] = static_cast<std::uint8_t>(at / 2);
    return *this;
  }
  HandDictionary& full(int block) {
    bytes[static_cast<std::size_t>(block) * kBlock + 37] = 0xFF;
    return *this;
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::vector<std::size_t> free_;
};

TEST(DictionaryFind, TheLinkersSearchByHand) {
  // ABC in 2 blocks starts at block 0, bucket 6; its bucket step is 6 and
  // its block step 1 (above). So its path: 0/6, 0/12, ..., and when block 0
  // is full, on to block 1 from the bucket where it stands.
  HandDictionary every_bucket(2);
  for (int k = 0; k < 37; ++k) every_bucket.put(0, k, "O" + std::to_string(k), 9);
  every_bucket.put(1, 6, "ABC", 5);
  struct Case {
    const char* what;
    HandDictionary dict;
    std::optional<std::uint16_t> page;
  };
  const Case cases[] = {
      {"at its starting bucket", HandDictionary(2).put(0, 6, "ABC", 5), 5},
      {"one step on, past another name", HandDictionary(2).put(0, 6, "XYZ", 9).put(0, 12, "ABC", 5), 5},
      {"behind an empty bucket of a block that is not full", HandDictionary(2).put(0, 12, "ABC", 5), std::nullopt},
      {"behind an empty bucket of a full block", HandDictionary(2).put(0, 12, "ABC", 5).full(0), std::nullopt},
      {"in the next block, at the bucket carried on",
       HandDictionary(2).put(0, 6, "XYZ", 9).full(0).put(1, 12, "ABC", 5), 5},
      {"in the next block, at the starting bucket (not where a linker looks)",
       HandDictionary(2).put(0, 6, "XYZ", 9).full(0).put(1, 6, "ABC", 5), std::nullopt},
      {"in the next block, but the first block is not full",
       HandDictionary(2).put(0, 6, "XYZ", 9).put(1, 12, "ABC", 5), std::nullopt},
      {"after 37 steps through a block of no empty bucket, back at bucket 6", every_bucket, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dictionary_find(c.dict.bytes, 2, "abc"), c.page);
    // A search of every bucket finds it wherever it is.
    std::vector<DictionaryEntry> entries;
    std::string why;
    ASSERT_TRUE(dictionary_entries(c.dict.bytes, 2, entries, why)) << why;
    EXPECT_NE(std::find(entries.begin(), entries.end(), DictionaryEntry{"ABC", 5}), entries.end());
  }
}

// A name of this length whose search starts at the block and bucket in 2
// blocks, and whose bucket is not one of those to avoid.
std::string name_at(std::size_t length, int block, int bucket, std::vector<int> avoid = {}) {
  for (int i = 0;; ++i) {
    std::string n = "Q" + std::to_string(i);
    n.resize(length, 'Z');
    const DictionaryHash h = dictionary_start(n, 2);
    if (h.block != block) continue;
    if (bucket >= 0 ? h.bucket == bucket : std::find(avoid.begin(), avoid.end(), h.bucket) == avoid.end()) return n;
  }
}

TEST(DictionaryLayout, ANameCrossesAFullBlockWithTheBucketCarriedOn) {
  // A 255-byte name takes ABC's starting bucket 6 of block 0 (offsets 38 to
  // 295); a second name then fills the block. ABC steps from bucket 6 to 12,
  // finds it empty in a block without room, and goes on to block 1 at
  // bucket 12, not 6.
  struct Case {
    const char* what;
    std::size_t filler;  // the second name's length
    std::uint8_t free_byte;
  };
  const Case cases[] = {
      {"the block full to its last byte (296 + 216)", 213, 0xFF},
      {"4 bytes left, too few for ABC's 6: marked full by ABC", 208, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string first = name_at(255, 0, 6);
    const std::string filler = name_at(c.filler, 0, -1, {6, 12});
    std::vector<std::uint8_t> d;
    ASSERT_TRUE(layout_dictionary({{first, 1}, {filler, 2}, {"ABC", 3}}, 2, d));
    EXPECT_EQ(at(d, 0, 6), 19);
    EXPECT_EQ(at(d, 0, 12), 0);
    EXPECT_EQ(at(d, 0, 37), c.free_byte);
    EXPECT_EQ(at(d, 1, 12), 19);  // the bucket carried on
    EXPECT_EQ(at(d, 1, 6), 0);
    EXPECT_EQ(at(d, 1, 38), 3);
    EXPECT_EQ(dictionary_find(d, 2, "ABC"), 3);
    EXPECT_EQ(dictionary_find(d, 2, first), 1);
    EXPECT_EQ(dictionary_find(d, 2, filler), 2);
  }
}

// A search that counts its 37 steps over the blocks it has tried: an empty
// bucket of a full block moves it on without starting the count again (as
// some readers of libraries search).
std::optional<std::uint16_t> counted_find(const std::vector<std::uint8_t>& d, int blocks, const std::string& name) {
  const DictionaryHash h = dictionary_start(name, blocks);
  int block = h.block, bucket = h.bucket, counted = 0;
  for (int tried = 0; tried < blocks;) {
    const std::uint8_t* b = d.data() + static_cast<std::size_t>(block) * kBlock;
    const std::size_t at = b[bucket] * 2u;
    if (at == 0) {
      if (b[37] != 0xFF) return std::nullopt;
      block = (block + h.block_step) % blocks;
      ++tried;
      continue;
    }
    if (same_name(std::string_view(reinterpret_cast<const char*>(b + at + 1), b[at]), name)) {
      return static_cast<std::uint16_t>(b[at + 1 + b[at]] | b[at + 2 + b[at]] << 8);
    }
    bucket = (bucket + h.bucket_step) % 37;
    if (++counted == 37) {
      counted = 0;
      block = (block + h.block_step) % blocks;
      ++tried;
    }
  }
  return std::nullopt;
}

TEST(DictionaryBuild, ADenseDictionaryIsFoundByBothKindsOfSearch) {
  // Names of 1 to 40 characters and short module names, as many as 251
  // blocks hold: most blocks fill up and names cross them.
  std::vector<DictionaryEntry> entries;
  std::uint32_t seed = 7;
  for (int i = 0; entries.size() < 6000; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::string n = "n" + std::to_string(i);
    n.resize(1 + (seed >> 8) % 40, 'x');
    if (n.size() < 2 + std::to_string(i).size()) n = "n" + std::to_string(i);
    entries.push_back({n, static_cast<std::uint16_t>(i)});
    entries.push_back({"M" + std::to_string(i) + "!", static_cast<std::uint16_t>(i)});
  }
  std::vector<std::uint8_t> d;
  const int blocks = build_dictionary(entries, d);
  ASSERT_GT(blocks, 0);
  int full = 0;
  for (int b = 0; b < blocks; ++b) full += at(d, b, 37) == 0xFF;
  EXPECT_GT(full, blocks / 2);
  for (const auto& e : entries) {
    ASSERT_EQ(dictionary_find(d, blocks, e.name), e.page) << e.name;
    ASSERT_EQ(counted_find(d, blocks, e.name), e.page) << e.name;
  }
}

bool is_prime(int n) {
  for (int k = 2; k * k <= n; ++k) {
    if (n % k == 0) return false;
  }
  return n >= 2;
}

TEST(DictionaryBuild, TheSmallestPrimeThatHoldsTheNames) {
  struct Case {
    std::size_t names;
    int least;  // the buckets alone need this many blocks
  };
  for (const Case c : {Case{0, 2}, Case{1, 2}, Case{74, 2}, Case{75, 3}, Case{400, 11}, Case{5000, 136}}) {
    SCOPED_TRACE(c.names);
    std::vector<DictionaryEntry> entries;
    for (std::size_t i = 0; i < c.names; ++i) entries.push_back({"name_" + std::to_string(i), static_cast<std::uint16_t>(i)});
    std::vector<std::uint8_t> d;
    const int blocks = build_dictionary(entries, d);
    ASSERT_GE(blocks, c.least);
    EXPECT_TRUE(is_prime(blocks));
    EXPECT_EQ(d.size(), static_cast<std::size_t>(blocks) * kBlock);
    // No smaller prime holds them.
    for (int smaller = c.least; smaller < blocks; ++smaller) {
      std::vector<std::uint8_t> other;
      if (is_prime(smaller)) {
        EXPECT_FALSE(layout_dictionary(entries, smaller, other)) << smaller;
      }
    }
    for (const auto& e : entries) ASSERT_EQ(dictionary_find(d, blocks, e.name), e.page) << e.name;
  }
}

TEST(DictionaryBuild, MoreNamesThan251BlocksHoldAreRefused) {
  std::vector<DictionaryEntry> entries;
  for (int i = 0; i < 251 * 37 + 1; ++i) entries.push_back({"n" + std::to_string(i), 1});
  std::vector<std::uint8_t> d;
  EXPECT_EQ(build_dictionary(entries, d), 0);
  EXPECT_TRUE(d.empty());
}

TEST(DictionaryFind, AHostileDictionaryIsSearchedWithoutHarm) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> blocks;
    int count;
  };
  std::vector<std::uint8_t> all_ff(2 * kBlock, 0xFF);
  std::vector<std::uint8_t> into_table(2 * kBlock, 0);
  for (std::size_t i = 0; i < 37; ++i) into_table[i] = into_table[kBlock + i] = 3;  // offset 6
  std::vector<std::uint8_t> long_entry(2 * kBlock, 0);
  for (std::size_t i = 0; i < 37; ++i) long_entry[i] = 250;  // offset 500
  long_entry[500] = 20;                                      // 500 + 23 > 512
  const Case cases[] = {
      {"every byte FF", all_ff, 2},
      {"buckets into the bucket table", into_table, 2},
      {"entries past the block end", long_entry, 2},
      {"fewer bytes than blocks", std::vector<std::uint8_t>(kBlock, 0), 2},
      {"no blocks", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dictionary_find(c.blocks, c.count, "NAME"), std::nullopt);
  }
  std::vector<DictionaryEntry> entries;
  std::string why;
  EXPECT_FALSE(dictionary_entries(into_table, 2, entries, why));
  EXPECT_EQ(why, "dictionary block 0, bucket 0: the entry lies inside the bucket table");
  EXPECT_FALSE(dictionary_entries(long_entry, 2, entries, why));
  EXPECT_EQ(why, "dictionary block 0, bucket 0: the entry runs past the end of its block");
}

}  // namespace
}  // namespace tx
