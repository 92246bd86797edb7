// The library writer: the file's frame byte by byte, the LIBMOD comment and
// the modules' own dictionary names, page sizes, limits, sources and sinks
// that fail, and every library written read back with the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omflib/omflib.h"
#include "libtest.h"
#include "support/omf.h"

namespace tx {
namespace {

using namespace libtest;

std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// Reads the library back and checks what every library must hold: members
// in order, on page boundaries, each byte for byte its module (with the
// comment added where asked), and every name found by a linker's search.
Library read_back(const Bytes& bytes, const std::vector<LibraryInput>& inputs, int page_size) {
  const Library lib = read(bytes);
  EXPECT_EQ(lib.page_size, page_size);
  EXPECT_EQ(lib.members.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size() && i < lib.members.size(); ++i) {
    const auto& m = lib.members[i];
    MemorySink expected;
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(write_member(inputs[i], expected, buffer), WriteStatus::Ok);
    EXPECT_EQ(member_bytes(bytes, m), expected.bytes) << i;
    EXPECT_EQ(m.offset % static_cast<std::uint32_t>(page_size), 0u) << i;
    EXPECT_EQ(m.module.name, inputs[i].module.name);
    const auto own = dictionary_find(lib.dictionary, lib.dictionary_blocks, m.module.name + "!");
    EXPECT_EQ(own, m.offset / static_cast<std::uint32_t>(page_size)) << m.module.name;
  }
  EXPECT_EQ(library_warnings(lib), std::vector<std::string>{});
  EXPECT_EQ(lib.module_entries.size(), inputs.size());
  return lib;
}

TEST(LibraryWriter, TheFrameByteByByte) {
  const std::vector<LibraryInput> members = {input("ALPHA", {"alpha", "alpha2"}), input("BETA", {"beta"})};
  LibraryLayout layout;
  const Bytes b = write(members, 0, &layout);
  EXPECT_EQ(layout.page_size, 16);
  // Header: F0, length 13 (one page), dictionary offset and size, flags 0.
  EXPECT_EQ(b[0], 0xF0);
  EXPECT_EQ(word(b, 1), 13u);
  const std::uint32_t dict = word(b, 3) | word(b, 5) << 16;
  const std::uint32_t blocks = word(b, 7);
  EXPECT_EQ(b[9], 0);
  for (std::size_t i = 10; i < 16; ++i) EXPECT_EQ(b[i], 0) << i;
  // Members from offset 16, each zero-padded to the next page.
  const std::size_t a_end = 16 + members[0].module.size;
  const std::size_t b_at = (a_end + 15) / 16 * 16;
  for (std::size_t i = a_end; i < b_at; ++i) EXPECT_EQ(b[i], 0) << i;
  // The end record on the next page boundary, its length reaching the
  // dictionary on a 512-byte boundary, then the blocks end the file.
  const std::size_t end_at = (b_at + members[1].module.size + 15) / 16 * 16;
  EXPECT_EQ(b[end_at], 0xF1);
  EXPECT_EQ(end_at + 3 + word(b, end_at + 1), dict);
  EXPECT_EQ(dict % 512, 0u);
  EXPECT_GT(dict, end_at);
  EXPECT_EQ(b.size(), dict + blocks * 512);
  EXPECT_EQ(blocks, 2u);
  EXPECT_EQ(layout.publics, 3u);
  EXPECT_EQ(layout.entries, 5u);  // and ALPHA! and BETA!
  EXPECT_EQ(layout.size, b.size());
  // The dictionary names the pages of the members: 1 for ALPHA.
  const std::vector<std::uint8_t> d(b.begin() + dict, b.end());
  EXPECT_EQ(dictionary_find(d, 2, "ALPHA2"), 1);
  EXPECT_EQ(dictionary_find(d, 2, "alpha!"), 1);
  EXPECT_EQ(dictionary_find(d, 2, "beta"), b_at / 16);
  EXPECT_EQ(dictionary_find(d, 2, "BETA!"), b_at / 16);
  const Library lib = read_back(b, members, 16);
  EXPECT_EQ(lib.entries.size(), 3u);
}

TEST(LibraryWriter, TheLibmodCommentGoesRightAfterTheHeaderRecord) {
  const Bytes object_file = object("C:\\SRC\\nmalloc", {"_malloc"});
  const LibraryInput in = input_of(object_file, "CVARSTCK");
  const Bytes b = write({in});
  const Library lib = read_back(b, {in}, 16);
  ASSERT_EQ(lib.members.size(), 1u);
  EXPECT_EQ(lib.members[0].module.name, "CVARSTCK");
  EXPECT_TRUE(lib.members[0].module.has_libmod);
  Bytes expected(object_file.begin(), object_file.begin() + in.module.header_size);
  const auto comment = libmod_record("CVARSTCK");
  expected.insert(expected.end(), comment.begin(), comment.end());
  expected.insert(expected.end(), object_file.begin() + in.module.header_size, object_file.end());
  EXPECT_EQ(member_bytes(b, lib.members[0]), expected);
  EXPECT_EQ(lib.module_entries, (std::vector<DictionaryEntry>{{"CVARSTCK!", 1}}));
}

TEST(LibraryWriter, AnEmptyLibrary) {
  LibraryLayout layout;
  const Bytes b = write({}, 0, &layout);
  EXPECT_EQ(b.size(), 512u + 2 * 512u);
  EXPECT_EQ(b[16], 0xF1);
  read_back(b, {}, 16);
}

TEST(LibraryWriter, PageSizes) {
  // A member past 65535 pages of 16 bytes (1 MB) puts the next one out of
  // reach of a 16-bit page number: the page size goes up to 32.
  const std::vector<LibraryInput> big = {input("BIG", {"big"}, 1 << 20), input("AFTER", {"after"})};
  const std::vector<LibraryInput> small = {input("A", {"a"}), input("B", {"b"})};
  struct Case {
    const char* what;
    const std::vector<LibraryInput>* members;
    int asked;
    int page;
  };
  const Case cases[] = {
      {"small, nothing asked", &small, 0, 16},
      {"small, 512 asked", &small, 512, 512},
      {"small, 32768 asked", &small, 32768, 32768},
      {"large member", &big, 0, 32},
      {"large member, 16 asked", &big, 16, 32},
      {"large member, 64 asked", &big, 64, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryLayout layout;
    const Bytes b = write(*c.members, c.asked, &layout);
    EXPECT_EQ(layout.page_size, c.page);
    EXPECT_EQ(word(b, 1), static_cast<std::uint32_t>(c.page - 3));
    const Library lib = read_back(b, *c.members, c.page);
    EXPECT_LE(lib.members.back().offset / static_cast<std::uint32_t>(c.page), 0xFFFFu);
  }
  EXPECT_TRUE(valid_page_size(16));
  EXPECT_TRUE(valid_page_size(32768));
  for (long bad : {0L, 8L, 24L, 100L, 65536L, -16L}) EXPECT_FALSE(valid_page_size(bad)) << bad;
}

TEST(LibraryWriter, ANameOf255Bytes) {
  const std::string long_name(255, 'L');
  const std::vector<LibraryInput> members = {input(std::string(250, 'M'), {long_name, "short"})};
  ASSERT_EQ(members[0].module.publics.front(), long_name);
  const Bytes b = write(members);
  const Library lib = read_back(b, members, 16);
  EXPECT_EQ(lib.entries.size(), 2u);
  EXPECT_EQ(dictionary_find(lib.dictionary, lib.dictionary_blocks, std::string(255, 'l')), 1);
  // A module named by 255 bytes keeps 254 of them and the mark.
  const std::vector<LibraryInput> named = {input_of(object("X", {"x"}), std::string(255, 'N'))};
  const Library n = read(write(named));
  ASSERT_EQ(n.module_entries.size(), 1u);
  EXPECT_EQ(n.module_entries[0].name, std::string(254, 'N') + "!");
}

TEST(LibraryWriter, TheFirstMemberKeepsADuplicateName) {
  const std::vector<LibraryInput> members = {input("ONE", {"shared", "one"}), input("TWO", {"SHARED", "two"})};
  const LibraryNames names = library_names(members);
  EXPECT_EQ(names.names, (std::vector<std::string>{"shared", "one", "two"}));
  ASSERT_EQ(names.duplicates.size(), 1u);
  EXPECT_EQ(names.duplicates[0].name, "SHARED");
  EXPECT_EQ(names.duplicates[0].first, 0u);
  EXPECT_EQ(names.duplicates[0].second, 1u);
  const Library lib = read_back(write(members), members, 16);
  EXPECT_EQ(lib.entries.size(), 3u);
  EXPECT_EQ(member_at_page(lib, *dictionary_find(lib.dictionary, lib.dictionary_blocks, "Shared"))->module.name, "ONE");
}

TEST(LibraryWriter, ManyModules) {
  // 1500 modules of five names: 7500 PUBLIC names and 1500 module names,
  // near what 251 blocks hold.
  std::vector<LibraryInput> members;
  for (int i = 0; i < 1500; ++i) {
    const std::string s = std::to_string(i);
    members.push_back(input("M" + s, {"sub_" + s, "fn_" + s, "var_" + s, "x" + s, "y" + s}, 16));
  }
  LibraryLayout layout;
  const Bytes b = write(members, 0, &layout);
  EXPECT_EQ(layout.publics, 7500u);
  EXPECT_EQ(layout.entries, 9000u);
  EXPECT_LE(layout.dictionary_blocks, 251);
  read_back(b, members, layout.page_size);
}

TEST(LibraryWriter, LimitsAreRefusedBeforeAByteIsWritten) {
  // 32766 PUBLIC names, the most the database holds; 251 blocks of 37
  // buckets hold 9287 at most.
  std::vector<LibraryInput> many;
  for (int i = 0; i < 32766 / 6; ++i) {
    std::vector<std::string> names;
    for (int k = 0; k < 6; ++k) names.push_back("p" + std::to_string(i * 6 + k));
    many.push_back(input("M" + std::to_string(i), names, 16));
  }
  // A module of 3 GB (described only: its bytes are never asked for).
  LibraryInput huge = input("HUGE", {"huge"});
  huge.module.size = 3ULL << 30;
  struct Case {
    const char* what;
    std::vector<LibraryInput> members;
    WriteStatus status;
  };
  const Case cases[] = {
      {"more names than a dictionary holds", many, WriteStatus::DictionaryFull},
      {"larger than 65,535 pages of 32,768 bytes", {huge}, WriteStatus::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySink sink;
    LibraryLayout layout;
    EXPECT_EQ(write_library(c.members, 0, sink, layout), c.status);
    EXPECT_TRUE(sink.bytes.empty());
  }
}

// A source whose reads fail past a point, and a sink that fails after so
// many bytes.
class FailingSource final : public ByteSource {
 public:
  FailingSource(Bytes bytes, std::uint64_t good) : bytes_(std::move(bytes)), good_(good) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
    if (offset + count > good_) return 0;
    std::copy(bytes_.begin() + static_cast<long>(offset), bytes_.begin() + static_cast<long>(offset + count), out);
    return count;
  }

 private:
  Bytes bytes_;
  std::uint64_t good_;
};

class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t room) : room_(room) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > room_) return false;
    room_ -= bytes.size();
    return true;
  }

 private:
  std::size_t room_;
};

TEST(LibraryWriter, ASourceOrASinkThatFails) {
  const Bytes good = object("GOOD", {"good"});
  const Bytes bad_bytes = object("BAD", {"bad"});
  LibraryInput bad = input_of(bad_bytes);
  bad.source = std::make_shared<FailingSource>(bad_bytes, 10);
  const std::vector<LibraryInput> members = {input_of(good), bad};
  MemorySink sink;
  LibraryLayout layout;
  EXPECT_EQ(write_library(members, 0, sink, layout), WriteStatus::ReadFailed);
  EXPECT_EQ(layout.failed, "BAD");
  FailingSink full(100);
  EXPECT_EQ(write_library({input_of(good)}, 0, full, layout), WriteStatus::WriteFailed);
}

}  // namespace
}  // namespace tx
