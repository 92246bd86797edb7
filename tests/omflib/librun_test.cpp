// Runs of the librarian on a drive: libraries made from the command line,
// from a response file and from LIBRARY.MAK as choices 1 and 4 write it;
// every operation on an existing library; the messages and the summary;
// failures that leave the old library as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "omflib/omflib.h"
#include "support/omf.h"
#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
namespace omf = test::omf;
using Lines = std::vector<std::string>;

struct Outcome {
  int status = -1;
  Lines lines;
};

class Librarian : public ::testing::Test {
 protected:
  // An object file whose module is named after the file.
  omf::Bytes obj(const std::string& rel, const std::vector<std::string>& publics, std::size_t data = 64) {
    omf::ModuleParts parts;
    parts.name = "C:\\SRC\\" + fs::path(rel).stem().string() + ".BAS";
    parts.publics = publics;
    parts.data_bytes = data;
    const omf::Bytes bytes = omf::make_module(parts);
    host.drive().write(rel, bytes);
    return bytes;
  }

  Outcome run(const Lines& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out;
    Outcome r;
    r.status = run_librarian(args, in, out, false);
    close_all_files();
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) r.lines.push_back(line);
    EXPECT_EQ(out.str().empty() || out.str().back() == '\n', true);
    return r;
  }

  Library lib(const std::string& rel) {
    Library library;
    std::string why;
    const std::string bytes = host.drive().read(rel);
    EXPECT_TRUE(read_library(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), library, why)) << rel << ": " << why;
    EXPECT_EQ(library_warnings(library), Lines{});
    return library;
  }

  Lines members(const std::string& rel) {
    Lines names;
    for (const auto& m : lib(rel).members) names.push_back(m.module.name);
    return names;
  }

  // Host files in a directory of the drive, temporary ones included.
  Lines files(const std::string& rel = "") {
    Lines names;
    for (const auto& e : fs::directory_iterator(host.drive().path() / rel)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A library C:\X.LIB of A, B and C (A and B in \OBJ, C at the root).
  void existing() {
    a = obj("OBJ/A.OBJ", {"alpha"});
    b = obj("OBJ/B.OBJ", {"beta", "beta2"});
    c = obj("C.OBJ", {"gamma"});
    ASSERT_EQ(run({"X", "+OBJ\\A", "+OBJ\\B", "+C;"}).status, 0);
    ASSERT_EQ(members("X.LIB"), (Lines{"A", "B", "C"}));
  }

  test::ScriptedHost host;
  omf::Bytes a, b, c;
};

TEST_F(Librarian, CreatesALibraryFromTheCommandLine) {
  a = obj("OBJ/A.OBJ", {"alpha", "B$HELPER"});
  b = obj("OBJ/B.OBJ", {"beta"});
  const Outcome r = run({"NEW.LIB", "+\\OBJ\\A", "+OBJ\\B.OBJ;"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, Lines{"C:\\NEW.LIB: 2 modules, 3 PUBLIC names"});
  const Library l = lib("NEW.LIB");
  ASSERT_EQ(l.members.size(), 2u);
  EXPECT_EQ(l.members[0].module.bytes, a);
  EXPECT_EQ(l.members[1].module.bytes, b);
  EXPECT_EQ(l.page_size, 16);
  // Written beside and renamed: nothing else left in the directory.
  EXPECT_EQ(files(), (Lines{"NEW.LIB", "OBJ"}));
}

TEST_F(Librarian, EveryOperationOnAnExistingLibrary) {
  struct Case {
    const char* what;
    Lines args;
    Lines out;
    Lines members;
    const char* extracted = "";  // a file the run wrote, holding member B
  };
  const std::string summary3 = "C:\\X.LIB: 3 modules, 4 PUBLIC names";
  const Case cases[] = {
      {"add", {"X", "+D;"}, {"C:\\X.LIB: 4 modules, 5 PUBLIC names"}, {"A", "B", "C", "D"}},
      {"delete", {"X", "-B;"}, {"C:\\X.LIB: 2 modules, 2 PUBLIC names"}, {"A", "C"}},
      {"delete by a path", {"X", "-\\OBJ\\B.OBJ;"}, {"C:\\X.LIB: 2 modules, 2 PUBLIC names"}, {"A", "C"}},
      {"replace", {"X", "-+OBJ\\B;"}, {summary3}, {"A", "C", "B"}},
      {"copy out", {"X", "*B;"}, {summary3}, {"A", "B", "C"}, "B.OBJ"},
      {"copy out to a directory", {"X", "*OUT\\B;"}, {summary3}, {"A", "B", "C"}, "OUT/B.OBJ"},
      {"move out", {"X", "-*b;"}, {"C:\\X.LIB: 2 modules, 2 PUBLIC names"}, {"A", "C"}, "B.OBJ"},
      {"in order", {"X", "-A", "+D", "+OBJ\\A", "-+C;"}, {"C:\\X.LIB: 4 modules, 5 PUBLIC names"}, {"B", "D", "A", "C"}},
      {"a module already there", {"X", "+OBJ\\A;"}, {"Warning: A: module already in the library, not added", summary3},
       {"A", "B", "C"}},
      {"no such module", {"X", "-Q", "*Q;"},
       {"Warning: Q: no such module in the library", "Warning: Q: no such module in the library", summary3}, {"A", "B", "C"}},
      {"a missing file", {"X", "+NOFILE", "-+\\NODIR\\B;"},
       {"Warning: C:\\NOFILE.OBJ: file not found, not added", "Warning: \\NODIR\\B.OBJ: file not found, not added", summary3},
       {"A", "B", "C"}},
      {"not an object file", {"X", "+NOTES.TXT;"}, {"Warning: C:\\NOTES.TXT: not an object module, not added", summary3},
       {"A", "B", "C"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    host.drive().write("NOTES.TXT", "not an object file\r\n");
    host.drive().mkdir("OUT");
    existing();
    obj("D.OBJ", {"delta"});
    const omf::Bytes b_now = obj("OBJ/B.OBJ", {"beta", "beta2"}, 80);  // changed since it was added
    const Outcome r = run(k.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, k.out);
    EXPECT_EQ(members("X.LIB"), k.members);
    const Library l = lib("X.LIB");
    for (const auto& m : l.members) {
      if (m.module.name == "B") {
        EXPECT_EQ(m.module.bytes, std::string(k.what) == "replace" ? b_now : b);
      }
    }
    if (*k.extracted != '\0') {
      const std::string out = host.drive().read(k.extracted);
      EXPECT_EQ(omf::Bytes(out.begin(), out.end()), b);
      fs::remove(host.drive().path() / k.extracted);
    }
    fs::remove(host.drive().path() / "X.LIB");
  }
}

TEST_F(Librarian, CopyingOutLeavesTheLibraryUntouched) {
  existing();
  const std::string before = host.drive().read("X.LIB");
  const auto stamp = fs::last_write_time(host.drive().path() / "X.LIB");
  const Outcome r = run({"X", "*A,", "X.LST;"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(host.drive().read("X.LIB"), before);
  EXPECT_EQ(fs::last_write_time(host.drive().path() / "X.LIB"), stamp);
  // The summary and the list file tell the library as it stands.
  EXPECT_EQ(r.lines, Lines{"C:\\X.LIB: 3 modules, 4 PUBLIC names"});
  std::ostringstream listing;
  list_library(lib("X.LIB"), "C:\\X.LIB", listing);
  std::string crlf;
  for (char ch : listing.str()) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(host.drive().read("X.LST"), crlf);
}

TEST_F(Librarian, AnExistingLibraryKeepsItsPageSizeUnlessAskedForAnother) {
  obj("A.OBJ", {"alpha"});
  obj("B.OBJ", {"beta"});
  ASSERT_EQ(run({"P", "/PAGESIZE:64", "+A;"}).status, 0);
  ASSERT_EQ(run({"P", "+B;"}).status, 0);
  EXPECT_EQ(lib("P.LIB").page_size, 64);
  ASSERT_EQ(run({"P", "/P:16", "-B;"}).status, 0);
  EXPECT_EQ(lib("P.LIB").page_size, 16);
}

TEST_F(Librarian, APublicDefinedTwiceKeepsTheFirst) {
  obj("ONE.OBJ", {"shared", "one"});
  obj("TWO.OBJ", {"SHARED", "two"});
  const Outcome r = run({"D", "+ONE", "+TWO;"});
  EXPECT_EQ(r.lines, (Lines{"Warning: SHARED: PUBLIC of ONE and of TWO, ONE keeps it", "C:\\D.LIB: 2 modules, 3 PUBLIC names"}));
  const Library l = lib("D.LIB");
  EXPECT_EQ(member_at_page(l, *dictionary_find(l.dictionary, l.dictionary_blocks, "shared"))->module.name, "ONE");
}

// LIBRARY.MAK exactly as choices 1 and 4 write it, for modules in several
// directories: long enough for continuation lines.
std::string library_mak(const std::string& lib_name, const std::string& flags, const Lines& stems) {
  return test::crlf(library_response_lines(lib_name, flags, stems));
}

const Lines kStems = {"\\APP\\ORDERS", "\\APP\\ENTRY", "\\LIB\\STRINGS\\PADS", "\\LIB\\STRINGS\\FORMAT",
                      "\\LIB\\SCREEN\\BOXES", "\\LIB\\SCREEN\\KEYS", "\\LIB\\FILEIO\\RECORDS"};

TEST_F(Librarian, ThePromptFormReadsLibraryMak) {
  struct Case {
    const char* what;
    std::string flags;
    int page_size;
    Lines warnings;
  };
  const Case cases[] = {
      {"no flags", "", 16, {}},
      {"a page size in the flags", "/PAGESIZE:64", 64, {}},
      {"a flag this librarian does not know", "/NOI", 16, {"Warning: /NOI: unknown option, ignored"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Lines names;
    for (const auto& stem : kStems) {
      std::string rel = stem.substr(1);
      std::replace(rel.begin(), rel.end(), '\\', '/');
      const std::string name = stem.substr(stem.rfind('\\') + 1);
      obj(rel + ".OBJ", {name + "_sub"});
      names.push_back(name);
    }
    const std::string mak = library_mak("C:\\OUT\\MY.LIB", k.flags, kStems);
    ASSERT_NE(mak.find(" &\r\n"), std::string::npos);  // continuation lines
    host.drive().mkdir("OUT");
    Outcome r = run({}, mak);
    EXPECT_EQ(r.status, 0);
    Lines expected = k.warnings;
    expected.push_back("C:\\OUT\\MY.LIB: 7 modules, 7 PUBLIC names");
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(members("OUT/MY.LIB"), names);
    EXPECT_EQ(lib("OUT/MY.LIB").page_size, k.page_size);
    // The same file as a response file.
    fs::remove(host.drive().path() / "OUT/MY.LIB");
    host.drive().write("WORK/LIBRARY.MAK", mak);
    r = run({"@WORK\\LIBRARY.MAK"});
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(members("OUT/MY.LIB"), names);
    fs::remove(host.drive().path() / "OUT/MY.LIB");
  }
}

TEST_F(Librarian, AnswerNoCreatesNothing) {
  const Outcome r = run({}, "NEW\r\nN\r\n+A ;\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"C:\\NEW.LIB: not created"});
  EXPECT_FALSE(host.drive().exists("NEW.LIB"));
}

TEST_F(Librarian, NamesAreRelativeToTheCurrentDosDirectory) {
  host.drive().mkdir("WORK/SUB");
  obj("WORK/A.OBJ", {"alpha"});
  host.env["TALMOREX_CURDIR"] = "C:\\WORK";
  host.reset();
  EXPECT_EQ(run({"MY", "+A;"}).lines, Lines{"C:\\WORK\\MY.LIB: 1 module, 1 PUBLIC name"});
  EXPECT_EQ(members("WORK/MY.LIB"), Lines{"A"});
  host.env["TALMOREX_CURDIR"] = "C:\\NOWHERE";
  host.reset();
  const Outcome r = run({"MY", "+A;"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"Error: TALMOREX_CURDIR C:\\NOWHERE: no such drive and directory"});
}

TEST_F(Librarian, AListFileAndANewLibrary) {
  existing();
  const std::string before = host.drive().read("X.LIB");
  obj("D.OBJ", {"delta"});
  const Outcome r = run({"X", "+D,", "X.LST,", "Y;"});
  EXPECT_EQ(r.lines, Lines{"C:\\Y.LIB: 4 modules, 5 PUBLIC names"});
  EXPECT_EQ(host.drive().read("X.LIB"), before);
  EXPECT_EQ(members("Y.LIB"), (Lines{"A", "B", "C", "D"}));
  std::ostringstream listing;
  list_library(lib("Y.LIB"), "C:\\Y.LIB", listing);
  std::string crlf;
  for (char ch : listing.str()) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(host.drive().read("X.LST"), crlf);
  EXPECT_EQ(crlf.substr(0, crlf.find('\r')), "C:\\Y.LIB: page size 16, 4 modules, dictionary of 2 blocks at offset " +
                                                 std::to_string(lib("Y.LIB").dictionary_offset) + ", 5 names");
}

TEST_F(Librarian, FailuresLeaveTheOldLibraryAsItWas) {
  existing();
  const std::string before = host.drive().read("X.LIB");
  std::vector<std::string> many;
  for (int i = 0; i < 9300; ++i) many.push_back("n" + std::to_string(i));
  obj("MANY.OBJ", many, 16);
  host.drive().mkdir("DIR.LIB");
  host.drive().write("BAD.LIB", before.substr(0, 600));
  struct Case {
    const char* what;
    Lines args;
    Lines out;
  };
  const Case cases[] = {
      {"the dictionary cannot hold the names", {"X", "+MANY;"},
       {"Error: C:\\X.LIB: the dictionary cannot hold 9304 PUBLIC names (251 blocks at most)", "C:\\X.LIB: not written"}},
      {"the output cannot be written", {"X", "-A,", ",", "DIR;"},
       {"Error: C:\\DIR.LIB: cannot be written (DOS error 5)", "C:\\DIR.LIB: not written"}},
      {"a damaged library", {"BAD", "-A;"},
       {"Error: C:\\BAD.LIB: damaged library: the dictionary (offset 1024, 2 blocks) lies outside the file",
        "C:\\BAD.LIB: not written"}},
      {"a page size that no library has", {"X", "/PAGESIZE:1000", "-A;"},
       {"Error: /PAGESIZE: the page size must be a power of two from 16 to 32768", "C:\\X.LIB: not written"}},
      {"no library name", {}, {"Error: no library name"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome r = run(k.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, k.out);
    EXPECT_EQ(host.drive().read("X.LIB"), before);
    EXPECT_EQ(files(), (Lines{"BAD.LIB", "C.OBJ", "DIR.LIB", "MANY.OBJ", "OBJ", "X.LIB"}));
  }
}

TEST_F(Librarian, Listing) {
  existing();
  Outcome r = run({"--list", "X.LIB"});
  EXPECT_EQ(r.status, 0);
  const Library l = lib("X.LIB");
  const std::string b_at = std::to_string(l.members[1].offset), c_at = std::to_string(l.members[2].offset);
  EXPECT_EQ(r.lines, (Lines{"C:\\X.LIB: page size 16, 3 modules, dictionary of 2 blocks at offset " +
                                std::to_string(l.dictionary_offset) + ", 4 names",
                            "Module A, offset 16, size " + std::to_string(a.size()), "  alpha",
                            "Module B, offset " + b_at + ", size " + std::to_string(b.size()), "  beta", "  beta2",
                            "Module C, offset " + c_at + ", size " + std::to_string(c.size()), "  gamma",
                            "Dictionary", "  alpha  A", "  beta  B", "  beta2  B", "  gamma  C"}));
  r = run({"--list", "X.LIB", "--json"});
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].rfind("{\"library\": \"C:\\\\X.LIB\", \"page_size\": 16, \"dictionary_offset\": ", 0), 0u);
  r = run({"--list", "NONE.LIB"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"Error: C:\\NONE.LIB: file not found"});
  host.drive().write("BAD.LIB", "\xF0\x0D\x00");
  r = run({"--list", "BAD.LIB", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"{\"library\": \"C:\\\\BAD.LIB\", \"damaged\": \"no library header record\"}"});
}

TEST_F(Librarian, WrongUsage) {
  for (const Lines& args : {Lines{"--list"}, Lines{"--json", "X"}, Lines{"--list", "A", "B"}, Lines{"--frobnicate"}}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0].rfind("Usage: talmorex lib LIBRARY", 0), 0u);
  }
  EXPECT_EQ(run({"--help"}).status, 0);
}

}  // namespace
}  // namespace tx
