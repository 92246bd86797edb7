// The command line's edges: help and version, wrong usage (status 2 and a
// usage line, nothing on stdout), and a database that is missing or damaged
// (status 1 and what to do, nothing on stdout).
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
using test::text_lines;
namespace omf = test::omf;

TEST(CommandLineHelp, HelpAndVersionGoToStdout) {
  test::ScriptedHost host;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"help", "xref"}, {"xref", "--help"},
        {"make", "--run", "--help"}, {"help", "needs"}, {"check", "-h"}, {"help", "build"}, {"help", "help"},
        {"--help", "build"}, {"help", "--help"}}) {
    const Result r = run_talmorex(host, args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_EQ(r.out.rfind("usage: talmorex", 0), 0u) << r.out;
  }
  // The general help names every command; the librarian tells its own usage.
  const std::string help = run_talmorex(host, {"--help"}).out;
  for (const char* command : {"build", "xref", "needs", "check", "link", "make", "lib", "help"}) {
    EXPECT_TRUE(std::regex_search(help, std::regex(std::string("\n  ") + command + "  "))) << command;
  }
  EXPECT_NE(run_talmorex(host, {"help", "make"}).out.find("usage: talmorex make (FILE.OBJ | --routines"),
            std::string::npos);
  const Result lib = run_talmorex(host, {"help", "lib"});
  EXPECT_EQ(lib.status, 0);
  EXPECT_EQ(lib.out.rfind("Usage: talmorex lib LIBRARY", 0), 0u) << lib.out;

  // Each command's help three ways: help COMMAND, --help COMMAND, COMMAND --help.
  for (const char* command : {"build", "xref", "needs", "check", "link", "make", "demo", "help"}) {
    const std::string own = run_talmorex(host, {"help", command}).out;
    EXPECT_EQ(own.rfind(std::string("usage: talmorex ") + command, 0), 0u) << own;
    EXPECT_EQ(run_talmorex(host, {"--help", command}).out, own) << command;
    EXPECT_EQ(run_talmorex(host, {"-h", command}).out, own) << command;
    EXPECT_EQ(run_talmorex(host, {command, "--help"}).out, own) << command;
  }
  EXPECT_EQ(run_talmorex(host, {"--help", "lib"}).out, lib.out);
  // The summaries of the commands stand in one column.
  std::size_t column = 0;
  int listed = 0;
  for (const std::string& line : text_lines(help)) {
    std::smatch m;
    if (!std::regex_match(line, m, std::regex("  ([a-z]+) +([^ ].*)"))) continue;
    ++listed;
    if (column == 0) column = static_cast<std::size_t>(m.position(2));
    EXPECT_EQ(static_cast<std::size_t>(m.position(2)), column) << line;
  }
  EXPECT_EQ(listed, 9);
  EXPECT_EQ(column, 9u);  // two blanks after the longest name

  const Result v = run_talmorex(host, {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(std::regex_match(v.out, std::regex("talmorex 3\\.0\\.[0-9]+\n"))) << v.out;
  // Nothing was read or written on the drive.
  EXPECT_FALSE(host.drive().exists("TALMOREX.PTR"));
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* problem;  // the first line on stderr
  const char* usage;    // the second
};

class WrongUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(WrongUsage, SaysWhatAndHow) {
  const UsageCase& c = GetParam();
  test::ScriptedHost host;
  const Result r = run_talmorex(host, c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(text_lines(r.err), (std::vector<std::string>{c.problem, c.usage}));
}

constexpr char kProgramUsage[] = "usage: talmorex [COMMAND [ARG...]]   (talmorex --help lists the commands)";
constexpr char kMakeUsage[] =
    "usage: talmorex make (FILE.OBJ | --routines NAME[,NAME...] | --list SAVED.TLX) [--with LIB[,LIB...]] "
    "[--lib NAME|none] [--qlb NAME|none] [--run]";
constexpr char kNeedsUsage[] = "usage: talmorex needs FILE.OBJ [--with LIB[,LIB...]] [--json | --dot]";
constexpr char kCheckUsage[] = "usage: talmorex check [--with LIB[,LIB...]] [--json]";
constexpr char kLinkUsage[] = "usage: talmorex link FILE.OBJ [LIBRARY...] [--json | --dot]";

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongUsage,
    ::testing::Values(
        UsageCase{"UnknownCommand", {"bogus"}, "talmorex: unknown command 'bogus'", kProgramUsage},
        UsageCase{"UnknownProgramOption", {"--bogus"}, "talmorex: unknown option '--bogus'", kProgramUsage},
        UsageCase{"VersionWithArguments", {"--version", "x"}, "talmorex: --version takes no arguments",
                  kProgramUsage},
        UsageCase{"HelpForNoCommand", {"help", "bogus"}, "talmorex help: no command 'bogus'",
                  "usage: talmorex help [COMMAND]"},
        UsageCase{"UnknownOption", {"xref", "alpha", "--bogus"}, "talmorex xref: unknown option '--bogus'",
                  "usage: talmorex xref [NAME...] [--json]"},
        UsageCase{"OptionTwice", {"xref", "--json", "--json"}, "talmorex xref: --json is given twice",
                  "usage: talmorex xref [NAME...] [--json]"},
        UsageCase{"ValueForAFlag", {"check", "--json=yes"}, "talmorex check: --json takes no value", kCheckUsage},
        UsageCase{"CheckWithNames", {"check", "alpha", "beta"},
                  "talmorex check: takes only --with and --json, not alpha beta", kCheckUsage},
        UsageCase{"CheckWithoutLibrary", {"check", "--with"}, "talmorex check: --with needs a value", kCheckUsage},
        UsageCase{"BuildOption", {"build", "--json"}, "talmorex build: unknown option '--json'",
                  "usage: talmorex build [DIR...]"},
        UsageCase{"NeedsNothing", {"needs", "--json"}, "talmorex needs: which object file?", kNeedsUsage},
        UsageCase{"NeedsTwo", {"needs", "A.OBJ", "B.OBJ"}, "talmorex needs: one object file at a time, not A.OBJ B.OBJ",
                  kNeedsUsage},
        UsageCase{"NeedsJsonAndDot", {"needs", "A.OBJ", "--json", "--dot"}, "talmorex needs: --json or --dot, not both",
                  kNeedsUsage},
        UsageCase{"LinkNothing", {"link", "--json"}, "talmorex link: which object file?", kLinkUsage},
        UsageCase{"LinkJsonAndDot", {"link", "A.OBJ", "--dot", "--json"}, "talmorex link: --json or --dot, not both",
                  kLinkUsage},
        UsageCase{"LinkUnknownOption", {"link", "A.OBJ", "--with", "B.LIB"}, "talmorex link: unknown option '--with'",
                  kLinkUsage},
        UsageCase{"MakeWithRoutines", {"make", "--routines", "a", "--lib", "X", "--with", "B.LIB"},
                  "talmorex make: --with goes with FILE.OBJ, not with --routines", kMakeUsage},
        UsageCase{"MakeNothing", {"make", "--run"}, "talmorex make: for what? give FILE.OBJ, --routines or --list",
                  kMakeUsage},
        UsageCase{"MakeTwoSources", {"make", "A.OBJ", "--list", "X"},
                  "talmorex make: one of FILE.OBJ, --routines and --list, not A.OBJ and --list", kMakeUsage},
        UsageCase{"MakeThreeSources", {"make", "--routines", "a", "A.OBJ", "B.OBJ"},
                  "talmorex make: one of FILE.OBJ, --routines and --list, not A.OBJ, B.OBJ and --routines",
                  kMakeUsage},
        // Nothing to build is said before the defaults and the database are
        // looked for (this drive has neither).
        UsageCase{"MakeNoLibrary", {"make", "--routines", "A,B", "--qlb", "none"},
                  "talmorex make: nothing to build: --routines builds a library only when --lib NAME or --qlb "
                  "NAME names one",
                  kMakeUsage},
        UsageCase{"MakeNeitherLibrary", {"make", "X.OBJ", "--lib", "none", "--qlb", "none"},
                  "talmorex make: nothing to build: --lib none and --qlb none leave out both libraries", kMakeUsage},
        UsageCase{"HelpForTwo", {"help", "make", "xref"}, "talmorex help: one command at a time, not make xref",
                  "usage: talmorex help [COMMAND]"},
        UsageCase{"HelpOption", {"--help", "--json"}, "talmorex help: unknown option '--json'",
                  "usage: talmorex help [COMMAND]"},
        UsageCase{"HelpAfterHelpForNoCommand", {"-h", "bogus"}, "talmorex help: no command 'bogus'",
                  "usage: talmorex help [COMMAND]"},
        UsageCase{"DemoTwo", {"demo", "a", "b"}, "talmorex demo: one directory only, not a b",
                  "usage: talmorex demo DIR"},
        UsageCase{"MakeWithoutValue", {"make", "A.OBJ", "--lib"}, "talmorex make: --lib needs a value", kMakeUsage},
        UsageCase{"MakeEmptyValue", {"make", "A.OBJ", "--qlb="}, "talmorex make: --qlb needs a value", kMakeUsage},
        UsageCase{"MakeNoRoutine", {"make", "--routines", " , "}, "talmorex make: --routines names no routine",
                  kMakeUsage}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A database the build left: modules 1 and 2, three names.
class DamagedDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    host.drive().write("MA.OBJ", omf::make_module({"a", "shared"}, {"b"}));
    host.drive().write("MB.OBJ", omf::make_module({"b"}, {}));
    ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  }
  std::string file(const char* name) { return host.drive().read(name); }
  test::ScriptedHost host;
};

TEST_F(DamagedDatabase, NoDatabase) {
  test::remove_database(host);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"xref"}, {"check"}, {"needs", "MA.OBJ"}}) {
    const Result r = run_talmorex(host, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "talmorex " + args[0] + ": there is no cross-reference database in C:\\; build one with: "
                     "talmorex build\n");
  }
  // The database of the current directory: C:\SUB has none.
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  host.drive().mkdir("SUB");
  const Result sub = run_talmorex(host, {"xref"}, {}, "SUB");
  EXPECT_EQ(sub.status, 1);
  EXPECT_NE(sub.err.find("no cross-reference database in C:\\SUB;"), std::string::npos) << sub.err;
}

TEST_F(DamagedDatabase, DamageIsSaidNotRead) {
  const std::string odb = file("TALMOREX.ODB");
  const std::string ptr = file("TALMOREX.PTR");
  const std::string hdr = file("TALMOREX.HDR");
  const std::string idx = file("TALMOREX.IDX");
  std::string bad_data = idx;
  bad_data[64 + 6] = 99;  // the first node names module 99
  std::string short_keys = hdr;
  short_keys[64] = 32;  // keys of 32 bytes
  const struct {
    const char* name;
    const char* file;
    std::string bytes;  // empty: the file is removed
    const char* detail;
  } cases[] = {
      {"ModuleFileMissing", "TALMOREX.ODB", "", "TALMOREX.ODB is missing"},
      {"PointerFileShort", "TALMOREX.PTR", ptr.substr(0, 2), "TALMOREX.PTR is too short"},
      {"NegativeCount", "TALMOREX.PTR", std::string("\xff\xff\x03\x00", 4), "TALMOREX.PTR holds a negative count"},
      {"HeaderShort", "TALMOREX.HDR", hdr.substr(0, 100), "TALMOREX.hdr is too short"},
      {"KeyLength", "TALMOREX.HDR", short_keys, "the index has keys of 32 bytes"},
      {"KeyCount", "TALMOREX.PTR", std::string("\x02\x00\x07\x00", 4),
       "the index holds 3 names, TALMOREX.PTR counts 7"},
      {"NodeFileCut", "TALMOREX.IDX", idx.substr(0, idx.size() - 10),
       "TALMOREX.IDX does not end where its header says"},
      {"ModuleFileLonger", "TALMOREX.ODB", odb + "x",
       "TALMOREX.ODB holds 135 bytes, not the 134 of 2 modules"},
      {"IndexBeyondTheModules", "TALMOREX.IDX", bad_data, "the index names module 99 of 2"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"xref", "check"}) {
      host.drive().write("TALMOREX.ODB", odb);
      host.drive().write("TALMOREX.PTR", ptr);
      host.drive().write("TALMOREX.HDR", hdr);
      host.drive().write("TALMOREX.IDX", idx);
      if (c.bytes.empty()) {
        test::remove_database(host);
        host.drive().write("TALMOREX.PTR", ptr);
        host.drive().write("TALMOREX.HDR", hdr);
        host.drive().write("TALMOREX.IDX", idx);
      } else {
        host.drive().write(c.file, c.bytes);
      }
      const Result r = run_talmorex(host, {command});
      EXPECT_EQ(r.status, 1) << c.name << " " << command;
      EXPECT_EQ(r.out, "") << c.name << " " << command;
      EXPECT_EQ(r.err, std::string("talmorex ") + command + ": the database in C:\\ is damaged (" + c.detail +
                           "); build it again with: talmorex build\n")
          << c.name;
    }
  }
}

}  // namespace
}  // namespace tx
