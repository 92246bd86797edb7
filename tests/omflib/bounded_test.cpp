// Files far larger than memory, as sparse files that cost no disk: the
// librarian reads them record by record, refuses what the format cannot
// address before reading it, and stays within 16 MB of memory in a child
// whose address space may grow by no more (a file read whole would need
// gigabytes). Under the sanitizers no limit applies, and only the answers
// are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "omflib/omflib.h"
#include "support/omf.h"
#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
namespace omf = test::omf;

constexpr std::uint64_t kGiB = 1ULL << 30;
constexpr std::size_t kBudget = 16u << 20;

// Runs the librarian in a child within the budget; the output's lines
// joined by |, after the exit status.
std::string run_bounded(const std::vector<std::string>& args) {
  test::TempDir out;
  const std::string file = (out.path() / "out.txt").string();
  const int status = test::run_with_memory_budget(kBudget, [&] {
    std::istringstream in;
    std::ostringstream text;
    const int s = run_librarian(args, in, text, false);
    close_all_files();
    FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) return 99;
    std::fputs(text.str().c_str(), f);
    std::fclose(f);
    return s;
  });
  std::string result = std::to_string(status);
  std::istringstream lines(fs::exists(file) ? test::read_host_file(file) : "");
  for (std::string line; std::getline(lines, line);) result += "|" + line;
  return result;
}

std::string as_text(const omf::Bytes& b) { return std::string(b.begin(), b.end()); }

// A library header of page size 16 whose dictionary lies at the offset.
std::string library_header(std::uint64_t dictionary) {
  std::string h(16, '\0');
  h[0] = '\xF0';
  h[1] = 13;
  for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(3 + i)] = static_cast<char>((dictionary >> (8 * i)) & 0xFF);
  h[7] = 2;
  return h;
}

class Bounded : public ::testing::Test {
 protected:
  test::ScriptedHost host;
};

TEST_F(Bounded, WhatTheFormatCannotAddressIsRefusedBeforeItIsRead) {
  // 3 GB: more than 65,535 pages of 32,768 bytes, as an object file and as
  // a library.
  const omf::Bytes module = omf::make_module({"START"}, {});
  host.drive().write_sparse("HUGE.OBJ", 3 * kGiB, as_text(module));
  host.drive().write_sparse("HUGE.LIB", 3 * kGiB, library_header(3 * kGiB - 1024));
  host.drive().write("A.OBJ", omf::make_module({"alpha"}, {}));
  const std::string limit = "3221225472 bytes; a library holds at most 65,535 pages of 32,768 bytes";
  EXPECT_EQ(run_bounded({"X", "+A", "+HUGE;"}), "1|Error: C:\\HUGE.OBJ: too large: " + limit + "|C:\\X.LIB: not written");
  EXPECT_EQ(run_bounded({"--list", "HUGE.LIB"}), "1|Error: C:\\HUGE.LIB: too large: " + limit);
  EXPECT_EQ(run_bounded({"HUGE.LIB", "+A;"}), "1|Error: C:\\HUGE.LIB: too large: " + limit + "|C:\\HUGE.LIB: not written");
  EXPECT_EQ(run_bounded({"X", "+HUGE.LIB;"}), "1|Error: C:\\HUGE.LIB: too large: " + limit + "|C:\\X.LIB: not written");
  EXPECT_FALSE(host.drive().exists("X.LIB"));
  EXPECT_EQ(fs::file_size(host.drive().path() / "HUGE.OBJ"), 3 * kGiB);
}

TEST_F(Bounded, FilesWithinTheLimitAreReadRecordByRecord) {
  // 1.5 GB files, the first records real, then a hole: the record walk
  // ends where the hole begins.
  omf::Writer start;
  start.theadr("BIG.ASM").pubdef({"BIG"});
  host.drive().write_sparse("BIG.OBJ", 3 * kGiB / 2, start.str());
  const omf::Bytes member = omf::make_module({"M"}, {});
  std::string lib = library_header(3 * kGiB / 2 - 1024) + as_text(member);
  lib.resize((lib.size() + 15) / 16 * 16, '\0');
  const std::size_t hole = lib.size();
  host.drive().write_sparse("BIG.LIB", 3 * kGiB / 2, lib);
  EXPECT_EQ(run_bounded({"X", "+BIG;"}),
            "1|Error: C:\\BIG.OBJ: not an object module (offset " + std::to_string(start.bytes().size()) +
                ": 0x00 is no record type)|C:\\X.LIB: not written");
  EXPECT_EQ(run_bounded({"--list", "BIG.LIB"}), "1|Error: C:\\BIG.LIB: damaged library: offset " + std::to_string(hole) +
                                                    ": record type 0x00 where a module or the end record should start");
}

TEST_F(Bounded, AModuleLargerThanMemoryGoesIntoALibrary) {
  // 24 MB of code in records of 60000 bytes: written into the library as
  // it is read, never held whole.
  omf::ModuleParts parts;
  parts.name = "LARGE.ASM";
  parts.publics = {"LARGE"};
  parts.data_bytes = 24u << 20;
  parts.data_record = 60000;
  {
    const omf::Bytes bytes = omf::make_module(parts);
    host.drive().write("LARGE.OBJ", bytes);
  }
  host.drive().write("A.OBJ", omf::make_module({"alpha"}, {}));
  EXPECT_EQ(run_bounded({"BIG", "+A", "+LARGE;"}), "0|C:\\BIG.LIB: 2 modules, 2 PUBLIC names");
  // Listed within the budget too.
  const std::string listed = run_bounded({"--list", "BIG.LIB"});
  EXPECT_EQ(listed.substr(0, 2), "0|") << listed.substr(0, 300);
  EXPECT_NE(listed.find("LARGE   Offset: "), std::string::npos);
  EXPECT_GT(fs::file_size(host.drive().path() / "BIG.LIB"), 24u << 20);
}

}  // namespace
}  // namespace tx
