// The scanner on files made by real translators: small NASM modules kept
// beside their sources, and the shared corpus of object files and libraries
// (read in place; the tests skip when it is not there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "objscan/objscan.h"
#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

struct Result {
  int error = -1;
  int public_count = -1;
  int external_count = -1;
  Names publics;
  Names externals;
};

Result collect(const NameList& publics, int pc, const NameList& externals, int ec, int error) {
  Result r{error, pc, ec, {}, {}};
  for (int i = 1; i <= pc && i < static_cast<int>(publics.size()); ++i) r.publics.push_back(publics[static_cast<std::size_t>(i)]);
  for (int i = 1; i <= ec && i < static_cast<int>(externals.size()); ++i) r.externals.push_back(externals[static_cast<std::size_t>(i)]);
  return r;
}

Result scan_host_file(const fs::path& path, int public_cap = 60, int external_cap = 60) {
  std::string text = test::read_host_file(path);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  NameList publics(static_cast<std::size_t>(public_cap) + 1), externals(static_cast<std::size_t>(external_cap) + 1);
  int pc = -1, ec = -1, err = -1;
  scan_object_bytes(bytes, publics, pc, externals, ec, err);
  return collect(publics, pc, externals, ec, err);
}

const fs::path kData = fs::path(TALMOREX_SOURCE_DIR) / "tests" / "objscan" / "data";

struct Fixture {
  const char* file;
  Names publics;
  Names externals;
};

// NAMES: PrintIt is public and PRINTIT external; Helper and HELPER are one
// name; DOS$CALL is dropped; ABSVAL is an absolute public with a base frame.
// MANYSEG: the public Last sits in segment 130, a two-byte segment index.
const Fixture kFixtures[] = {
    {"NAMES", {"printit", "mysub", "count", "absval"}, {"helper", "other"}},
    {"MANYSEG", {"first", "last"}, {"fardata"}},
};

TEST(ProcObjNasm, AssembledModules) {
  for (const auto& f : kFixtures) {
    test::ScriptedHost h;
    h.drive().write(std::string("OBJ/") + f.file + ".OBJ", test::read_host_file(kData / (std::string(f.file) + ".OBJ")));
    NameList publics(61), externals(61);
    int pc = -1, ec = -1, err = -1;
    PROCOBJ(std::string("C:\\OBJ\\") + f.file + ".OBJ", publics, pc, externals, ec, err);
    Result r = collect(publics, pc, externals, ec, err);
    EXPECT_EQ(r.error, 0) << f.file;
    EXPECT_EQ(r.publics, f.publics) << f.file;
    EXPECT_EQ(r.externals, f.externals) << f.file;
  }
}

// The kept .OBJ files still say what their sources say.
TEST(ProcObjNasm, SourcesMatchTheKeptObjects) {
  if (std::system("nasm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm not installed";
  test::TempDir out;
  for (const auto& f : kFixtures) {
    fs::path obj = out.path() / (std::string(f.file) + ".OBJ");
    std::string cmd = "nasm -f obj '" + (kData / (std::string(f.file) + ".ASM")).string() + "' -o '" + obj.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Result r = scan_host_file(obj);
    EXPECT_EQ(r.publics, f.publics) << f.file;
    EXPECT_EQ(r.externals, f.externals) << f.file;
  }
}

fs::path corpus_dir() { return fs::path(TALMOREX_CORPUS_DIR); }

#define SKIP_WITHOUT_CORPUS()                                               \
  if (!fs::is_directory(corpus_dir())) GTEST_SKIP() << "no OMF corpus at " << corpus_dir()

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus_dir())) {
    if (e.is_regular_file() && e.path().filename() != "SOURCES.md") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ProcObjCorpus, EveryFileScansCleanly) {
  SKIP_WITHOUT_CORPUS();
  auto files = corpus_files();
  EXPECT_GE(files.size(), 100u);
  for (const auto& path : files) {
    const int cap = 5000;
    Result r = scan_host_file(path, cap, cap);
    const std::string name = path.lexically_relative(corpus_dir()).string();
    ASSERT_EQ(r.error, 0) << name;
    EXPECT_LE(r.public_count, cap) << name;
    EXPECT_LE(r.external_count, cap) << name;
    std::set<std::string> defined(r.publics.begin(), r.publics.end());
    std::set<std::string> seen;
    for (const auto* list : {&r.publics, &r.externals}) {
      for (const auto& n : *list) {
        EXPECT_EQ(n.find('$'), std::string::npos) << name << ": " << n;
        EXPECT_TRUE(std::none_of(n.begin(), n.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << name << ": " << n;
      }
    }
    for (const auto& n : r.externals) {
      EXPECT_FALSE(n.empty()) << name;
      EXPECT_EQ(defined.count(n), 0u) << name << ": " << n << " is public";
      EXPECT_TRUE(seen.insert(n).second) << name << ": " << n << " twice";
    }
  }
}

struct Known {
  const char* file;
  int public_count;
  Names publics;  // all of them, or empty when only the count is checked
  Names externals;
};

TEST(ProcObjCorpus, KnownModules) {
  SKIP_WITHOUT_CORPUS();
  const Known known[] = {
      // QuickBASIC 4.5: every SUB is also an EXTDEF; 63 names with $ dropped.
      {"dewittn__qbasic-90s-time-capsule/TORUS.OBJ", 16,
       {"getconfig", "setpalette", "torusdefine", "toruscalc", "toruscolor", "torussort", "torusdraw", "tiledraw",
        "torusrotate", "delay", "counttiles", "message", "setconfig", "inside", "degtorad", "rotated"},
       {"fidrqq"}},
      // Only one of its 16 names is without $.
      {"cobol5__qbasic-2/SPDTEST.OBJ", 0, {}, {"fidrqq"}},
      // One PUBDEF whose checksum is wrong.
      {"id-Software__wolf3d/GAMEPAL.OBJ", 1, {"_gamepal"}, {}},
      {"microsoft__MS-DOS/CVARSTCK.OBJ", 3, {"__nfree", "__asegds", "__nmalloc"},
       {"__amallocbrk", "stkhqq", "__amalloc", "_end"}},
      // MS-DOS 2.0 MASM output, zero-padded after MODEND.
      {"microsoft__MS-DOS/SYSIMES.OBJ", 6, {"badcom", "badld", "badopm", "badsiz", "crlfm", "syssize"}, {}},
      {"microsoft__MS-DOS/FORMAT.OBJ", 4, {"crlf", "drive", "print", "switchmap"},
       {"badsector", "badspc",   "badver", "crlfmsg", "dataspc",  "diskformat",  "done",       "dskspc",  "fatid",
        "fatspace",  "freespace", "frmterr", "hardflag", "hrddrv",  "hrdmsg",      "init",       "invchr",  "invdrv",
        "invpar",    "labprmt",   "memex",  "notsys",  "nouse",    "sngdrv",      "sngmsg",     "startsector",
        "switchlist", "sysdrv",   "sysmsg", "sysspc",  "systran",  "waityn",      "wrtfat"}},
      // Turbo Assembler, with absolute publics (base frame) among the others.
      {"Tonhao165__nucleoSO2/INIT.OBJ", 26, {},
       {"init_alloc", "wmark", "wnorm0ptr", "zmain", "pexit", "do_reboot", "zinitscreen", "heapend1"}},
      // Damaged by a line-end conversion: the last record runs past the end.
      {"Tonhao165__nucleoSO2/eol-damaged/C0C.OBJ", 39, {}, {"_main", "__setargv", "__setenvp", "_exit", "__stklen"}},
  };
  for (const auto& k : known) {
    fs::path path = corpus_dir() / k.file;
    ASSERT_TRUE(fs::exists(path)) << k.file;
    Result r = scan_host_file(path);
    EXPECT_EQ(r.error, 0) << k.file;
    EXPECT_EQ(r.public_count, k.public_count) << k.file;
    if (!k.publics.empty()) {
      EXPECT_EQ(r.publics, k.publics) << k.file;
    }
    EXPECT_EQ(r.externals, k.externals) << k.file;
  }
  // The absolute publics of INIT.OBJ are read past their base frame.
  Result init = scan_host_file(corpus_dir() / "Tonhao165__nucleoSO2/INIT.OBJ");
  ASSERT_EQ(init.publics.size(), 26u);
  EXPECT_EQ(init.publics[8], "fidrqq");
  EXPECT_EQ(init.publics[9], "fiwrqq");
}

TEST(ProcObjCorpus, CapacitiesOnARealModule) {
  SKIP_WITHOUT_CORPUS();
  const fs::path torus = corpus_dir() / "dewittn__qbasic-90s-time-capsule/TORUS.OBJ";
  // 17 distinct externals are gathered before the 16 public ones are removed.
  EXPECT_EQ(scan_host_file(torus, 60, 17).error, 0);
  EXPECT_EQ(scan_host_file(torus, 60, 16).error, 1);
  EXPECT_EQ(scan_host_file(torus, 16, 60).error, 0);
  EXPECT_EQ(scan_host_file(torus, 15, 60).error, 2);
}

TEST(ProcObjCorpus, DamagedFilesScanToTheirEnd) {
  SKIP_WITHOUT_CORPUS();
  const fs::path dir = corpus_dir() / "Tonhao165__nucleoSO2/eol-damaged";
  ASSERT_TRUE(fs::is_directory(dir));
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    for (int cap : {5, 60, 1000}) {
      Result r = scan_host_file(e.path(), cap, cap);
      EXPECT_TRUE(r.error == 0 || r.error == 1 || r.error == 2) << e.path();
      if (r.error == 0) {
        EXPECT_LE(r.public_count, cap);
        EXPECT_LE(r.external_count, cap);
      }
    }
    ++files;
  }
  EXPECT_EQ(files, 6);
}

}  // namespace
}  // namespace tx
