// TALMOREX.ODB and TALMOREX.PTR byte by byte, and reading them safely when
// they do not agree with each other.
#include <gtest/gtest.h>

#include "support/support.h"
#include "xrefdb/xrefdb.h"

namespace tx::test {
namespace {

ModuleRecord module(const std::string& path, std::uint8_t flag, std::vector<std::uint8_t> vector) {
  ModuleRecord rec;
  rec.set_path(path);
  rec.flag = flag;
  rec.needed = std::move(vector);
  return rec;
}

std::string padded(const std::string& text, std::size_t n) {
  std::string s = text.substr(0, n);
  s.resize(n, ' ');
  return s;
}

TEST(ModuleFile, RecordsOfThreeModules) {
  ScriptedHost h;
  ASSERT_EQ(open_module_file(3, 3), 0);
  EXPECT_EQ(module_record_length(3), 68);
  EXPECT_EQ(write_module(3, 3, 1, module("\\LIB\\A.OBJ", 'R', {0, 1, 1})), 0);
  EXPECT_EQ(write_module(3, 3, 2, module("\\B.OBJ", 'U', {0, 0, 1})), 0);
  EXPECT_EQ(write_module(3, 3, 3, module("\\C.OBJ", 'R', {0, 0, 0})), 0);
  close_file(3);
  std::string expect = padded("\\LIB\\A.OBJ", 64) + "R" + std::string("\0\1\1", 3) + padded("\\B.OBJ", 64) +
                       "U" + std::string("\0\0\1", 3) + padded("\\C.OBJ", 64) + "R" + std::string(3, '\0');
  EXPECT_EQ(h.drive().read("TALMOREX.ODB"), expect);

  ASSERT_EQ(open_module_file(3, 3), 0);
  ModuleRecord rec;
  read_module(3, 3, 1, rec);
  EXPECT_EQ(rec.path, padded("\\LIB\\A.OBJ", 64));
  EXPECT_EQ(rec.flag, 'R');
  EXPECT_EQ(rec.needed, (std::vector<std::uint8_t>{0, 1, 1}));
  EXPECT_FALSE(rec.needs(1));
  EXPECT_TRUE(rec.needs(2));
  EXPECT_TRUE(rec.needs(3));
  close_file(3);
}

TEST(ModuleFile, PathIsCutAfter64AndVectorFitsN) {
  ScriptedHost h;
  ASSERT_EQ(open_module_file(1, 2), 0);
  std::string long_path = "\\" + std::string(70, 'D') + "\\X.OBJ";
  ModuleRecord rec = module(long_path, 'R', {1, 2, 1, 1});  // longer than N: cut
  EXPECT_EQ(rec.path.size(), 64u);
  EXPECT_EQ(write_module(1, 2, 2, rec), 0);
  ModuleRecord shorter;
  shorter.path = "\\S.OBJ";  // set directly: still blank-padded on the way out
  shorter.flag = 'R';
  EXPECT_EQ(write_module(1, 2, 1, shorter), 0);
  // Outside 1..N nothing is written.
  EXPECT_NE(write_module(1, 2, 3, rec), 0);
  EXPECT_NE(write_module(1, 2, 0, rec), 0);
  close_file(1);
  EXPECT_EQ(h.drive().read("TALMOREX.ODB"),
            padded("\\S.OBJ", 64) + "R" + std::string(2, '\0') + long_path.substr(0, 64) + "R\1\2");
}

TEST(ModuleFile, ReadsNeverLeaveTheRecord) {
  ScriptedHost h;
  // Written for N = 2, then read as if N were 3 (a pointer file from another
  // build), and records past the end and outside 1..N.
  ASSERT_EQ(open_module_file(1, 2), 0);
  ASSERT_EQ(write_module(1, 2, 1, module("\\A.OBJ", 'R', {0, 1})), 0);
  close_file(1);
  ASSERT_EQ(open_module_file(1, 3), 0);
  ModuleRecord rec;
  read_module(1, 3, 1, rec);
  EXPECT_EQ(rec.needed.size(), 3u);
  read_module(1, 3, 3, rec);  // past the end of the file
  EXPECT_EQ(rec.path, std::string(64, '\0'));
  EXPECT_EQ(rec.flag, 0);
  EXPECT_EQ(rec.needed, (std::vector<std::uint8_t>{0, 0, 0}));
  for (int record : {0, -1, 4, 32767}) {
    read_module(1, 3, record, rec);
    EXPECT_EQ(rec.needed, (std::vector<std::uint8_t>{0, 0, 0})) << record;
    EXPECT_EQ(rec.path, std::string(64, '\0')) << record;
  }
  close_file(1);
  // Vector positions outside 1..N, and bytes other than 1.
  ModuleRecord r = module("", 'R', {1, 2, 0});
  EXPECT_FALSE(r.needs(0));
  EXPECT_FALSE(r.needs(-3));
  EXPECT_FALSE(r.needs(4));
  EXPECT_TRUE(r.needs(1));
  EXPECT_FALSE(r.needs(2));
  EXPECT_EQ(r.byte(2), 2);
  EXPECT_EQ(r.byte(40000), 0);
}

TEST(ModuleFile, NegativeOrZeroModuleCount) {
  ScriptedHost h;
  EXPECT_EQ(module_record_length(-5), 65);
  EXPECT_EQ(module_record_length(0), 65);
  ASSERT_EQ(open_module_file(1, -5), 0);
  ModuleRecord rec;
  read_module(1, -5, 1, rec);
  EXPECT_TRUE(rec.needed.empty());
  EXPECT_NE(write_module(1, -5, 1, rec), 0);
  close_file(1);
  EXPECT_EQ(empty_module(2).needed.size(), 2u);
  EXPECT_EQ(empty_module(2).path, std::string(64, ' '));
}

TEST(PointerFile, TwoCountsInFourBytes) {
  ScriptedHost h;
  EXPECT_EQ(write_pointer_file({12, 140}), 0);
  EXPECT_EQ(h.drive().read("TALMOREX.PTR"), std::string("\x0c\x00\x8c\x00", 4));
  PointerRecord ptr;
  EXPECT_EQ(read_pointer_file(ptr), 0);
  EXPECT_EQ(ptr.module_count, 12);
  EXPECT_EQ(ptr.public_count, 140);
  EXPECT_FALSE(file_is_open(1));
  // Overwritten in place.
  EXPECT_EQ(write_pointer_file({500, 32766}), 0);
  EXPECT_EQ(h.drive().read("TALMOREX.PTR"), std::string("\xf4\x01\xfe\x7f", 4));
}

TEST(PointerFile, MissingShortAndNegative) {
  ScriptedHost h;
  PointerRecord ptr{5, 5};
  EXPECT_EQ(read_pointer_file(ptr), doserr::kFileNotFound);
  EXPECT_EQ(ptr.module_count, 0);
  EXPECT_EQ(ptr.public_count, 0);
  EXPECT_FALSE(h.drive().exists("TALMOREX.PTR"));
  h.drive().write("TALMOREX.PTR", std::string("\x03", 1));
  EXPECT_EQ(read_pointer_file(ptr), 0);
  EXPECT_EQ(ptr.module_count, 3);
  EXPECT_EQ(ptr.public_count, 0);
  EXPECT_FALSE(ptr.whole);
  h.drive().write("TALMOREX.PTR", std::string("\xff\xff\x00\x80", 4));
  EXPECT_EQ(read_pointer_file(ptr), 0);
  EXPECT_EQ(ptr.module_count, 0);
  EXPECT_EQ(ptr.public_count, 0);
  // Found whatever the case of the name on disk.
  fs::remove(h.drive().path() / "TALMOREX.PTR");
  h.drive().write("talmorex.ptr", std::string("\x02\x00\x07\x00", 4));
  EXPECT_EQ(read_pointer_file(ptr), 0);
  EXPECT_EQ(ptr.module_count, 2);
  EXPECT_EQ(ptr.public_count, 7);
  EXPECT_TRUE(ptr.whole);
}

// Database files far larger than their formats address, as sparse files: the
// readers read the records they ask for, in a child whose address space may
// grow by 32 MB only (the files read whole would need gigabytes).
TEST(DatabaseFiles, HugeFilesAreReadAsFarAsTheyAddress) {
  ScriptedHost h;
  constexpr std::uint64_t kGiB = 1ULL << 30;
  h.drive().write_sparse("TALMOREX.PTR", 3 * kGiB, std::string("\x03\x00\x8C\x00", 4));
  const std::string odb = padded("\\A.OBJ", 64) + "R" + std::string("\0\1\1", 3) + padded("\\B.OBJ", 64) + "R" +
                          std::string("\0\0\1", 3) + padded("\\C.OBJ", 64) + "R" + std::string(3, '\0');
  h.drive().write_sparse("TALMOREX.ODB", 3 * kGiB, odb);
  const int status = run_with_memory_budget(32u << 20, [] {
    PointerRecord ptr;
    if (read_pointer_file(ptr) != 0 || !ptr.whole || ptr.module_count != 3 || ptr.public_count != 140) return 1;
    if (open_module_file(2, ptr.module_count) != 0 || record_count(2) != kMaxModules) return 2;
    ModuleRecord rec;
    read_module(2, 3, 1, rec);
    if (rec.path != padded("\\A.OBJ", 64) || rec.needed != std::vector<std::uint8_t>{0, 1, 1}) return 3;
    read_module(2, 3, 3, rec);
    return rec.path == padded("\\C.OBJ", 64) ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

TEST(ModuleFile, NoRecordPastTheLastModuleTheBuilderCanList) {
  // A pointer file claiming 600 modules: record 501 is past any database,
  // whatever the file holds there.
  ScriptedHost h;
  const int n = 600;
  const std::size_t length = static_cast<std::size_t>(module_record_length(n));
  h.drive().write("TALMOREX.ODB", std::string(length * 501, 'x'));
  ASSERT_EQ(open_module_file(1, n), 0);
  EXPECT_EQ(record_count(1), kMaxModules);
  ModuleRecord rec;
  read_module(1, n, 500, rec);
  EXPECT_EQ(rec.flag, 'x');
  read_module(1, n, 501, rec);
  EXPECT_EQ(rec.flag, 0);
  EXPECT_EQ(rec.path, std::string(64, '\0'));
  EXPECT_NE(write_module(1, n, 501, rec), 0);
}

}  // namespace
}  // namespace tx::test
