// Runs of the librarian on a drive: libraries made from the command line,
// from a response file and from LIBRARY.MAK as choices 1 and 4 write it;
// every operation on an existing library; the messages and the summary;
// failures that write nothing and leave the old library as it was; the
// files a run may never replace; devices; the old version kept as NAME.BAK.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "libtest.h"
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

// The module's bytes as a library holds it when added under this name: its
// LIBMOD comment right after THEADR.
omf::Bytes with_libmod(const omf::Bytes& object, const std::string& name) {
  ObjectModule m;
  EXPECT_TRUE(read_object_module(object, m));
  omf::Bytes b(object.begin(), object.begin() + m.header_size);
  const auto comment = libmod_record(name);
  b.insert(b.end(), comment.begin(), comment.end());
  b.insert(b.end(), object.begin() + m.header_size, object.end());
  return b;
}

std::string crlf_of(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}

class Librarian : public ::testing::Test {
 protected:
  // An object file whose THEADR names a source of the file's name.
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
    const std::string bytes = host.drive().read(rel);
    const Library library = libtest::read(libtest::Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(library_warnings(library), Lines{}) << rel;
    return library;
  }

  Lines members(const std::string& rel) {
    Lines names;
    for (const auto& m : lib(rel).members) names.push_back(m.module.name);
    return names;
  }

  // A member's bytes in a library file of the drive.
  omf::Bytes member(const std::string& rel, const std::string& name) {
    const std::string bytes = host.drive().read(rel);
    const libtest::Bytes file(bytes.begin(), bytes.end());
    for (const auto& m : libtest::read(file).members) {
      if (m.module.name == name) return libtest::member_bytes(file, m);
    }
    ADD_FAILURE() << name << " not in " << rel;
    return {};
  }

  // Host files in a directory of the drive, temporary ones included.
  Lines files(const std::string& rel = "") {
    Lines names;
    for (const auto& e : fs::directory_iterator(host.drive().path() / rel)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A file of the drive whatever the case of its host name.
  std::string read_any_case(const std::string& dir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(host.drive().path() / dir)) {
      if (ascii_upper(e.path().filename().string()) == ascii_upper(name)) return test::read_host_file(e.path());
    }
    ADD_FAILURE() << name << " not in " << dir;
    return {};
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
  EXPECT_EQ(member("NEW.LIB", "A"), with_libmod(a, "A"));
  EXPECT_EQ(member("NEW.LIB", "B"), with_libmod(b, "B"));
  EXPECT_EQ(l.page_size, 16);
  // Written beside and renamed: nothing else left in the directory.
  EXPECT_EQ(files(), (Lines{"NEW.LIB", "OBJ"}));
}

TEST_F(Librarian, ModulesAreNamedAsTheCommandNamesTheirFiles) {
  // Two files of one THEADR name are two modules, each named after its
  // file as written; a module that has a LIBMOD comment keeps its name.
  omf::Writer named;
  named.theadr("own.asm").raw(libmod_record("OwnName")).pubdef({"own"}).modend();
  host.drive().write("LIB/NAMED.OBJ", named.bytes());
  for (const char* file : {"LIB/CVARSTCK.OBJ", "LIB/LVARSTCK.OBJ"}) {
    omf::ModuleParts parts;
    parts.name = "nmalloc.ASM";
    parts.publics = {std::string("_") + fs::path(file).stem().string()};
    host.drive().write(file, omf::make_module(parts));
  }
  const Outcome r = run({"M", "+LIB\\CVARSTCK", "+lib\\LVarStck.obj", "+LIB\\NAMED;"});
  EXPECT_EQ(r.lines, Lines{"C:\\M.LIB: 3 modules, 3 PUBLIC names"});
  EXPECT_EQ(members("M.LIB"), (Lines{"CVARSTCK", "LVarStck", "OwnName"}));
  EXPECT_EQ(member("M.LIB", "OwnName"), named.bytes());
  const Library l = lib("M.LIB");
  EXPECT_EQ(l.module_entries.size(), 3u);
  EXPECT_EQ(dictionary_find(l.dictionary, l.dictionary_blocks, "LVARSTCK!"), l.members[1].offset / 16);
  // Modules go by those names.
  EXPECT_EQ(run({"M", "-lvarstck", "-OWNNAME;"}).status, 0);
  EXPECT_EQ(members("M.LIB"), (Lines{"CVARSTCK"}));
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
      {"copy out under another extension", {"X", "*B.BAS;"}, {summary3}, {"A", "B", "C"}, "B.OBJ"},
      {"move out", {"X", "-*b;"}, {"C:\\X.LIB: 2 modules, 2 PUBLIC names"}, {"A", "C"}, "B.OBJ"},
      {"in order", {"X", "-A", "+D", "+OBJ\\A", "-+C;"}, {"C:\\X.LIB: 4 modules, 5 PUBLIC names"}, {"B", "D", "A", "C"}},
      {"a module already there", {"X", "+OBJ\\A;"}, {"Warning: A: module already in the library, not added", summary3},
       {"A", "B", "C"}},
      {"no such module", {"X", "-Q", "*Q;"},
       {"Warning: Q: no such module in the library", "Warning: Q: no such module in the library", summary3}, {"A", "B", "C"}},
      {"a library's modules, every one", {"X", "+MORE.LIB;"}, {"C:\\X.LIB: 5 modules, 6 PUBLIC names"},
       {"A", "B", "C", "E", "F"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    host.drive().mkdir("OUT");
    existing();
    const std::string before = host.drive().read("X.LIB");
    obj("D.OBJ", {"delta"});
    obj("E.OBJ", {"epsilon"});
    obj("F.OBJ", {"phi"});
    ASSERT_EQ(run({"MORE", "+E", "+F;"}).status, 0);
    const omf::Bytes b_now = obj("OBJ/B.OBJ", {"beta", "beta2"}, 80);  // changed since it was added
    const Outcome r = run(k.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, k.out);
    EXPECT_EQ(members("X.LIB"), k.members);
    if (std::find(k.members.begin(), k.members.end(), "B") != k.members.end()) {
      EXPECT_EQ(member("X.LIB", "B"), with_libmod(std::string(k.what) == "replace" ? b_now : b, "B"));
    }
    // A changed library keeps its old version as X.BAK.
    const bool changed = host.drive().read("X.LIB") != before;
    EXPECT_EQ(host.drive().exists("X.BAK"), changed);
    if (changed) {
      EXPECT_EQ(host.drive().read("X.BAK"), before);
    }
    if (*k.extracted != '\0') {
      const fs::path extracted(k.extracted);
      const std::string out = read_any_case(extracted.parent_path().string(), extracted.filename().string());
      EXPECT_EQ(omf::Bytes(out.begin(), out.end()), with_libmod(b, "B"));
      for (const auto& e : fs::directory_iterator(host.drive().path() / extracted.parent_path())) {
        if (ascii_upper(e.path().filename().string()) == "B.OBJ") fs::remove(e.path());
      }
    }
    for (const char* gone : {"X.LIB", "X.BAK", "MORE.LIB"}) fs::remove(host.drive().path() / gone);
  }
}

TEST_F(Librarian, AddingALibraryKeepsItsModulesAndNamesThoseWithoutANameComment) {
  // A library of modules without LIBMOD comments (as an older librarian
  // wrote them): added to another, each gets one, named as it was.
  const omf::Bytes p = libtest::object("PLAIN", {"plain"});
  const omf::Bytes q = libtest::object("OTHER", {"other"});
  host.drive().write("OLD.LIB", libtest::write({libtest::input_of(p), libtest::input_of(q)}));
  obj("A.OBJ", {"alpha"});
  const Outcome r = run({"NEW", "+A", "+OLD.LIB;"});
  EXPECT_EQ(r.lines, Lines{"C:\\NEW.LIB: 3 modules, 3 PUBLIC names"});
  EXPECT_EQ(members("NEW.LIB"), (Lines{"A", "PLAIN", "OTHER"}));
  EXPECT_EQ(member("NEW.LIB", "PLAIN"), with_libmod(p, "PLAIN"));
}

TEST_F(Librarian, CopyingOutLeavesTheLibraryUntouched) {
  existing();
  const std::string before = host.drive().read("X.LIB");
  const auto stamp = fs::last_write_time(host.drive().path() / "X.LIB");
  const Outcome r = run({"X", "*A,", "X.LST;"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(host.drive().read("X.LIB"), before);
  EXPECT_EQ(fs::last_write_time(host.drive().path() / "X.LIB"), stamp);
  EXPECT_FALSE(host.drive().exists("X.BAK"));
  // The summary and the list file tell the library as it stands.
  EXPECT_EQ(r.lines, Lines{"C:\\X.LIB: 3 modules, 4 PUBLIC names"});
  std::ostringstream listing;
  list_library(lib("X.LIB"), listing);
  EXPECT_EQ(host.drive().read("X.LST"), crlf_of(listing.str()));
}

TEST_F(Librarian, TheListFileInTheDosLibrariansForm) {
  // PUBLIC names in name order (case aside), two to a line, dots up to the
  // module's column; then the modules in library order.
  obj("EXIT.OBJ", {"_exit", "_ABORT"});
  obj("LONGMODU.OBJ", {"a_rather_long_public_name", "_abs", "Zeta"});
  obj("NONE.OBJ", {});
  const Outcome r = run({"L", "+EXIT", "+LONGMODU", "+NONE,", "L.LST;"});
  ASSERT_EQ(r.status, 0) << r.lines[0];
  const Library l = lib("L.LIB");
  char second[16], third[16];
  std::snprintf(second, sizeof second, "%08xH", l.members[1].offset);
  std::snprintf(third, sizeof third, "%08xH", l.members[2].offset);
  const std::string expected = std::string() +
                               "_ABORT............EXIT    _abs..............LONGMODU\n"
                               "_exit.............EXIT    a_rather_long_public_name..LONGMODU\n"
                               "Zeta..............LONGMODU\n"
                               "\n"
                               "EXIT    Offset: 00000010H  Code and data size: 40H\n"
                               "  _exit\n"
                               "  _ABORT\n"
                               "\n"
                               "LONGMODU   Offset: " + second + "  Code and data size: 40H\n"
                               "  a_rather_long_public_name\n"
                               "  _abs\n"
                               "  Zeta\n"
                               "\n"
                               "NONE    Offset: " + third + "  Code and data size: 40H\n";
  EXPECT_EQ(host.drive().read("L.LST"), crlf_of(expected));
  // --list prints the same, its warnings, then the summary.
  const Outcome listed = run({"--list", "L.LIB"});
  EXPECT_EQ(listed.status, 0);
  std::string text;
  for (std::size_t i = 0; i + 1 < listed.lines.size(); ++i) text += listed.lines[i] + "\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(listed.lines.back(), "C:\\L.LIB: 3 modules, 5 PUBLIC names, page size 16, dictionary of 2 blocks at offset " +
                                     std::to_string(l.dictionary_offset));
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
    int status;
    int page_size;
    Lines out;
  };
  const Case cases[] = {
      {"no flags", "", 0, 16, {"C:\\OUT\\MY.LIB: 7 modules, 7 PUBLIC names"}},
      {"a page size in the flags", "/PAGESIZE:64", 0, 64, {"C:\\OUT\\MY.LIB: 7 modules, 7 PUBLIC names"}},
      {"a flag of the DOS librarian", "/NOE /NOI", 0, 16,
       {"Warning: /NOI: names are still compared without regard to case", "C:\\OUT\\MY.LIB: 7 modules, 7 PUBLIC names"}},
      {"a flag this librarian does not know", "/QUIET", 1, 0,
       {"Error: /QUIET: unknown option", "C:\\OUT\\MY.LIB: not written"}},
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
    for (const bool response_file : {false, true}) {
      Outcome r;
      if (response_file) {
        host.drive().write("WORK/LIBRARY.MAK", mak);
        r = run({"@WORK\\LIBRARY.MAK"});
      } else {
        r = run({}, mak);
      }
      EXPECT_EQ(r.status, k.status);
      EXPECT_EQ(r.lines, k.out);
      EXPECT_EQ(host.drive().exists("OUT/MY.LIB"), k.status == 0);
      if (k.status == 0) {
        EXPECT_EQ(members("OUT/MY.LIB"), names);
        EXPECT_EQ(lib("OUT/MY.LIB").page_size, k.page_size);
      }
      fs::remove(host.drive().path() / "OUT/MY.LIB");
    }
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
  EXPECT_FALSE(host.drive().exists("X.BAK"));  // an output library was named
  EXPECT_EQ(members("Y.LIB"), (Lines{"A", "B", "C", "D"}));
  std::ostringstream listing;
  list_library(lib("Y.LIB"), listing);
  EXPECT_EQ(host.drive().read("X.LST"), crlf_of(listing.str()));
}

TEST_F(Librarian, FailuresWriteNothing) {
  existing();
  const std::string before = host.drive().read("X.LIB");
  std::vector<std::string> many;
  for (int i = 0; i < 9300; ++i) many.push_back("n" + std::to_string(i));
  obj("MANY.OBJ", many, 16);
  obj("D.OBJ", {"delta"});
  host.drive().mkdir("DIR.LIB");
  host.drive().write("BAD.LIB", before.substr(0, 600));
  host.drive().write("NOTES.TXT", "not an object file\r\n");
  host.drive().write("NESTED.RSP", "X\r\n+D &\r\n@MORE.RSP\r\n");
  const std::string dictionary = std::to_string(lib("X.LIB").dictionary_offset);
  struct Case {
    const char* what;
    Lines args;
    Lines out;
  };
  const Case cases[] = {
      {"the dictionary cannot hold the names", {"X", "+MANY;"},
       {"Error: C:\\X.LIB: the dictionary cannot hold 9304 PUBLIC names and 4 module names (251 blocks at most)",
        "C:\\X.LIB: not written"}},
      {"the output cannot be written", {"X", "-A,", ",", "DIR;"},
       {"Error: C:\\DIR.LIB cannot be written: is a directory", "C:\\DIR.LIB: not written"}},
      {"a damaged library", {"BAD", "-A;"},
       {"Error: C:\\BAD.LIB: damaged library: the dictionary (offset " + dictionary + ", 2 blocks) lies outside the file",
        "C:\\BAD.LIB: not written"}},
      {"a page size that no library has", {"X", "/PAGESIZE:1000", "-A;"},
       {"Error: /PAGESIZE: the page size must be a power of two from 16 to 32768", "C:\\X.LIB: not written"}},
      {"no library name", {}, {"Error: no library name"}},
      {"a missing object file", {"X", "+D", "+NOFILE", "-+\\NODIR\\B;"},
       {"Error: C:\\NOFILE.OBJ: file not found", "Error: \\NODIR\\B.OBJ: file not found", "C:\\X.LIB: not written"}},
      {"a file that is no object module", {"X", "+NOTES.TXT;"},
       {"Error: C:\\NOTES.TXT: not an object module (no module header)", "C:\\X.LIB: not written"}},
      {"an unknown option", {"X", "+D", "/QUIET;"}, {"Error: /QUIET: unknown option", "C:\\X.LIB: not written"}},
      {"an option where a directory was meant", {"X", "+OBJ/A;"},
       {"Error: /A: unknown option (a path takes \\ between directories: OBJ\\A)", "C:\\X.LIB: not written"}},
      {"an operator without a name", {"X", "+D", "-;"},
       {"Error: an operation (-) without a module or file name", "C:\\X.LIB: not written"}},
      {"a response file inside one", {"@NESTED.RSP"},
       {"Error: @MORE.RSP: response files cannot be nested", "C:\\X.LIB: not written"}},
      {"a missing response file", {"@NONE.RSP"}, {"Error: C:\\NONE.RSP: response file file not found"}},
  };
  const Lines all = {"BAD.LIB", "C.OBJ", "D.OBJ", "DIR.LIB", "MANY.OBJ", "NESTED.RSP", "NOTES.TXT", "OBJ", "X.LIB"};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome r = run(k.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, k.out);
    EXPECT_EQ(host.drive().read("X.LIB"), before);
    EXPECT_EQ(files(), all);
  }
}

TEST_F(Librarian, FilesThatARunMayNeverReplace) {
  existing();
  obj("D.OBJ", {"delta"});
  for (const char* file : {"TALMOREX.PTR", "TALMOREX.ODB", "TALMOREX.DEF", "TALMOREX.IDX", "TALMOREX.HDR"}) {
    host.drive().write(file, std::string("database ") + file);
  }
  // Y.OBJ, a library named as an object file, of one module Y.
  obj("OBJ/Y.OBJ", {"why"});
  ASSERT_EQ(run({"Y.OBJ", "+OBJ\\Y;"}).status, 0);
  host.extra_drives = ";D=" + host.drive().path().string();  // the same directory under another letter
  host.reset();
  struct Case {
    const char* what;
    Lines args;
    std::string error;
  };
  const Case cases[] = {
      {"the pointer file as the list file", {"X", "+D,", "TALMOREX.PTR;"},
       "Error: C:\\TALMOREX.PTR: the list file cannot replace a file of the database or the defaults"},
      {"the module file as the new library", {"X", "+D,", ",", "talmorex.odb;"},
       "Error: C:\\TALMOREX.ODB: the library cannot replace a file of the database or the defaults"},
      {"the defaults under another drive letter", {"X", "+D,", "D:\\TALMOREX.DEF;"},
       "Error: D:\\TALMOREX.DEF: the list file cannot replace a file of the database or the defaults"},
      {"the library's own name as a new library", {"TALMOREX.IDX", "+D;"},
       "Error: C:\\TALMOREX.IDX: the library cannot replace a file of the database or the defaults"},
      {"the library as its own list file", {"X", "+D,", "X.LIB;"},
       "Error: C:\\X.LIB: the list file cannot replace the library"},
      {"the library as its own list file, spelled otherwise", {"X", "+D,", ".\\OBJ\\..\\x.lib;"},
       "Error: C:\\X.LIB: the list file cannot replace the library"},
      {"an input object file as the list file", {"X", "+D,", "D.OBJ;"},
       "Error: C:\\D.OBJ: the list file cannot replace an input of this run"},
      {"an input object file as the new library", {"X", "+D,", ",", "D.OBJ;"},
       "Error: C:\\D.OBJ: the library cannot replace an input of this run"},
      {"an object file as the list file", {"X", "+D,", "OBJ\\A.OBJ;"},
       "Error: C:\\OBJ\\A.OBJ: the list file cannot replace an object file"},
      {"an object file as the new library", {"X", "+D,", ",", "C.OBJ;"},
       "Error: C:\\C.OBJ: the library cannot replace an object file"},
      {"another library as the list file", {"X", "+D,", "Y.OBJ;"},
       "Error: C:\\Y.OBJ: the list file cannot replace a library"},
      {"the list file as the new library", {"X", "+D,", "NEW.LIB,", "NEW;"},
       "Error: C:\\NEW.LIB: the list file cannot replace the library"},
      {"a module copied out over the library", {"Y.OBJ", "*Y;"},
       "Error: C:\\Y.OBJ: the module copied out to it cannot replace the library"},
      {"a module copied out over an input", {"X", "-+C", "*C;"},
       "Error: C:\\C.OBJ: the module copied out to it cannot replace an input of this run"},
  };
  Lines all = files();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::map<std::string, std::string> before;
    for (const auto& f : all) {
      if (!fs::is_directory(host.drive().path() / f)) before[f] = host.drive().read(f);
    }
    Outcome r = run(k.args);
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines[0], k.error);
    EXPECT_EQ(r.lines.back().substr(r.lines.back().size() - 13), ": not written");
    EXPECT_EQ(files(), all);
    for (const auto& [f, bytes] : before) EXPECT_EQ(host.drive().read(f), bytes) << f;
  }
  // The library may replace itself (named as the output, it keeps no X.BAK).
  EXPECT_EQ(run({"X", "+D,", ",", "x.lib;"}).status, 0);
}

TEST_F(Librarian, DosDevicesAreDevices) {
  existing();
  const std::string before = host.drive().read("X.LIB");
  struct Case {
    const char* what;
    Lines args;
    int status;
    Lines out;
  };
  const Case cases[] = {
      {"NUL swallows the list file", {"X", ",", "NUL;"}, 0, {"C:\\X.LIB: 3 modules, 4 PUBLIC names"}},
      {"in any directory, with any extension", {"X", ",", "OBJ\\NUL.LST;"}, 0, {"C:\\X.LIB: 3 modules, 4 PUBLIC names"}},
      {"NUL swallows a new library", {"X", "-A,", ",", "NUL;"}, 0, {"NUL: 2 modules, 3 PUBLIC names"}},
      {"the printer refused", {"X", ",", "PRN;"}, 1,
       {"Error: PRN: a device; the list file cannot be written to it", "C:\\X.LIB: not written"}},
      {"a serial port refused as the library", {"X", "-A,", ",", "COM1.LIB;"}, 1,
       {"Error: COM1: a device; the library cannot be written to it", "COM1: not written"}},
      {"the console is no object file", {"X", "+CON;"}, 1,
       {"Error: CON: a device, not an object file", "C:\\X.LIB: not written"}},
      {"NUL reads as empty", {"X", "+NUL;"}, 1, {"Error: NUL: not an object module", "C:\\X.LIB: not written"}},
      {"the console as the library", {"CON", "+C;"}, 1,
       {"Error: CON: a device; the library cannot be written to it", "CON: not written"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome r = run(k.args);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.lines, k.out);
    EXPECT_EQ(host.drive().read("X.LIB"), before);
    EXPECT_EQ(files(), (Lines{"C.OBJ", "OBJ", "X.LIB"}));
  }
  // NUL as the response file: the answers come from the input.
  EXPECT_EQ(run({"@NUL"}, "X\r\n, NUL;\r\n").lines, Lines{"C:\\X.LIB: 3 modules, 4 PUBLIC names"});
  // NUL as the library: an empty library, the modules written elsewhere.
  const Outcome r = run({"NUL", "+OBJ\\A", "+C,", ",", "FROMNUL;"});
  EXPECT_EQ(r.lines, Lines{"C:\\FROMNUL.LIB: 2 modules, 2 PUBLIC names"});
  EXPECT_EQ(members("FROMNUL.LIB"), (Lines{"A", "C"}));
}

TEST_F(Librarian, OnlyFilesOfTheDriveAreRead) {
  // A link to a file of the drive is read; a link out of the drive, a FIFO
  // and a directory are not (and nothing waits on the FIFO).
  test::TempDir outside;
  outside.write("SECRET.OBJ", omf::make_module({"secret"}, {}));
  obj("REAL.OBJ", {"real"});
  fs::create_symlink(host.drive().path() / "REAL.OBJ", host.drive().path() / "INSIDE.OBJ");
  fs::create_symlink(outside.path() / "SECRET.OBJ", host.drive().path() / "OUT.OBJ");
  ASSERT_EQ(::mkfifo((host.drive().path() / "PIPE.OBJ").c_str(), 0644), 0);
  host.drive().mkdir("DIR.OBJ");
  EXPECT_EQ(run({"X", "+INSIDE;"}).lines, Lines{"C:\\X.LIB: 1 module, 1 PUBLIC name"});
  for (const char* name : {"OUT", "PIPE", "DIR"}) {
    const Outcome r = run({"Y", std::string("+") + name + ";"});
    EXPECT_EQ(r.status, 1) << name;
    ASSERT_EQ(r.lines.size(), 2u) << name;
    EXPECT_EQ(r.lines[0].rfind(std::string("Error: C:\\") + name + ".OBJ: ", 0), 0u) << r.lines[0];
  }
  EXPECT_FALSE(host.drive().exists("Y.LIB"));
}

TEST_F(Librarian, MessagesInWords) {
  // A disk that does not take the library: the old one stays.
  test::SmallDisk disk(host.drive().path() / "DISK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  obj("A.OBJ", {"alpha"});
  obj("BIG.OBJ", {"big"}, 200000);
  ASSERT_EQ(run({"DISK\\X", "+A;"}).status, 0);
  const std::string before = host.drive().read("DISK/X.LIB");
  disk.fill(2);
  Outcome r = run({"DISK\\X", "+BIG;"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, (Lines{"Error: C:\\DISK\\X.LIB cannot be written: the disk is full", "C:\\DISK\\X.LIB: not written"}))
      << r.lines[0];
  EXPECT_EQ(host.drive().read("DISK/X.LIB"), before);
  EXPECT_EQ(test::hidden_entries(host.drive().path() / "DISK"), Lines{});
}

TEST_F(Librarian, AnObjectFileThatMayNotBeRead) {
  obj("A.OBJ", {"alpha"});
  obj("SECRET.OBJ", {"secret"});
  ::chmod((host.drive().path() / "SECRET.OBJ").c_str(), 0);
  ::chmod(host.drive().path().c_str(), 0777);
  const std::string seen = test::as_unprivileged([this] {
    const Outcome r = run({"X", "+A", "+SECRET;"});
    std::string text = std::to_string(r.status);
    for (const auto& line : r.lines) text += "|" + line;
    return text;
  });
  EXPECT_EQ(seen, "1|Error: C:\\SECRET.OBJ: access is denied|C:\\X.LIB: not written");
  EXPECT_FALSE(host.drive().exists("X.LIB"));
}

TEST_F(Librarian, Listing) {
  existing();
  Outcome r = run({"--list", "X.LIB"});
  EXPECT_EQ(r.status, 0);
  const Library l = lib("X.LIB");
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "alpha.............A       beta..............B");
  EXPECT_EQ(r.lines.back(), "C:\\X.LIB: 3 modules, 4 PUBLIC names, page size 16, dictionary of 2 blocks at offset " +
                                std::to_string(l.dictionary_offset));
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
  r = run({"--list", "CON"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"Error: CON: a device, not a library"});
  // A host path outside every drive.
  test::TempDir elsewhere;
  fs::copy_file(host.drive().path() / "X.LIB", elsewhere.path() / "host.lib");
  const std::string path = (elsewhere.path() / "host.lib").string();
  r = run({"--list", path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines.back(), path + ": 3 modules, 4 PUBLIC names, page size 16, dictionary of 2 blocks at offset " +
                                std::to_string(l.dictionary_offset));
}

TEST_F(Librarian, WrongUsage) {
  // What was wrong, then the usage.
  const std::pair<Lines, std::string> cases[] = {
      {{"--list"}, "Error: --list: which library?"},
      {{"--json", "X"}, "Error: --json goes with --list"},
      {{"--list", "A", "B"}, "Error: --list takes one library"},
      {{"--frobnicate"}, "Error: --frobnicate: unknown option"},
  };
  for (const auto& [args, problem] : cases) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], problem);
    EXPECT_EQ(r.lines[1].rfind("Usage: talmorex lib LIBRARY", 0), 0u);
  }
  EXPECT_EQ(run({"--help"}).status, 0);
}

}  // namespace
}  // namespace tx
