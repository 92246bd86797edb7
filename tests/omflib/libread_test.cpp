// The library reader on damaged and bent libraries: each damage reported
// with what is wrong, never read past; names the dictionary misses as
// warnings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libtest.h"
#include "omflib/omflib.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace omf = test::omf;
using Bytes = std::vector<std::uint8_t>;

// A good library of two members and where its parts lie.
struct Sample {
  Bytes bytes;
  std::size_t second = 0;      // offset of the second member
  std::size_t end_record = 0;  // offset of the F1 record
  std::size_t dictionary = 0;
};

Sample sample() {
  Sample s;
  s.bytes = libtest::write({libtest::input("ALPHA", {"ALPHA"}), libtest::input("BETA", {"BETA", "GAMMA"})});
  const Library lib = libtest::read(s.bytes);
  s.second = lib.members[1].offset;
  s.end_record = (s.second + lib.members[1].module.size + 15) / 16 * 16;
  s.dictionary = lib.dictionary_offset;
  return s;
}

void put_word(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(LibraryReader, DamageIsReportedWithItsPlace) {
  const Sample s = sample();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string why;
  };
  const std::string second = std::to_string(s.second);
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "no library header record"},
      {"an object file", [](Bytes& b) { b[0] = 0x80; }, "no library header record"},
      {"page size 100", [](Bytes& b) { put_word(b, 1, 97); }, "page size 100 is not a power of two from 16 to 32768"},
      {"dictionary past the end", [](Bytes& b) { b.resize(b.size() - 1); },
       "the dictionary (offset " + std::to_string(s.dictionary) + ", 2 blocks) lies outside the file"},
      {"no dictionary blocks", [](Bytes& b) { put_word(b, 7, 0); },
       "the dictionary (offset " + std::to_string(s.dictionary) + ", 0 blocks) lies outside the file"},
      {"dictionary inside the header", [](Bytes& b) { put_word(b, 3, 4); put_word(b, 5, 0); },
       "the dictionary (offset 4, 2 blocks) lies outside the file"},
      {"a record running into the dictionary", [&](Bytes& b) { put_word(b, s.second + 1, 0xFFF0); },
       "module at offset " + second + ": a record runs past the end"},
      {"no end record", [&](Bytes& b) { b[s.end_record] = 0x80; put_word(b, s.end_record + 1, 0xFFF0); },
       "module at offset " + std::to_string(s.end_record) + ": a record runs past the end"},
      {"garbage where a member should start", [&](Bytes& b) { b[s.second] = 0x06; },
       "offset " + second + ": record type 0x06 where a module or the end record should start"},
      {"end record too long", [&](Bytes& b) { put_word(b, s.end_record + 1, 0x4000); }, "the end record runs into the dictionary"},
      {"bucket into the bucket table", [&](Bytes& b) { b[s.dictionary + 512 + 5] = 2; },
       "dictionary block 1, bucket 5: the entry lies inside the bucket table"},
      {"entry past its block", [&](Bytes& b) { b[s.dictionary + 3] = 250; b[s.dictionary + 500] = 40; },
       "dictionary block 0, bucket 3: the entry runs past the end of its block"},
      {"more blocks than a library has", [&](Bytes& b) { b.resize(s.dictionary + 300 * 512); put_word(b, 7, 300); },
       "the dictionary has 300 blocks, more than a library has (255)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = s.bytes;
    c.damage(b);
    Library lib;
    std::string why;
    EXPECT_FALSE(read_library(b, lib, why));
    EXPECT_EQ(why, c.why);
  }
}

TEST(LibraryReader, NamesTheDictionaryMissesAreWarnings) {
  const Sample s = sample();
  Bytes b = s.bytes;
  Library lib;
  std::string why;
  ASSERT_TRUE(read_library(b, lib, why));
  // Take gamma's bucket out, and send beta to a page where nothing starts.
  for (std::size_t block = 0; block < 2; ++block) {
    for (std::size_t bucket = 0; bucket < 37; ++bucket) {
      const std::size_t at = s.dictionary + block * 512;
      const std::size_t entry = b[at + bucket] * 2u;
      if (entry == 0) continue;
      const std::string name(b.begin() + static_cast<long>(at + entry + 1), b.begin() + static_cast<long>(at + entry + 1 + b[at + entry]));
      if (name == "GAMMA") b[at + bucket] = 0;
      if (name == "BETA") put_word(b, at + entry + 1 + 4, 999);
    }
  }
  ASSERT_TRUE(read_library(b, lib, why)) << why;
  EXPECT_EQ(library_warnings(lib), (std::vector<std::string>{
                                       "Warning: GAMMA (PUBLIC of BETA) is not in the dictionary",
                                       "Warning: dictionary name BETA leads to page 999, where no module starts"}));
}

// Where the entry of a name lies in the sample's dictionary: its block and
// bucket.
std::pair<std::size_t, std::size_t> bucket_of(const Bytes& b, std::size_t dictionary, const std::string& name) {
  for (std::size_t block = 0; block < 2; ++block) {
    for (std::size_t bucket = 0; bucket < 37; ++bucket) {
      const std::size_t at = dictionary + block * 512;
      const std::size_t entry = b[at + bucket] * 2u;
      if (entry != 0 && std::string(b.begin() + static_cast<long>(at + entry + 1),
                                    b.begin() + static_cast<long>(at + entry + 1 + b[at + entry])) == name) {
        return {block, bucket};
      }
    }
  }
  ADD_FAILURE() << name;
  return {0, 0};
}

TEST(LibraryReader, ANameOnlyAWiderSearchFindsIsTheDictionarysFault) {
  const Sample s = sample();
  Bytes b = s.bytes;
  // GAMMA's entry moved to an empty bucket off its path: a linker's search
  // stops at its empty starting bucket; a search of every bucket finds it.
  const auto [block, bucket] = bucket_of(b, s.dictionary, "GAMMA");
  ASSERT_EQ(bucket, dictionary_start("GAMMA", 2).bucket);
  const std::size_t at = s.dictionary + block * 512;
  std::size_t empty = 0;
  while (b[at + empty] != 0) ++empty;
  std::swap(b[at + bucket], b[at + empty]);
  // BETA's entry sent to ALPHA's page.
  const auto [beta_block, beta_bucket] = bucket_of(b, s.dictionary, "BETA");
  const std::size_t beta = s.dictionary + beta_block * 512 + b[s.dictionary + beta_block * 512 + beta_bucket] * 2u;
  put_word(b, beta + 1 + 4, 1);
  const Library lib = libtest::read(b);
  EXPECT_EQ(library_warnings(lib),
            (std::vector<std::string>{
                "Warning: BETA (PUBLIC of BETA) leads to module ALPHA, which does not define it",
                "Warning: GAMMA (PUBLIC of BETA) is in the dictionary where a linker does not look for it: the dictionary is damaged"}));
}

TEST(LibraryReader, AModulePastPage65535IsRefused) {
  // Pages of 16 bytes: a member 1 MB on starts past page 65535, where no
  // dictionary entry can lead. The dictionary is never reached.
  omf::ModuleParts parts;
  parts.name = "BIG.ASM";
  parts.publics = {"BIG"};
  parts.data_bytes = (1 << 20) + 100;
  parts.data_record = 60000;
  const omf::Bytes big = omf::make_module(parts);
  const omf::Bytes after = omf::make_module({"AFTER"}, {});
  Bytes b(16, 0);
  b.insert(b.end(), big.begin(), big.end());
  b.resize((b.size() + 15) / 16 * 16, 0);
  const std::size_t second = b.size();
  b.insert(b.end(), after.begin(), after.end());
  b.resize((b.size() + 15) / 16 * 16, 0);
  const std::size_t end_record = b.size();
  const std::size_t dictionary = (end_record + 4 + 511) / 512 * 512;
  b.resize(dictionary + 1024, 0);
  b[0] = 0xF0;
  put_word(b, 1, 13);
  put_word(b, 3, static_cast<std::uint32_t>(dictionary & 0xFFFF));
  put_word(b, 5, static_cast<std::uint32_t>(dictionary >> 16));
  put_word(b, 7, 2);
  b[end_record] = 0xF1;
  put_word(b, end_record + 1, static_cast<std::uint32_t>(dictionary - end_record - 3));
  Library lib;
  std::string why;
  EXPECT_FALSE(read_library(b, lib, why));
  EXPECT_EQ(why, "module at offset " + std::to_string(second) + ": past page 65,535, where no dictionary entry can lead");
}

TEST(LibraryReader, AnyPrefixOfALibraryEndsWithAnAnswer) {
  // Cut at every length: each either reads or names its damage.
  const Sample s = sample();
  int read = 0;
  for (std::size_t n = 0; n <= s.bytes.size(); ++n) {
    Library lib;
    std::string why;
    if (read_library(std::span(s.bytes.data(), n), lib, why)) ++read;
    else EXPECT_FALSE(why.empty());
  }
  EXPECT_EQ(read, 1);  // only the whole file
}

}  // namespace
}  // namespace tx
