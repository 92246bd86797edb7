// talmorex link on the real program: the object file, the modules its
// library gets from the database and the libraries, resolved as the linker
// does; every exit status; the JSON read back by Python; the graph drawn by
// Graphviz; where default libraries are found; the demo drive's answer.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace fs = std::filesystem;
namespace omf = test::omf;
using test::Result;
using test::module;
using test::run_talmorex;

// Each test links an object file against a small database of two modules and the libraries on the
// drive, then compares the whole answer. Tests add files of their own to the drive; those do not
// enter the database, which is built once in SetUp.
class LinkCommand : public ::testing::Test {
 protected:
  // A BASIC program whose run-time library (RT, asked for by its object
  // file) is on the LIB path, a helper library of its own beside it, and
  // two modules of the database that it needs.
  void SetUp() override {
    auto& d = host.drive();
    // The class 0 comment replaces the translator that module would give, and the class 0x81
    // comment names the default library RT. Nothing in this module asks for EXTRA.LIB, so a test
    // must name that library itself to have EXTRA defined.
    d.write("APP/MAIN.OBJ", module("C:\\SRC\\MAIN.BAS", {"MAIN"}, {"HELPER", "RTFUNC", "EXTRA"},
                                   {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "RT"}}));
    // HELPER needs one name from the database and one from the run-time library, so the search
    // must carry on from modules it has already taken in.
    d.write("LIB/HELPER.OBJ", module("HELPER.ASM", {"HELPER"}, {"SHARED", "RTCORE"}));
    d.write("LIB/SHARED.OBJ", module("SHARED.ASM", {"SHARED"}, {}));
    // No module here defines _end, which rtfunc needs. The status 0 of the full link rests on its
    // not being counted as undefined, with the class 0x9E comment in that module. UNUSED is needed
    // by nobody and must not turn up in any answer.
    d.write("QB/RT.LIB", omf::make_library({module("rtfunc.asm", {"RTFUNC"}, {"RTCORE", "_end"}, {{0x9E, ""}}),
                                            module("rtcore.asm", {"RTCORE"}, {}),
                                            module("unused.asm", {"UNUSED"}, {})}));
    d.write("APP/EXTRA.LIB", omf::make_library({module("extra.asm", {"EXTRA"}, {})}));
    // Only \LIB is built, so MAIN.OBJ is not in the database. Modules from the database are
    // printed without a drive, the object file with C: before it.
    ASSERT_EQ(run_talmorex(host, {"build", "\\LIB"}).status, 0);
  }

  // By default the library path leads to RT.LIB. A test that passes {} for env has no library path
  // at all.
  Result link(std::vector<std::string> args, const std::map<std::string, std::string>& env = {{"TALMOREX_LIB", "C:\\QB"}},
              const std::string& dir = "") {
    args.insert(args.begin(), "link");
    return run_talmorex(host, args, env, dir);
  }

  test::ScriptedHost host;
};

// The object file comes first, then the database modules, then the library members. SHARED stands
// before HELPER, the module that needs it. A member is shown by its THEADR name without the
// extension, so extra.asm gives (extra). RTCORE is needed by HELPER and by rtfunc, but only HELPER
// is named.
constexpr char kLinked[] =
    "C:\\APP\\MAIN.OBJ\n"
    "\\LIB\\SHARED.OBJ  SHARED needed by \\LIB\\HELPER.OBJ\n"
    "\\LIB\\HELPER.OBJ  HELPER needed by C:\\APP\\MAIN.OBJ\n"
    "C:\\APP\\EXTRA.LIB(extra)  EXTRA needed by C:\\APP\\MAIN.OBJ\n"
    "C:\\QB\\RT.LIB(rtfunc)  RTFUNC needed by C:\\APP\\MAIN.OBJ\n"
    "C:\\QB\\RT.LIB(rtcore)  RTCORE needed by \\LIB\\HELPER.OBJ\n";

TEST_F(LinkCommand, EverythingFoundIsStatusZero) {
  // The library is named without its extension; the answer shows EXTRA.LIB.
  const Result r = link({"APP/MAIN.OBJ", "APP\\EXTRA"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kLinked);
  EXPECT_EQ(r.err, "");
  // A host path, and the library named twice: searched once.
  const Result again = link({(host.drive().path() / "APP/MAIN.OBJ").string(), "APP/EXTRA.LIB", "C:\\APP\\extra"});
  // The absolute host path is answered as C:\APP\MAIN.OBJ, so the output is the same text as
  // before.
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, kLinked);
}

TEST_F(LinkCommand, UndefinedDefinedTwiceAndMissingAreStatusThree) {
  auto& d = host.drive();
  // TWICE.OBJ defines SHARED and also needs HELPER, which brings SHARED.OBJ from the database: two
  // definitions of one name. Its class 0x9F comment asks for a library that does not exist.
  d.write("APP/TWICE.OBJ", module("TWICE.BAS", {"TWICE", "SHARED"}, {"HELPER", "NOWHERE", "ALSO"},
                                  {{0x9F, "NOSUCH"}}));
  const Result r = link({"APP/TWICE.OBJ"}, {});
  EXPECT_EQ(r.status, 3) << r.err;
  // Undefined names follow the order in which they are asked for, those of the object file before
  // those of HELPER. RTCORE is among them because TWICE.OBJ does not ask for RT and env is empty.
  // All of this is the answer, so it goes to stdout and stderr stays empty.
  EXPECT_EQ(r.out,
            "C:\\APP\\TWICE.OBJ\n"
            "\\LIB\\SHARED.OBJ  SHARED needed by \\LIB\\HELPER.OBJ\n"
            "\\LIB\\HELPER.OBJ  HELPER needed by C:\\APP\\TWICE.OBJ\n"
            "undefined NOWHERE: needed by C:\\APP\\TWICE.OBJ\n"
            "undefined ALSO: needed by C:\\APP\\TWICE.OBJ\n"
            "undefined RTCORE: needed by \\LIB\\HELPER.OBJ\n"
            "duplicate SHARED: defined in C:\\APP\\TWICE.OBJ, \\LIB\\SHARED.OBJ\n"
            "missing library NOSUCH.LIB: asked for by C:\\APP\\TWICE.OBJ\n");
  EXPECT_EQ(r.err, "");
}

// Errors are status 1, said on stderr, nothing on stdout.
TEST_F(LinkCommand, ErrorsAreStatusOne) {
  auto& d = host.drive();
  d.write("APP/TEXT.OBJ", std::string("not an object module"));
  d.write("APP/TEXT.LIB", std::string("not a library"));
  // Asks for the default library TEXT, which leads to the TEXT.LIB written above.
  d.write("APP/BADRT.OBJ", module("BADRT.BAS", {"B"}, {"X"}, {{0x9F, "TEXT"}}));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A library named on the command line must exist, or the status is 1; a default library that is
  // missing is only reported, with status 3. A default library that is found but cannot be read is
  // an error again.
  for (const Case& c : std::vector<Case>{
           {{"APP/NOSUCH.OBJ"}, "talmorex link: C:\\APP\\NOSUCH.OBJ: file not found\n"},
           {{"APP/TEXT.OBJ"}, "talmorex link: C:\\APP\\TEXT.OBJ is not an object module\n"},
           {{"APP/MAIN.OBJ", "NOSUCH"}, "talmorex link: C:\\NOSUCH.LIB: file not found\n"},
           {{"APP/MAIN.OBJ", "APP/TEXT.LIB"}, "talmorex link: C:\\APP\\TEXT.LIB: no library header record\n"},
           // A default library that is there but no library.
           {{"APP/BADRT.OBJ"}, "talmorex link: C:\\APP\\TEXT.LIB: no library header record\n"},
       }) {
    // The library path is C:\APP here, so that the default library of BADRT.OBJ is found.
    const Result r = link(c.args, {{"TALMOREX_LIB", "C:\\APP"}});
    EXPECT_EQ(r.status, 1) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_EQ(r.err, c.err);
  }
  // A database whose files do not fit together.
  d.write("TALMOREX.PTR", std::string("\x09\x00\x03\x00", 4));
  // The write above gives the length 4 because the text holds zero bytes; without it the string
  // would end at the first of them. Only this one file is replaced, and only after the loop, whose
  // cases need the database whole.
  const Result damaged = link({"APP/MAIN.OBJ"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
}

// Without a database the object file is linked alone, and that is said.
TEST_F(LinkCommand, WithoutADatabase) {
  // Run in APP, where there is no database; the one at the drive's root is not used.
  const Result r = link({"MAIN.OBJ", "EXTRA"}, {{"TALMOREX_LIB", "C:\\QB"}}, "APP");
  EXPECT_EQ(r.status, 3);
  // HELPER is not found, so what it needs is never asked for: SHARED does not appear at all, and
  // RTCORE is now needed by rtfunc instead of HELPER. Nothing but HELPER stays undefined.
  EXPECT_EQ(r.out,
            "C:\\APP\\MAIN.OBJ\n"
            "C:\\APP\\EXTRA.LIB(extra)  EXTRA needed by C:\\APP\\MAIN.OBJ\n"
            "C:\\QB\\RT.LIB(rtfunc)  RTFUNC needed by C:\\APP\\MAIN.OBJ\n"
            "C:\\QB\\RT.LIB(rtcore)  RTCORE needed by C:\\QB\\RT.LIB(rtfunc)\n"
            "undefined HELPER: needed by C:\\APP\\MAIN.OBJ\n");
  EXPECT_EQ(r.err, "talmorex link: there is no cross-reference database in C:\\APP: C:\\APP\\MAIN.OBJ is linked "
                   "without modules of it (build one with: talmorex build)\n");
}

// A default library is looked for in the current directory first, then
// in each directory of LIB in turn.
TEST_F(LinkCommand, WhereDefaultLibrariesAreFound) {
  auto& d = host.drive();
  // The same file name as in QB, but one module defines both names. The member shown, other or
  // rtfunc, therefore tells which RT.LIB was used.
  d.write("OTHER/RT.LIB", omf::make_library({module("other.asm", {"RTFUNC", "RTCORE"}, {})}));
  const std::string other = "C:\\OTHER\\RT.LIB(other)  RTFUNC needed by C:\\APP\\MAIN.OBJ\n";
  // Picks the one line that tells where RTFUNC came from. Without such a line it returns all the
  // output, so that a failed comparison shows what the program said.
  auto rt_line = [](const Result& r) {
    for (const std::string& line : test::text_lines(r.out)) {
      if (line.find("RTFUNC needed") != std::string::npos) return line + "\n";
    }
    return r.out + r.err;
  };
  // C:\NONE does not exist and is passed over; C:\OTHER stands before C:\QB and wins.
  EXPECT_EQ(rt_line(link({"\\APP\\MAIN.OBJ", "\\APP\\EXTRA.LIB"}, {{"TALMOREX_LIB", "C:\\NONE;C:\\OTHER;C:\\QB"}})),
            other);
  // (C:\OTHER has no database: MAIN.OBJ is linked alone there.)
  EXPECT_EQ(rt_line(link({"\\APP\\MAIN.OBJ", "\\APP\\EXTRA.LIB"}, {{"TALMOREX_LIB", "C:\\QB"}}, "OTHER")), other);
  // The same two directories the other way round give the other library.
  EXPECT_EQ(rt_line(link({"\\APP\\MAIN.OBJ", "\\APP\\EXTRA.LIB"}, {{"TALMOREX_LIB", "C:\\QB;C:\\OTHER"}})),
            "C:\\QB\\RT.LIB(rtfunc)  RTFUNC needed by C:\\APP\\MAIN.OBJ\n");
  // Named on the command line, it is not searched again as a default.
  const Result named = link({"APP/MAIN.OBJ", "APP/EXTRA.LIB", "OTHER/RT"});
  EXPECT_EQ(named.status, 0) << named.out;
  EXPECT_EQ(rt_line(named), other);
  // One line fewer than kLinked: the module other supplies RTCORE as well as RTFUNC, so one member
  // stands in place of two.
  EXPECT_EQ(test::text_lines(named.out).size(), 5u) << named.out;
}

TEST_F(LinkCommand, Json) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  const Result r = link({"APP/MAIN.OBJ", "APP/EXTRA.LIB", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string tw = "\"translator\":\"TALMOREX test writer\"";
  // Keys are sorted by canonical_json, while the lists keep the program's order, which is that of
  // the text output. A module has either a file or a library, the other being null. The object
  // file has no because, and a library given on the command line has a null named_by. For a
  // default library, library is the name asked for and file the place where it was found.
  EXPECT_EQ(test::canonical_json(r.out),
            "{\"duplicates\":[],"
            "\"libraries\":[{\"file\":\"C:\\\\APP\\\\EXTRA.LIB\",\"library\":\"C:\\\\APP\\\\EXTRA.LIB\",\"named_by\":null},"
            "{\"file\":\"C:\\\\QB\\\\RT.LIB\",\"library\":\"RT.LIB\",\"named_by\":\"C:\\\\APP\\\\MAIN.OBJ\"}],"
            "\"missing_libraries\":[],"
            "\"modules\":["
            "{\"because\":null,\"file\":\"C:\\\\APP\\\\MAIN.OBJ\",\"library\":null,\"module\":\"MAIN\","
            "\"theadr\":\"C:\\\\SRC\\\\MAIN.BAS\",\"translator\":\"Microsoft QuickBASIC Compiler 4.5\"},"
            "{\"because\":{\"by\":\"\\\\LIB\\\\HELPER.OBJ\",\"name\":\"SHARED\"},\"file\":\"\\\\LIB\\\\SHARED.OBJ\","
            "\"library\":null,\"module\":\"SHARED\",\"theadr\":\"SHARED.ASM\"," + tw + "},"
            "{\"because\":{\"by\":\"C:\\\\APP\\\\MAIN.OBJ\",\"name\":\"HELPER\"},\"file\":\"\\\\LIB\\\\HELPER.OBJ\","
            "\"library\":null,\"module\":\"HELPER\",\"theadr\":\"HELPER.ASM\"," + tw + "},"
            "{\"because\":{\"by\":\"C:\\\\APP\\\\MAIN.OBJ\",\"name\":\"EXTRA\"},\"file\":null,"
            "\"library\":\"C:\\\\APP\\\\EXTRA.LIB\",\"module\":\"extra\",\"theadr\":\"extra.asm\"," + tw + "},"
            "{\"because\":{\"by\":\"C:\\\\APP\\\\MAIN.OBJ\",\"name\":\"RTFUNC\"},\"file\":null,"
            "\"library\":\"C:\\\\QB\\\\RT.LIB\",\"module\":\"rtfunc\",\"theadr\":\"rtfunc.asm\"," + tw + "},"
            "{\"because\":{\"by\":\"\\\\LIB\\\\HELPER.OBJ\",\"name\":\"RTCORE\"},\"file\":null,"
            "\"library\":\"C:\\\\QB\\\\RT.LIB\",\"module\":\"rtcore\",\"theadr\":\"rtcore.asm\"," + tw + "}],"
            "\"object\":\"C:\\\\APP\\\\MAIN.OBJ\",\"undefined\":[]}");

  // Undefined, duplicate and missing, with names of any bytes.
  host.drive().write("APP/ODD.OBJ", module("odd\"\\\xe9.BAS", {"q\"x", "SHARED"}, {"HELPER", "hi\xe9\x01"},
                                           {{0x9F, "NO\xe9"}}));
  const Result odd = link({"APP/ODD.OBJ", "--json"}, {});
  EXPECT_EQ(odd.status, 3);
  const auto json = test::canonical_json(odd.out);
  // The loop below reads through json, so the test must stop here when there is no value.
  ASSERT_TRUE(json.has_value());
  for (const char* part : {"\"undefined\":[{\"name\":\"hi\\u00e9\\u0001\",\"needed_by\":[\"C:\\\\APP\\\\ODD.OBJ\"]},"
                           "{\"name\":\"RTCORE\",\"needed_by\":[\"\\\\LIB\\\\HELPER.OBJ\"]}]",
                           "\"duplicates\":[{\"defined_in\":[\"C:\\\\APP\\\\ODD.OBJ\",\"\\\\LIB\\\\SHARED.OBJ\"],"
                           "\"name\":\"SHARED\"}]",
                           "\"missing_libraries\":[\"NO\\u00e9.LIB\"]",
                           "\"theadr\":\"odd\\\"\\\\\\u00e9.BAS\""}) {
    EXPECT_NE(json->find(part), std::string::npos) << part << " in " << *json;
  }
}

// The graph is one Graphviz reads whatever bytes the names hold: modules
// in a cluster per library, the undefined names in red.
TEST_F(LinkCommand, GraphForGraphviz) {
  const std::string dot = test::find_program("dot");
  if (dot.empty()) GTEST_SKIP() << "Graphviz (dot) is not installed";
  // The undefined name holds characters special to the graph's strings and to SVG, and \L, which
  // Graphviz would replace in a label unless its backslash is escaped.
  host.drive().write("APP/ODD.OBJ", module("ODD.BAS", {"ODD"}, {"HELPER", "RTFUNC", "q\"&<\\L\xe9\x01"}, {{0x81, "RT"}}));
  const Result r = link({"APP/ODD.OBJ", "--dot"});
  // The odd name is defined nowhere, which gives status 3; the graph is written all the same.
  EXPECT_EQ(r.status, 3);
  // Backslashes are doubled inside the quoted name of the graph.
  EXPECT_EQ(r.out.rfind("digraph \"talmorex link C:\\\\APP\\\\ODD.OBJ\" {\n", 0), 0u) << r.out;
  host.drive().write("LINK.DOT", r.out);
  const Result svg = test::run_process(dot, {"-Tsvg", "LINK.DOT"}, {"PATH=/usr/bin:/bin"}, host.drive().path().string());
  EXPECT_EQ(svg.status, 0) << svg.err;
  // dot can warn on stderr and still end with status 0, so both are checked.
  EXPECT_EQ(svg.err, "");
  // The title shows that the modules are grouped, the library and module names that the labels are
  // right. In the last text \L is kept as typed, 0xE9 has become UTF-8, and the control character
  // is spelled out as \x01, because XML text cannot hold it.
  for (const char* text : {"<title>cluster_0</title>", ">object files</text>", ">C:\\QB\\RT.LIB</text>",
                           ">rtfunc</text>", ">\\LIB\\HELPER.OBJ</text>", ">RTFUNC</text>",
                           "fill=\"red\"", ">q&quot;&amp;&lt;\\L\xc3\xa9\\x01</text>"}) {
    EXPECT_NE(svg.out.find(text), std::string::npos) << text << "\n" << svg.out;
  }
}

// The demo drive: ORDERS and every module its library gets, and what only
// the BASIC run-time library (not on the drive) and no module defines.
TEST(LinkDemo, TheDemoDrivesAnswer) {
  test::ScriptedHost host;
  fs::copy(fs::path(TALMOREX_SOURCE_DIR) / "demo", host.drive().path(), fs::copy_options::recursive);
  // The whole drive is built, so the other modules of APP come from the database too and are
  // printed without C:, unlike ORDERS.OBJ itself.
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const Result r = run_talmorex(host, {"link", "APP\\ORDERS.OBJ"});
  // Status 3 comes from the undefined names alone; the empty stderr shows that nothing went wrong
  // in reading the drive.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
  // ORDERS.OBJ is followed by the eleven other modules of the demo, each with one name that
  // brought it in. A name that several modules need is one line with all of them, as B$PRNT shows.
  EXPECT_EQ(r.out,
            "C:\\APP\\ORDERS.OBJ\n"
            "\\LIB\\SCREEN\\KEYS.OBJ  GETKEY needed by \\LIB\\SCREEN\\BOXES.OBJ\n"
            "\\LIB\\SCREEN\\BOXES.OBJ  MENUBOX needed by C:\\APP\\ORDERS.OBJ\n"
            "\\LIB\\STRINGS\\FORMAT.OBJ  FMTMONEY needed by \\APP\\ENTRY.OBJ\n"
            "\\LIB\\STRINGS\\TRIM.OBJ  TRIMALL needed by \\LIB\\FILEIO\\RECORDS.OBJ\n"
            "\\LIB\\STRINGS\\PADS.OBJ  CENTER needed by \\LIB\\SCREEN\\BOXES.OBJ\n"
            "\\LIB\\SCREEN\\VIDEO.OBJ  VIDPOKE needed by \\LIB\\SCREEN\\BOXES.OBJ\n"
            "\\LIB\\FILEIO\\OPENDB.OBJ  OPENDB needed by \\LIB\\FILEIO\\RECORDS.OBJ\n"
            "\\LIB\\FILEIO\\RECORDS.OBJ  READORDER needed by C:\\APP\\ORDERS.OBJ\n"
            "\\LIB\\FILEIO\\WRITE.OBJ  WRITELINE needed by \\APP\\REPORT.OBJ\n"
            "\\APP\\ENTRY.OBJ  SHOWORDER needed by C:\\APP\\ORDERS.OBJ\n"
            "\\APP\\REPORT.OBJ  PRINTREPORT needed by C:\\APP\\ORDERS.OBJ\n"
            "undefined B$CENP: needed by C:\\APP\\ORDERS.OBJ\n"
            "undefined B$ENRA: needed by C:\\APP\\ORDERS.OBJ\n"
            "undefined B$INKY: needed by \\LIB\\SCREEN\\KEYS.OBJ\n"
            "undefined B$FMTS: needed by \\LIB\\STRINGS\\FORMAT.OBJ\n"
            "undefined B$LTRM: needed by \\LIB\\STRINGS\\TRIM.OBJ\n"
            "undefined B$RTRM: needed by \\LIB\\STRINGS\\TRIM.OBJ\n"
            "undefined B$SPAC: needed by \\LIB\\STRINGS\\PADS.OBJ\n"
            "undefined B$LEN: needed by \\LIB\\STRINGS\\PADS.OBJ\n"
            "undefined FILEEXISTS: needed by \\LIB\\FILEIO\\OPENDB.OBJ\n"
            "undefined B$OPEN: needed by \\LIB\\FILEIO\\OPENDB.OBJ\n"
            "undefined B$CLOS: needed by \\LIB\\FILEIO\\OPENDB.OBJ\n"
            "undefined B$GET: needed by \\LIB\\FILEIO\\RECORDS.OBJ\n"
            "undefined B$PUT: needed by \\LIB\\FILEIO\\RECORDS.OBJ\n"
            "undefined B$PRNT: needed by \\LIB\\FILEIO\\WRITE.OBJ, \\APP\\REPORT.OBJ\n"
            "undefined B$SASS: needed by \\APP\\ENTRY.OBJ\n");
}

}  // namespace
}  // namespace tx
