// The reader over the corpus's real libraries: every member with its names,
// the PUBLICs a dictionary does not find as warnings, the broken files as
// damaged, and each library's members written again by this librarian and
// read back. Skips when the corpus is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "libtest.h"
#include "omflib/omflib.h"
#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kCorpus = TALMOREX_CORPUS_DIR;

Bytes read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> libraries() {
  std::vector<fs::path> found;
  for (const auto& e : fs::recursive_directory_iterator(kCorpus)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && ext == ".LIB") found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool damaged_on_purpose(const fs::path& p) { return p.parent_path().filename() == "eol-damaged"; }

// Module counts as the corpus's notes give them.
const std::map<std::string, std::size_t> kMembers = {
    {"dewittn__qbasic-90s-time-capsule/BCOM45.LIB", 187}, {"dewittn__qbasic-90s-time-capsule/QB.LIB", 3},
    {"cobol5__qbasic-1/MARIO.LIB", 403},                 {"cobol5__qbasic-1/REL.LIB", 92},
    {"microsoft__MS-DOS/SLIBCE.LIB", 402},               {"yinghuoai__31prj_huibian_demo/CS.LIB", 275},
    {"tomkep__jwasm/CALL5.lib", 1},                      {"Tonhao165__nucleoSO2/EMU.LIB", 3},
};

TEST(RealLibraries, ReadListedAndWrittenAgain) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  int intact = 0, damaged = 0;
  for (const auto& path : libraries()) {
    const std::string rel = fs::relative(path, kCorpus).string();
    SCOPED_TRACE(rel);
    const Bytes bytes = read(path);
    Library lib;
    std::string why;
    if (damaged_on_purpose(path)) {
      EXPECT_FALSE(read_library(bytes, lib, why));
      EXPECT_FALSE(why.empty());
      ++damaged;
      continue;
    }
    ASSERT_TRUE(read_library(bytes, lib, why)) << why;
    ++intact;
    if (auto it = kMembers.find(rel); it != kMembers.end()) {
      EXPECT_EQ(lib.members.size(), it->second);
    }
    std::size_t names = 0;
    for (const auto& m : lib.members) {
      EXPECT_FALSE(m.module.name.empty()) << m.offset;
      names += m.module.publics.size();
    }
    EXPECT_GT(names, 0u);
    // A linker's search finds every PUBLIC; communal names are none.
    EXPECT_EQ(library_warnings(lib), std::vector<std::string>{});
    // Every module has its own entry where its name leads (MODPLAY's
    // librarian wrote no LIBMOD comments, but the entries).
    EXPECT_EQ(lib.module_entries.size(), lib.members.size());
    for (const auto& m : lib.members) {
      const auto page = dictionary_find(lib.dictionary, lib.dictionary_blocks, m.module.name + "!");
      EXPECT_EQ(page, m.offset / static_cast<std::uint32_t>(lib.page_size)) << m.module.name;
    }

    // The same members through this librarian: byte for byte, every name found.
    auto source = std::make_shared<MemorySource>(bytes);
    std::vector<LibraryInput> members;
    for (const auto& m : lib.members) members.push_back({m.module, source, m.offset, ""});
    MemorySink sink;
    LibraryLayout layout;
    ASSERT_EQ(write_library(members, 0, sink, layout), WriteStatus::Ok);
    Library again;
    ASSERT_TRUE(read_library(sink.bytes, again, why)) << why;
    ASSERT_EQ(again.members.size(), lib.members.size());
    for (std::size_t i = 0; i < lib.members.size(); ++i) {
      const auto& a = lib.members[i];
      const auto& b = again.members[i];
      EXPECT_TRUE(std::equal(bytes.begin() + a.offset, bytes.begin() + a.offset + static_cast<long>(a.module.size),
                             sink.bytes.begin() + b.offset, sink.bytes.begin() + b.offset + static_cast<long>(b.module.size)));
      EXPECT_EQ(b.module.name, a.module.name);
    }
    EXPECT_EQ(library_warnings(again), std::vector<std::string>{});
  }
  EXPECT_EQ(damaged, 3);
  EXPECT_GE(intact, 40);
}

TEST(RealLibraries, TheListingCommand) {
  const fs::path dir = kCorpus / "microsoft__MS-DOS";
  if (!fs::exists(dir / "SLIBCE.LIB")) GTEST_SKIP() << "no corpus";
  test::ScriptedHost host;
  host.extra_drives = ";D=" + dir.string() + ";E=" + (kCorpus / "Tonhao165__nucleoSO2" / "eol-damaged").string();
  host.reset();
  std::istringstream in;
  std::ostringstream out;
  EXPECT_EQ(run_librarian({"--list", "D:\\SLIBCE.LIB"}, in, out, false), 0);
  std::istringstream text(out.str());
  int modules = 0;
  std::vector<std::string> warnings;
  for (std::string line; std::getline(text, line);) {
    if (line.find("  Offset: ") != std::string::npos) ++modules;
    if (line.rfind("Warning: ", 0) == 0) warnings.push_back(line);
  }
  EXPECT_EQ(modules, 402);
  EXPECT_EQ(warnings, std::vector<std::string>{});
  std::ostringstream broken;
  EXPECT_EQ(run_librarian({"--list", "E:\\CS.LIB"}, in, broken, false), 1);
  EXPECT_EQ(broken.str().rfind("Error: E:\\CS.LIB: damaged library: ", 0), 0u) << broken.str();
}

TEST(RealLibraries, FourObjectsOfOneTheadrNameMakeFourModules) {
  // CVARSTCK, LVARSTCK, MVARSTCK and SVARSTCK all say THEADR nmalloc.ASM:
  // each module is named after its file, as the command names it.
  const fs::path dir = kCorpus / "microsoft__MS-DOS";
  if (!fs::exists(dir / "CVARSTCK.OBJ")) GTEST_SKIP() << "no corpus";
  test::ScriptedHost host;
  host.extra_drives = ";D=" + dir.string();
  host.reset();
  std::istringstream in;
  std::ostringstream out;
  ASSERT_EQ(run_librarian({"VAR", "+D:\\CVARSTCK", "+D:\\lvarstck", "+D:MVARSTCK.OBJ", "+D:\\SVARSTCK;"}, in, out, false), 0)
      << out.str();
  EXPECT_EQ(out.str().find("module already"), std::string::npos) << out.str();
  const std::string bytes = host.drive().read("VAR.LIB");
  const Library lib = libtest::read(Bytes(bytes.begin(), bytes.end()));
  std::vector<std::string> names;
  for (const auto& m : lib.members) {
    names.push_back(m.module.name);
    EXPECT_TRUE(m.module.has_libmod);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CVARSTCK", "lvarstck", "MVARSTCK", "SVARSTCK"}));
  EXPECT_EQ(library_warnings(lib), std::vector<std::string>{});
}

TEST(RealLibraries, ModuleNamesComeFromLibmodComments) {
  const fs::path file = kCorpus / "microsoft__MS-DOS" / "CASSFAR.LIB";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  const Library lib = libtest::read(read(file));
  ASSERT_FALSE(lib.members.empty());
  EXPECT_EQ(lib.members[0].module.name, "PCcolor");  // THEADR pccolor.asm
}

}  // namespace
}  // namespace tx
