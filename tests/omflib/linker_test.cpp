// Libraries written by the librarian (the real binary) handed to real
// consumers: an OMF linker (JWlink) links a program that calls every routine
// of the library with no undefined name, into the same program as one linked
// from the object files themselves; objconv's check of the dictionary finds
// no error. Both tools are built from ../shared/peers into the build tree
// once; the tests skip, saying so, without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libtest.h"
#include "objscan/objscan.h"
#include "omflib/omflib.h"
#include "support/omf.h"
#include "support/peers.h"
#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
namespace omf = test::omf;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The EXTDEF names of an object module, as spelled.
Lines externals_of(const Bytes& bytes) {
  Lines names;
  for (std::size_t p = 0; p + 3 <= bytes.size();) {
    const std::uint8_t type = bytes[p];
    const std::size_t length = bytes[p + 1] | static_cast<std::size_t>(bytes[p + 2]) << 8;
    if (p + 3 + length > bytes.size() || length == 0) break;
    if (type == tx::omf::kEXTDEF) {
      RecordFields f(std::span(bytes.data() + p + 3, length - 1));
      while (!f.done()) {
        names.emplace_back(f.name());
        f.index();
      }
    }
    p += 3 + length;
    if (type == tx::omf::kMODEND || type == tx::omf::kMODEND32) break;
  }
  return names;
}

// A program's main module: a call (a fix-up) to every name to call from its
// code segment, and a definition in DGROUP's data of each name the
// library's modules need that none defines (what the rest of a program
// would define).
Bytes main_module(const Lines& calls, const Lines& stubs) {
  omf::Writer w;
  w.theadr("TESTMAIN.ASM").lnames({"", "TESTCODE", "CODE", "_DATA", "DATA", "DGROUP"});
  w.segdef(static_cast<std::uint16_t>(2 * calls.size() + 2), 2, 3).segdef(static_cast<std::uint16_t>(2 * stubs.size() + 2), 4, 5);
  w.record(0x9A, {6, 0xFF, 2});  // DGROUP: the data segment
  for (std::size_t at = 0; at < calls.size(); at += 100) {
    std::vector<omf::Ext> ext;
    for (std::size_t i = at; i < std::min(calls.size(), at + 100); ++i) ext.emplace_back(calls[i]);
    w.extdef(ext);
  }
  for (std::size_t at = 0; at < stubs.size(); at += 100) {
    std::vector<omf::Pub> pub;
    for (std::size_t i = at; i < std::min(stubs.size(), at + 100); ++i) pub.emplace_back(stubs[i], static_cast<std::uint32_t>(2 * i));
    w.pubdef(pub, omf::Base{1, 2, 0});
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    w.ledata(1, static_cast<std::uint16_t>(2 * i), 2).fixupp_extern(0, omf::Index(static_cast<int>(i + 1)));
  }
  w.ledata(2, 0, 2 * stubs.size() + 2, 0);
  return w.modend().bytes();
}

struct Linked {
  int status = -1;
  std::string output;  // the linker's messages
  std::string map;
  std::string exe;
};

// Links MAIN.OBJ with the object files or the library, in the directory.
Linked link(const std::string& jwlink, const fs::path& dir, const Lines& objects, const std::string& library,
            const std::string& name) {
  std::string directives = "format dos\nname " + name + ".EXE\noption quiet,map=" + name + ".MAP\nfile MAIN.OBJ\n";
  for (const auto& o : objects) directives += "file " + o + "\n";
  if (!library.empty()) directives += "library " + library + "\n";
  std::ofstream(dir / (name + ".LNK")) << directives;
  const test::Result r = test::run_process(jwlink, {"@" + name + ".LNK"}, {"PATH=/usr/bin:/bin"}, dir.string());
  Linked l;
  l.status = r.status;
  l.output = r.out + r.err;
  if (fs::exists(dir / (name + ".MAP"))) l.map = test::read_host_file(dir / (name + ".MAP"));
  if (fs::exists(dir / (name + ".EXE"))) l.exe = test::read_host_file(dir / (name + ".EXE"));
  return l;
}

// The first symbol of each module the map says was taken from the library,
// in the map's order.
Lines first_symbols_from(const std::string& map, const std::string& library) {
  Lines symbols;
  std::istringstream in(map);
  bool want = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Module: ", 0) == 0) {
      want = line.find(library + "(") != std::string::npos;
      continue;
    }
    if (want && line.size() > 15 && line[4] == ':') {
      std::string symbol = line.substr(15);
      while (!symbol.empty() && (symbol.back() == ' ' || symbol.back() == '\r')) symbol.pop_back();
      symbols.push_back(symbol);
      want = false;
    }
  }
  return symbols;
}

class RealLinker : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    jwlink = test::peer("jwlink", why);
    if (jwlink.empty()) GTEST_SKIP() << "no linker: " << why;
    objconv = test::peer("objconv", why);
    if (objconv.empty()) GTEST_SKIP() << "no objconv: " << why;
  }

  // Runs `talmorex lib` in the drive with the answers on stdin.
  test::Result librarian(const std::string& answers) {
    return test::run_process(TALMOREX_BINARY, {"lib"}, {"TALMOREX_DRIVES=C=" + drive.path().string(), "PATH=/usr/bin:/bin"},
                             drive.path().string(), answers);
  }

  // The object files (name and bytes, written to the drive) made into
  // OURS.LIB by the librarian, a program calling each of their PUBLIC names
  // linked with it and with the object files themselves: no name undefined,
  // the same program, and objconv finds the dictionary sound.
  void check(const std::vector<std::pair<std::string, Bytes>>& objects) {
    std::string answers = "OURS\nY\n";
    std::map<std::string, std::size_t> defined_by;  // PUBLIC name -> object
    Lines calls, stubs;
    std::set<std::string> needed;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      drive.write(objects[i].first, objects[i].second);
      answers += "+" + objects[i].first + (i + 1 < objects.size() ? " &\n" : "\n");
      ObjectModule m;
      ASSERT_TRUE(read_object_module(objects[i].second, m)) << objects[i].first;
      for (const auto& p : m.publics) {
        if (defined_by.emplace(p, i).second) calls.push_back(p);
      }
      for (const auto& e : externals_of(objects[i].second)) needed.insert(e);
    }
    // The linker defines the end of the data itself.
    const std::set<std::string> linker_defines = {"_edata", "_end"};
    for (const auto& e : needed) {
      if (defined_by.count(e) == 0 && linker_defines.count(e) == 0) stubs.push_back(e);
    }
    answers += "\n\n";
    const test::Result made = librarian(answers);
    ASSERT_EQ(made.status, 0) << made.out;
    drive.write("MAIN.OBJ", main_module(calls, stubs));

    const Linked from_library = link(jwlink, drive.path(), {}, "OURS.LIB", "LIBLINK");
    EXPECT_EQ(from_library.status, 0) << from_library.output;
    EXPECT_EQ(from_library.output.find("ndefined"), std::string::npos) << from_library.output;
    ASSERT_FALSE(from_library.exe.empty()) << from_library.output;
    // The same modules, in the order the linker took them from the library.
    Lines order;
    std::set<std::size_t> taken;
    for (const auto& symbol : first_symbols_from(from_library.map, "OURS.LIB")) {
      const auto it = defined_by.find(symbol);
      ASSERT_NE(it, defined_by.end()) << symbol;
      if (taken.insert(it->second).second) order.push_back(objects[it->second].first);
    }
    // Every module with a name to call (a module of none is never taken).
    std::set<std::size_t> callable;
    for (const auto& [name, object] : defined_by) callable.insert(object);
    EXPECT_EQ(taken, callable);
    const Linked from_objects = link(jwlink, drive.path(), order, "", "OBJLINK");
    EXPECT_EQ(from_objects.status, 0) << from_objects.output;
    EXPECT_TRUE(from_objects.exe == from_library.exe) << "the programs differ";

    const test::Result dump = test::run_process(objconv, {"-ds", "OURS.LIB"}, {"PATH=/usr/bin:/bin"}, drive.path().string());
    EXPECT_EQ(dump.status, 0);
    std::istringstream lines(dump.out + dump.err);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("Error", 0), 0u) << line;
  }

  std::string jwlink, objconv;
  test::TempDir drive;
};

// Names of 1 to 40 characters, letters, digits and underscores, distinct
// with case aside, from a fixed seed.
Lines routine_names(std::size_t count) {
  static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
  static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
  std::uint32_t seed = 20;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  Lines names;
  std::set<std::string> seen;
  while (names.size() < count) {
    // A length each time: there are only 27 names of one character.
    const std::size_t length = 1 + next() % 40;
    std::string n(1, first[next() % (sizeof first - 1)]);
    while (n.size() < length) n += rest[next() % (sizeof rest - 1)];
    if (seen.insert(ascii_upper(n)).second) names.push_back(n);
  }
  return names;
}

// Object files of the names, so many to a module.
std::vector<std::pair<std::string, Bytes>> routines(std::size_t count, std::size_t per_module) {
  const Lines names = routine_names(count);
  std::vector<std::pair<std::string, Bytes>> objects;
  for (std::size_t at = 0; at < names.size(); at += per_module) {
    omf::ModuleParts parts;
    char file[16];
    std::snprintf(file, sizeof file, "R%04zu.OBJ", objects.size());
    parts.name = std::string("routines\\") + file;
    parts.publics.assign(names.begin() + static_cast<long>(at),
                         names.begin() + static_cast<long>(std::min(names.size(), at + per_module)));
    parts.data_bytes = 16 * parts.publics.size();
    objects.emplace_back(file, omf::make_module(parts));
  }
  return objects;
}

TEST_F(RealLinker, OneRoutineAModule) {
  for (const std::size_t count : {1000u, 3000u}) {
    SCOPED_TRACE(count);
    check(routines(count, 1));
    for (const auto& e : fs::directory_iterator(drive.path())) fs::remove_all(e.path());
  }
}

TEST_F(RealLinker, FiftyRoutinesAModule) { check(routines(3000, 50)); }

TEST_F(RealLinker, TheRunTimeModulesOfARealLibrary) {
  const fs::path file = fs::path(TALMOREX_CORPUS_DIR) / "dewittn__qbasic-90s-time-capsule" / "BCOM45.LIB";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus at " << TALMOREX_CORPUS_DIR;
  const std::string text = test::read_host_file(file);
  const Bytes bytes(text.begin(), text.end());
  const Library lib = libtest::read(bytes);
  std::vector<std::pair<std::string, Bytes>> objects;
  for (const auto& m : lib.members) {
    char name[16];
    std::snprintf(name, sizeof name, "RT%03zu.OBJ", objects.size());
    objects.emplace_back(name, libtest::member_bytes(bytes, m));
  }
  ASSERT_EQ(objects.size(), 187u);
  check(objects);
}

TEST_F(RealLinker, TheDemosLibrary) {
  // ORDERS.LIB as choice 4 makes it: every module of the demo but ORDERS.
  const fs::path demo = fs::path(TALMOREX_SOURCE_DIR) / "demo";
  std::vector<std::pair<std::string, Bytes>> objects;
  for (const char* rel : {"LIB/SCREEN/KEYS.OBJ", "LIB/SCREEN/BOXES.OBJ", "LIB/STRINGS/FORMAT.OBJ", "LIB/STRINGS/TRIM.OBJ",
                          "LIB/STRINGS/PADS.OBJ", "LIB/SCREEN/VIDEO.OBJ", "LIB/FILEIO/OPENDB.OBJ", "LIB/FILEIO/RECORDS.OBJ",
                          "LIB/FILEIO/WRITE.OBJ", "APP/ENTRY.OBJ", "APP/REPORT.OBJ"}) {
    const std::string text = test::read_host_file(demo / rel);
    objects.emplace_back(fs::path(rel).filename().string(), Bytes(text.begin(), text.end()));
  }
  check(objects);
}

}  // namespace
}  // namespace tx
