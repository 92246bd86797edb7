// talmorex link against a real linker (JWlink, from ../shared/peers): the
// BASIC program objects of the corpus with the corpus's run-time libraries,
// and NASM-made drives with libraries of their own written by talmorex lib.
// The linker is given the object files link took and the libraries link
// searched, in the same order (default libraries as named ones, so that
// both look for the same files): the modules it takes from each library,
// as its map lists them, and the names it reports undefined or defined
// twice are exactly link's.
//
// JWlink is run with case aside (nocaseexact), as DOS linkers match names.
// Where it differs from Microsoft's LINK, link follows LINK, and the cases
// at the end pin the difference down:
// - JWlink looks every name up from the first library on; LINK searches one
//   library until it gives no more before it goes on to the next (its
//   knowledge-base article Q31998), so a name that two libraries define and
//   a member of the later one needs comes from that later library.
// - JWlink defines _edata and _end for every DOS program; LINK only with the
//   DOS segment order (a DOSSEG comment, article Q43165), which Microsoft's
//   run-time libraries ask for.
// The tests skip, saying so, without ../shared, Python or NASM.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/peers.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
using test::Result;
using Pair = std::pair<std::string, std::string>;

// What one of the two made of a program.
struct Outcome {
  std::multiset<Pair> members;  // library host path, THEADR name
  std::set<std::string> undefined;
  std::set<std::string> duplicates;
  std::vector<std::string> objects;    // host paths, in link's order
  std::vector<std::string> libraries;  // host paths, in link's order
};

std::string describe(const Outcome& o) {
  std::ostringstream s;
  for (const auto& [lib, theadr] : o.members) s << "  member " << fs::path(lib).filename().string() << "(" << theadr << ")\n";
  for (const auto& u : o.undefined) s << "  undefined " << u << "\n";
  for (const auto& d : o.duplicates) s << "  duplicate " << d << "\n";
  return s.str();
}

class RealLinker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
    std::string why;
    jwlink = test::peer("jwlink", why);
    if (jwlink.empty()) GTEST_SKIP() << "no linker: " << why;
  }

  // A DOS name of the drives as its host path.
  std::string host_path(const std::string& dos) const {
    char letter = 'C';
    std::string rest = dos;
    if (dos.size() >= 2 && dos[1] == ':') {
      letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos[0])));
      rest = dos.substr(2);
    }
    std::string path = drives.at(letter).string();
    for (char c : rest) path += c == '\\' ? '/' : c;
    return path;
  }

  std::string mapping() const {
    std::string text;
    for (const auto& [letter, root] : drives) text += std::string(text.empty() ? "" : ";") + letter + "=" + root.string();
    return text;
  }

  // talmorex link in drive C:'s root; its status is 0 or 3.
  Outcome ours(const std::vector<std::string>& args, const std::string& lib_path) {
    std::vector<std::string> words = {"link"};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back("--json");
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TALMOREX_DRIVES=" + mapping(), "TALMOREX_LIB=" + lib_path};
    const Result r = test::run_process(TALMOREX_BINARY, words, env, drives.at('C').string());
    EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
    // The JSON as lines of tab-separated fields, each byte as it is.
    const Result lines = test::run_process(
        test::find_program("python3"),
        {"-c",
         "import json,sys\n"
         "d = json.load(sys.stdin)\n"
         "out = []\n"
         "for m in d['modules']:\n"
         "    out.append(('O\\t' + m['file']) if m['library'] is None else ('M\\t' + m['library'] + '\\t' + m['theadr']))\n"
         "out += ['U\\t' + u['name'] for u in d['undefined']] + ['D\\t' + x['name'] for x in d['duplicates']]\n"
         "out += ['L\\t' + l['file'] for l in d['libraries'] if l['file'] is not None]\n"
         "sys.stdout.buffer.write(''.join(line + '\\n' for line in out).encode('latin-1'))\n"},
        {"PATH=/usr/bin:/bin"}, drives.at('C').string(), r.out);
    EXPECT_EQ(lines.status, 0) << lines.err;
    Outcome o;
    for (const std::string& line : test::text_lines(lines.out)) {
      std::vector<std::string> f;
      std::stringstream in(line);
      for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
      if (f[0] == "O") o.objects.push_back(host_path(f[1]));
      if (f[0] == "M") o.members.emplace(host_path(f[1]), f[2]);
      if (f[0] == "U") o.undefined.insert(f[1]);
      if (f[0] == "D") o.duplicates.insert(f[1]);
      if (f[0] == "L") o.libraries.push_back(host_path(f[1]));
    }
    return o;
  }

  // JWlink on the object files and libraries that link used.
  Outcome theirs(const Outcome& linked) {
    test::TempDir work;
    std::string directives = "format dos\nname LINKED.EXE\noption quiet,map=LINKED.MAP,nodefaultlibs,nocaseexact\n";
    for (const auto& o : linked.objects) directives += "file '" + o + "'\n";
    for (const auto& l : linked.libraries) directives += "library '" + l + "'\n";
    std::ofstream(work.path() / "LINKED.LNK") << directives;
    const Result r = test::run_process(jwlink, {"@LINKED.LNK"}, {"PATH=/usr/bin:/bin"}, work.path().string());
    const std::string said = r.out + r.err;
    Outcome o;
    const std::regex undefined("E2028: (.*) is an undefined reference");
    const std::regex redefined("redefinition of (.*) ignored");
    for (const std::string& line : test::text_lines(said)) {
      std::smatch m;
      if (std::regex_search(line, m, undefined)) o.undefined.insert(m[1]);
      if (std::regex_search(line, m, redefined)) o.duplicates.insert(m[1]);
    }
    if (!fs::exists(work.path() / "LINKED.MAP")) return o;
    for (const std::string& line : test::text_lines(test::read_host_file(work.path() / "LINKED.MAP"))) {
      if (line.rfind("Module: ", 0) != 0) continue;
      const std::string module = line.substr(8);
      for (const auto& lib : linked.libraries) {
        if (module.rfind(lib + "(", 0) == 0 && module.back() == ')') {
          o.members.emplace(lib, module.substr(lib.size() + 1, module.size() - lib.size() - 2));
        }
      }
    }
    return o;
  }

  void expect_same(const std::vector<std::string>& args, const std::string& lib_path = "") {
    const Outcome a = ours(args, lib_path);
    const Outcome b = theirs(a);
    // Something to compare: modules taken, or names the linker trips over.
    EXPECT_FALSE(a.members.empty() && a.undefined.empty() && a.duplicates.empty());
    // With a name defined twice the linker writes no list of modules.
    if (b.duplicates.empty()) {
      EXPECT_EQ(a.members, b.members) << "link:\n" << describe(a) << "the linker:\n" << describe(b);
    }
    EXPECT_EQ(a.undefined, b.undefined) << "link:\n" << describe(a) << "the linker:\n" << describe(b);
    EXPECT_EQ(a.duplicates, b.duplicates);
  }

  std::string jwlink;
  test::TempDir c_drive;
  std::map<char, fs::path> drives = {{'C', c_drive.path()}};
};

// ---- The corpus ------------------------------------------------------------------------

constexpr char kRunTimeDir[] = "dewittn__qbasic-90s-time-capsule";

struct CorpusCase {
  std::string object;  // below the corpus
  std::vector<std::string> libraries;  // on drive E: (the run-time libraries' directory)
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.object; }

class CorpusPrograms : public RealLinker, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(CorpusPrograms, TakeWhatTheLinkerTakes) {
  const fs::path corpus(TALMOREX_CORPUS_DIR);
  const fs::path object = corpus / GetParam().object;
  if (!fs::exists(object) || !fs::exists(corpus / kRunTimeDir / "BCOM45.LIB")) {
    GTEST_SKIP() << "no corpus at " << TALMOREX_CORPUS_DIR;
  }
  // The object file's directory is D:, the run-time libraries' E: (and the
  // LIB path, where BCOM45, which QuickBASIC's objects ask for, is found).
  drives['D'] = object.parent_path();
  drives['E'] = corpus / kRunTimeDir;
  std::vector<std::string> args = {"D:\\" + object.filename().string()};
  for (const std::string& l : GetParam().libraries) args.push_back("E:\\" + l);
  expect_same(args, "E:\\");
}

std::vector<CorpusCase> corpus_cases() {
  const std::vector<std::string> objects = {
      "dewittn__qbasic-90s-time-capsule/ASCII.OBJ",    "dewittn__qbasic-90s-time-capsule/COOLDEMO.OBJ",
      "dewittn__qbasic-90s-time-capsule/END2.OBJ",     "dewittn__qbasic-90s-time-capsule/FAKEDOS.OBJ",
      "dewittn__qbasic-90s-time-capsule/FORMAT_C.OBJ", "dewittn__qbasic-90s-time-capsule/GORILLA.OBJ",
      "dewittn__qbasic-90s-time-capsule/JOYINFO.OBJ",  "dewittn__qbasic-90s-time-capsule/SUD.OBJ",
      "dewittn__qbasic-90s-time-capsule/TORUS.OBJ",    "cobol5__qbasic-2/DMA12.OBJ",
      "cobol5__qbasic-2/DUMBO.OBJ",                    "cobol5__qbasic-2/LSPEED.OBJ",
      "cobol5__qbasic-2/ROTATE.OBJ",                   "cobol5__qbasic-2/SPDTEST.OBJ",
      "melvinzhang__qbasic-progs/NDRAW6.OBJ",
      // BASIC 7.1: its run-time library (brt71enr) is not in the corpus.
      "HiTechCharles__QBasic_AppsGames/HANOI.OBJ",     "HiTechCharles__QBasic_AppsGames/MMG.OBJ",
      "HiTechCharles__QBasic_AppsGames/MONOHELP.OBJ",  "HiTechCharles__QBasic_AppsGames/TAD.OBJ"};
  // The default library alone; the run-time module's library first; the
  // Quick library's support and QB.LIB before it.
  const std::vector<std::vector<std::string>> libraries = {{}, {"BRUN45.LIB"}, {"QB.LIB", "BQLB45.LIB"}};
  std::vector<CorpusCase> cases;
  for (const auto& o : objects) {
    for (const auto& l : libraries) cases.push_back(CorpusCase{o, l});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusPrograms, ::testing::ValuesIn(corpus_cases()),
                         [](const auto& test_info) {
                           std::string name = fs::path(test_info.param.object).stem().string();
                           for (const std::string& l : test_info.param.libraries) name += "_" + fs::path(l).stem().string();
                           return name;
                         });

// ---- Drives made with NASM, libraries made with talmorex lib ---------------------------

// An assembler module: its PUBLIC names, the names it calls, its communal
// variables.
struct Asm {
  std::string file;  // NAME: NAME.ASM assembled to NAME.OBJ
  std::vector<std::string> publics;
  std::vector<std::string> calls;
  std::vector<std::string> communals = {};
};

struct DriveCase {
  const char* name;
  Asm program;  // in C:\APP
  std::vector<std::pair<std::string, std::vector<Asm>>> libraries;  // in C:\LIBS, named on the command line
  std::vector<Asm> database = {};  // in C:\DB, a database built of them
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

class NasmDrives : public RealLinker, public ::testing::WithParamInterface<DriveCase> {
 protected:
  void assemble(const std::string& dir, const Asm& a) {
    std::string text = "segment " + a.file + "_TEXT public class=CODE\n";
    for (const auto& p : a.publics) text += "global " + p + "\n";
    for (const auto& c : a.calls) text += "extern " + c + "\n";
    for (const auto& c : a.communals) text += "common " + c + " 2\n";
    for (const auto& p : a.publics) text += p + ":\n";
    for (const auto& c : a.calls) text += "  call far " + c + "\n";
    text += "  retf\n";
    const fs::path root = drives.at('C') / dir;
    fs::create_directories(root);
    std::ofstream(root / (a.file + ".ASM")) << text;
    const Result r = test::run_process(nasm, {"-f", "obj", a.file + ".ASM", "-o", a.file + ".OBJ"}, {"PATH=/usr/bin:/bin"},
                                       root.string());
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::string nasm;
};

TEST_P(NasmDrives, TakeWhatTheLinkerTakes) {
  nasm = test::find_program("nasm");
  if (nasm.empty()) GTEST_SKIP() << "nasm is not installed";
  const DriveCase& c = GetParam();
  assemble("APP", c.program);
  for (const Asm& a : c.database) assemble("DB", a);
  std::vector<std::string> args = {"APP\\" + c.program.file + ".OBJ"};
  for (const auto& [library, members] : c.libraries) {
    std::string answers = library + "\nY\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
      assemble("LIBS", members[i]);
      answers += "+" + members[i].file + (i + 1 < members.size() ? " &\n" : "\n");
    }
    answers += "\n\n";
    const Result made = test::run_process(TALMOREX_BINARY, {"lib"}, {"TALMOREX_DRIVES=" + mapping(), "PATH=/usr/bin:/bin"},
                                          (drives.at('C') / "LIBS").string(), answers);
    ASSERT_EQ(made.status, 0) << made.out;
    args.push_back("LIBS\\" + library);
  }
  // The program's other objects come from the database: link takes them.
  if (!c.database.empty()) {
    const Result built = test::run_process(TALMOREX_BINARY, {"build", "\\DB"},
                                           {"TALMOREX_DRIVES=" + mapping(), "PATH=/usr/bin:/bin"}, drives.at('C').string());
    ASSERT_EQ(built.status, 0) << built.err;
  }
  expect_same(args);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, NasmDrives,
    ::testing::Values(
        DriveCase{"MembersAndWhatTheyNeed",
                  {"MAIN", {"MAIN"}, {"ALPHA", "BETA", "NOTHERE"}},
                  {{"ONE.LIB",
                    {{"ALPHA", {"ALPHA"}, {"GAMMA"}}, {"BETA", {"BETA", "BETA2"}, {}}, {"GAMMA", {"GAMMA"}, {"GONE"}},
                     {"UNUSED", {"UNUSED"}, {"NOTHERE"}}}}}},
        // A member of the second library needs the first again, whose
        // member needs the second: rounds until none takes a member.
        DriveCase{"BackAndForth",
                  {"MAIN", {"MAIN"}, {"PFIRST"}},
                  {{"L1.LIB", {{"PMOD", {"PFIRST"}, {"QSECOND"}}, {"RMOD", {"RTHIRD"}, {"SFOURTH"}}}},
                   {"L2.LIB", {{"QMOD", {"QSECOND"}, {"RTHIRD"}}, {"SMOD", {"SFOURTH"}, {}}}}}},
        // A name both libraries define, needed by the program: the first's.
        DriveCase{"FirstLibraryFirst",
                  {"MAIN", {"MAIN"}, {"SHARED"}},
                  {{"L1.LIB", {{"YONE", {"SHARED", "ONLY1"}, {}}}}, {"L2.LIB", {{"YTWO", {"SHARED", "ONLY2"}, {}}}}}},
        // The program defines what a member it takes for another name
        // defines too.
        DriveCase{"DefinedTwice",
                  {"MAIN", {"MAIN", "DUP"}, {"ZED"}},
                  {{"ONE.LIB", {{"ZED", {"ZED", "DUP"}, {}}}}}},
        // A communal variable pulls no member in, and is no undefined name,
        // though a member needs it.
        DriveCase{"Communal",
                  {"MAIN", {"MAIN"}, {"WORK"}, {"CVAR"}},
                  {{"ONE.LIB", {{"CVAR", {"CVAR"}, {}}, {"WORK", {"WORK"}, {"CVAR"}}}}}},
        // Case aside: foo finds FOO.
        DriveCase{"CaseAside",
                  {"MAIN", {"MAIN"}, {"foo", "Bar"}},
                  {{"ONE.LIB", {{"FOO", {"FOO"}, {}}, {"BAR", {"BAR"}, {"baz"}}, {"BAZ", {"BAZ"}, {}}}}}},
        // The program's other modules from the database (choice 4's set),
        // the rest from a library.
        DriveCase{"WithTheDatabase",
                  {"MAIN", {"MAIN"}, {"HELPER", "LIBFUNC"}},
                  {{"ONE.LIB", {{"LIBFUNC", {"LIBFUNC"}, {"LIBCORE"}}, {"LIBCORE", {"LIBCORE"}, {}},
                                {"HELPSUP", {"HELPSUP"}, {}}}}},
                  {{"HELPER", {"HELPER"}, {"DEEP", "HELPSUP"}}, {"DEEP", {"DEEP"}, {}}}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// ---- Where JWlink is not LINK ------------------------------------------------------

// LINK searches one library until it gives no more: the name that the
// second library's member needs and both libraries define comes from the
// second; JWlink takes it from the first.
TEST_F(RealLinker, OneLibraryAtATimeAsLinkDoes) {
  const std::string nasm = test::find_program("nasm");
  if (nasm.empty()) GTEST_SKIP() << "nasm is not installed";
  auto write = [&](const std::string& dir, const std::string& file, const std::string& text) {
    fs::create_directories(drives.at('C') / dir);
    std::ofstream(drives.at('C') / dir / (file + ".ASM")) << text;
    const Result r = test::run_process(nasm, {"-f", "obj", file + ".ASM", "-o", file + ".OBJ"}, {"PATH=/usr/bin:/bin"},
                                       (drives.at('C') / dir).string());
    ASSERT_EQ(r.status, 0) << r.err;
  };
  write("APP", "MAIN", "segment MAIN_TEXT public class=CODE\nglobal MAIN\nextern BB\nMAIN: call far BB\n");
  write("LIBS", "A", "segment A_TEXT public class=CODE\nglobal AA\nAA: retf\n");
  write("LIBS", "Y1", "segment Y1_TEXT public class=CODE\nglobal YY\nYY: retf\n");
  write("LIBS", "B", "segment B_TEXT public class=CODE\nglobal BB\nextern AA\nextern YY\nBB: call far AA\n call far YY\n");
  write("LIBS", "Y2", "segment Y2_TEXT public class=CODE\nglobal YY\nYY: retf\n");
  const std::vector<std::string> env = {"TALMOREX_DRIVES=" + mapping(), "PATH=/usr/bin:/bin"};
  ASSERT_EQ(test::run_process(TALMOREX_BINARY, {"lib", "L1", "+A", "+Y1;"}, env, (drives.at('C') / "LIBS").string()).status, 0);
  ASSERT_EQ(test::run_process(TALMOREX_BINARY, {"lib", "L2", "+B", "+Y2;"}, env, (drives.at('C') / "LIBS").string()).status, 0);
  const Outcome a = ours({"APP\\MAIN.OBJ", "LIBS\\L1.LIB", "LIBS\\L2.LIB"}, "");
  const Outcome b = theirs(a);
  const std::string l1 = host_path("C:\\LIBS\\L1.LIB"), l2 = host_path("C:\\LIBS\\L2.LIB");
  EXPECT_EQ(a.members, (std::multiset<Pair>{{l2, "B.ASM"}, {l2, "Y2.ASM"}, {l1, "A.ASM"}})) << describe(a);
  EXPECT_EQ(b.members, (std::multiset<Pair>{{l2, "B.ASM"}, {l1, "Y1.ASM"}, {l1, "A.ASM"}})) << describe(b);
  EXPECT_TRUE(a.undefined.empty() && b.undefined.empty());
}

// Without the DOS segment order _edata and _end are undefined to LINK;
// JWlink defines them all the same.
TEST_F(RealLinker, EndOfDataOnlyWithTheDosSegmentOrder) {
  const std::string nasm = test::find_program("nasm");
  if (nasm.empty()) GTEST_SKIP() << "nasm is not installed";
  std::ofstream(drives.at('C') / "MAIN.ASM") << "segment MAIN_TEXT public class=CODE\nglobal MAIN\nextern _edata\nextern _end\n"
                                                "MAIN: call far _edata\n call far _end\n";
  ASSERT_EQ(test::run_process(nasm, {"-f", "obj", "MAIN.ASM", "-o", "MAIN.OBJ"}, {"PATH=/usr/bin:/bin"},
                              drives.at('C').string())
                .status,
            0);
  const Outcome a = ours({"MAIN.OBJ"}, "");
  const Outcome b = theirs(a);
  EXPECT_EQ(a.undefined, (std::set<std::string>{"_edata", "_end"}));
  EXPECT_TRUE(b.undefined.empty()) << describe(b);
}

}  // namespace
}  // namespace tx
