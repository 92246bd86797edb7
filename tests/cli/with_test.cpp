// needs and check with libraries: the names the database lacks that a
// library supplies, as the linker finds them (the libraries given, then the
// default libraries the modules ask for), are listed with the member that
// supplies them and no longer count as missing; check tells of programs
// whose BASIC modules ask for different run-time libraries; xref, needs
// and link give each module's translator.
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace omf = test::omf;
using test::Result;
using test::Comments;
using test::module;
using test::run_talmorex;

const Comments kQuickBasic45 = {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "RT"}};

class WithLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = host.drive();
    d.write("APP/MAIN.OBJ", module("MAIN.BAS", {"main"}, {"helper", "rtfunc", "extra", "nowhere"}, kQuickBasic45));
    d.write("APP/DONE.OBJ", module("DONE.BAS", {"done"}, {"helper", "rtfunc"}, kQuickBasic45));
    // Choice 4 takes as many EXTERNALs of an object file as the database
    // has PUBLIC names: some to spare.
    d.write("LIB/HELPER.OBJ", module("HELPER.ASM", {"helper", "h1", "h2", "h3", "h4"}, {"rtcore", "elsewhere"}));
    d.write("QB/RT.LIB", omf::make_library({module("rtfunc.asm", {"RTFUNC"}, {"RTCORE"}),
                                            module("rtcore.asm", {"RTCORE"}, {})}));
    d.write("APP/EXTRA.LIB", omf::make_library({module("extra.asm", {"EXTRA"}, {})}));
    ASSERT_EQ(run_talmorex(host, {"build", "\\LIB"}).status, 0);
  }

  Result run(const std::vector<std::string>& args) { return run_talmorex(host, args, {{"TALMOREX_LIB", "C:\\QB"}}); }

  test::ScriptedHost host;
};

TEST_F(WithLibraries, NeedsListsWhatTheLibrariesSupply) {
  const Result r = run({"needs", "APP/MAIN.OBJ", "--with", "APP/EXTRA.LIB"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "\\LIB\\HELPER.OBJ  helper\n"
            "rtfunc  from C:\\QB\\RT.LIB(rtfunc)\n"
            "extra  from C:\\APP\\EXTRA.LIB(extra)\n");
  EXPECT_EQ(r.err,
            "talmorex needs: nowhere (an EXTERNAL of C:\\APP\\MAIN.OBJ) is not in the database nor in the libraries\n");
  // Everything supplied: nothing missing, status 0.
  const Result done = run({"needs", "APP/DONE.OBJ", "--with", "APP/EXTRA.LIB"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(done.out, "\\LIB\\HELPER.OBJ  helper\nrtfunc  from C:\\QB\\RT.LIB(rtfunc)\n");
  EXPECT_EQ(done.err, "");
  // Without --with, as ever: no library is looked at.
  const Result plain = run({"needs", "APP/DONE.OBJ"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "\\LIB\\HELPER.OBJ  helper\n");
  EXPECT_EQ(plain.err, "talmorex needs: rtfunc (an EXTERNAL of C:\\APP\\DONE.OBJ) is not in the database\n");
}

TEST_F(WithLibraries, NeedsJsonAndAMissingDefaultLibrary) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  // Without the LIB path the run-time library is not found.
  const Result r = run_talmorex(host, {"needs", "--json", "APP/MAIN.OBJ", "--with=APP/EXTRA.LIB,APP/EXTRA"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::canonical_json(r.out),
            "{\"missing_libraries\":[\"RT.LIB\"],"
            "\"modules\":[{\"module\":\"\\\\LIB\\\\HELPER.OBJ\",\"translator\":\"TALMOREX test writer\",\"why\":[\"helper\"]}],"
            "\"object\":\"C:\\\\APP\\\\MAIN.OBJ\","
            "\"supplied\":[{\"library\":\"C:\\\\APP\\\\EXTRA.LIB\",\"member\":\"extra\",\"name\":\"extra\"}],"
            "\"translator\":\"Microsoft QuickBASIC Compiler 4.5\","
            "\"unresolved\":[\"rtfunc\",\"nowhere\"]}");
  EXPECT_EQ(test::text_lines(r.err).at(0),
            "talmorex needs: the default library RT.LIB that C:\\APP\\MAIN.OBJ asks for is neither in the current "
            "directory nor on the LIB path");
  // A library that is not there.
  const Result gone = run({"needs", "APP/MAIN.OBJ", "--with", "APP/EXTRA.LIB,NOSUCH"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out, "");
  EXPECT_EQ(gone.err, "talmorex needs: C:\\NOSUCH.LIB: file not found\n");
}

TEST_F(WithLibraries, NeedsGraphForGraphviz) {
  const std::string dot = test::find_program("dot");
  if (dot.empty()) GTEST_SKIP() << "Graphviz (dot) is not installed";
  const Result r = run({"needs", "APP/MAIN.OBJ", "--with", "APP/EXTRA.LIB", "--dot"});
  EXPECT_EQ(r.status, 1);
  host.drive().write("NEEDS.DOT", r.out);
  const Result svg = test::run_process(dot, {"-Tsvg", "NEEDS.DOT"}, {"PATH=/usr/bin:/bin"}, host.drive().path().string());
  EXPECT_EQ(svg.status, 0) << svg.err;
  for (const char* text : {">object file</text>", ">its library: the modules of the database</text>",
                           ">\\LIB\\HELPER.OBJ</text>", ">C:\\QB\\RT.LIB</text>", ">rtcore</text>", ">nowhere</text>",
                           ">helper</text>", ">RTFUNC</text>"}) {
    EXPECT_NE(svg.out.find(text), std::string::npos) << text << "\n" << svg.out;
  }
}

TEST_F(WithLibraries, CheckListsWhatTheLibrariesSupply) {
  // The database holds HELPER alone, which asks for no default library.
  const Result r = run({"check", "--with", "APP/EXTRA.LIB,QB\\RT"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            "unresolved elsewhere: needed by \\LIB\\HELPER.OBJ\n"
            "supplied rtcore: from C:\\QB\\RT.LIB(rtcore), needed by \\LIB\\HELPER.OBJ\n");
  EXPECT_EQ(r.err, "");
  if (!test::have_python()) return;
  const Result j = run({"check", "--with", "APP/EXTRA.LIB,QB\\RT", "--json"});
  EXPECT_EQ(test::canonical_json(j.out),
            "{\"duplicates\":[],\"mixed_runtimes\":[],"
            "\"supplied\":[{\"library\":\"C:\\\\QB\\\\RT.LIB\",\"member\":\"rtcore\",\"name\":\"rtcore\","
            "\"needed_by\":[\"\\\\LIB\\\\HELPER.OBJ\"]}],"
            "\"unresolved\":[{\"name\":\"elsewhere\",\"needed_by\":[\"\\\\LIB\\\\HELPER.OBJ\"]}]}");
}

// A program whose BASIC modules ask for different run-time libraries: the
// program is the module that needs the others, told once; a C module's
// library is no BASIC run-time.
TEST(CheckRuntimes, MixedRunTimeLibrariesOfOneProgram) {
  test::ScriptedHost host;
  auto& d = host.drive();
  d.write("APP/MAIN.OBJ", module("MAIN.BAS", {"main"}, {"old", "cpart", "new"}, kQuickBasic45));
  d.write("LIB/OLD.OBJ", module("OLD.BAS", {"old"}, {}, {{0x00, "Microsoft QuickBASIC Compiler 4.0"}, {0x81, "BCOM40"}}));
  d.write("LIB/NEW.OBJ", module("NEW.BAS", {"new"}, {"old"}, {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "bcom45.lib"}}));
  d.write("LIB/CPART.OBJ", module("cpart.c", {"cpart"}, {}, {{0x00, "MS C"}, {0x9F, "SLIBCE"}}));
  // Another program: one run-time library, and a C library besides.
  d.write("APP/CLEAN.OBJ", module("CLEAN.BAS", {"clean"}, {"cpart"}, {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "BCOM45"}}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const Result r = run_talmorex(host, {"check"});
  EXPECT_EQ(r.status, 3);
  // MAIN.OBJ asks for RT (kQuickBasic45), NEW.OBJ for BCOM45, OLD.OBJ for BCOM40.
  EXPECT_EQ(r.out,
            "mixed \\APP\\MAIN.OBJ: BCOM40 for \\LIB\\OLD.OBJ; BCOM45 for \\LIB\\NEW.OBJ; RT for \\APP\\MAIN.OBJ\n");
  EXPECT_EQ(r.err, "");
  if (test::have_python()) {
    const Result j = run_talmorex(host, {"check", "--json"});
    EXPECT_EQ(test::canonical_json(j.out),
              "{\"duplicates\":[],\"mixed_runtimes\":[{\"program\":\"\\\\APP\\\\MAIN.OBJ\",\"runtimes\":["
              "{\"library\":\"BCOM40\",\"modules\":[\"\\\\LIB\\\\OLD.OBJ\"]},"
              "{\"library\":\"BCOM45\",\"modules\":[\"\\\\LIB\\\\NEW.OBJ\"]},"
              "{\"library\":\"RT\",\"modules\":[\"\\\\APP\\\\MAIN.OBJ\"]}]}],\"supplied\":[],\"unresolved\":[]}");
  }
  // One run-time library all through: nothing to tell.
  d.write("LIB/OLD.OBJ", module("OLD.BAS", {"old"}, {}, {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "BCOM45"}}));
  d.write("APP/MAIN.OBJ", module("MAIN.BAS", {"main"}, {"old", "cpart", "new"},
                                 {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "BCOM45"}}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const Result clean = run_talmorex(host, {"check"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out, "");
}

// Each module's translator in the JSON of xref, whatever bytes it holds,
// counted as some assemblers write it or not; none when there is none.
TEST(Translators, InXrefNeedsAndLinkJson) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  test::ScriptedHost host;
  auto& d = host.drive();
  d.write("MAIN.OBJ", module("MAIN.ASM", {"main"}, {"nasm"}, {{0x00, "\x1dThe Netwide Assembler 2.16.01"}}));
  d.write("NASM.OBJ", module("NASM.ASM", {"nasm"}, {"none"}, {{0x00, "odd \"\\\xe9"}}));
  omf::ModuleParts bare;
  bare.name = "NONE.ASM";
  bare.publics = {"none"};
  bare.translator.clear();
  d.write("NONE.OBJ", omf::make_module(bare));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const auto xref = test::canonical_json(run_talmorex(host, {"xref", "--json", "main", "nasm", "none"}).out);
  ASSERT_TRUE(xref.has_value());
  EXPECT_NE(xref->find("\"name\":\"main\",\"needs\":[\"\\\\NASM.OBJ\",\"\\\\NONE.OBJ\"],"
                       "\"translator\":\"The Netwide Assembler 2.16.01\""),
            std::string::npos)
      << *xref;
  EXPECT_NE(xref->find("\"name\":\"nasm\",\"needs\":[\"\\\\NONE.OBJ\"],\"translator\":\"odd \\\"\\\\\\u00e9\""),
            std::string::npos)
      << *xref;
  EXPECT_NE(xref->find("\"name\":\"none\",\"needs\":[],\"translator\":null"), std::string::npos) << *xref;
  const auto needs = test::canonical_json(run_talmorex(host, {"needs", "--json", "MAIN.OBJ"}).out);
  ASSERT_TRUE(needs.has_value());
  EXPECT_NE(needs->find("\"translator\":\"The Netwide Assembler 2.16.01\",\"unresolved\""), std::string::npos)
      << *needs;
  EXPECT_NE(needs->find("{\"module\":\"\\\\NONE.OBJ\",\"translator\":null,"), std::string::npos) << *needs;
  const auto link = test::canonical_json(run_talmorex(host, {"link", "--json", "MAIN.OBJ"}).out);
  ASSERT_TRUE(link.has_value());
  EXPECT_NE(link->find("\"theadr\":\"NONE.ASM\",\"translator\":null}"), std::string::npos) << *link;
}

}  // namespace
}  // namespace tx
