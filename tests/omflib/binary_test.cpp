// The real binary as the build batch file runs it: `talmorex lib` with no
// terminal, its messages on stdout, nothing on stderr, and its exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

namespace omf = test::omf;

using test::Result;

// Runs `talmorex lib` in dir with only these variables, stdin from a file.
Result run_binary(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& dir,
                  const std::string& input_file = "/dev/null") {
  std::vector<std::string> lib_args = {"lib"};
  lib_args.insert(lib_args.end(), args.begin(), args.end());
  std::ifstream in(input_file, std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return test::run_process(TALMOREX_BINARY, lib_args, env, dir, input);
}

class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    omf::ModuleParts parts;
    parts.name = "ORDERS.BAS";
    parts.publics = {"ORDERSMAIN"};
    drive.write("APP/ORDERS.OBJ", omf::make_module(parts));
    parts.name = "PADS.ASM";
    parts.publics = {"PADLEFT", "PADRIGHT"};
    drive.write("LIB/PADS.OBJ", omf::make_module(parts));
    drive.mkdir("WORK");
    drive.write("WORK/LIBRARY.MAK",
                test::crlf(library_response_lines("C:\\APP\\ORDERS.LIB", "", {"\\APP\\ORDERS", "\\LIB\\PADS"})));
  }
  std::string root() const { return drive.path().string(); }
  std::vector<std::string> env(const std::string& curdir = "") const {
    std::vector<std::string> e = {"TALMOREX_DRIVES=C=" + root(), "PATH=/usr/bin:/bin"};
    if (!curdir.empty()) e.push_back("TALMOREX_CURDIR=" + curdir);
    return e;
  }
  test::TempDir drive;
};

TEST_F(Binary, BuildsTheLibraryThatLibraryMakNamesWithoutATerminal) {
  const Result r = run_binary({}, env("C:\\WORK"), "/", (drive.path() / "WORK/LIBRARY.MAK").string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "C:\\APP\\ORDERS.LIB: 2 modules, 3 PUBLIC names\n");
  EXPECT_EQ(r.err, "");
  Library lib;
  std::string why;
  const std::string bytes = drive.read("APP/ORDERS.LIB");
  ASSERT_TRUE(read_library(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), lib, why)) << why;
  ASSERT_EQ(lib.members.size(), 2u);
  EXPECT_EQ(lib.members[1].module.name, "PADS");
}

TEST_F(Binary, NamesWithoutTheCurrentDirectoryAreRelativeToWhereItRuns) {
  const Result r = run_binary({"MY", "+..\\LIB\\PADS;"}, env(), (drive.path() / "WORK").string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "C:\\WORK\\MY.LIB: 1 module, 2 PUBLIC names\n");
  EXPECT_TRUE(drive.exists("WORK/MY.LIB"));
}

TEST_F(Binary, ExitStatuses) {
  drive.write("BAD.LIB", "\xF0\x0D\x00 not really");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string first_line;
  };
  const Case cases[] = {
      {"a listing", {"--list", "APP\\NONE.LIB"}, 1, "Error: C:\\APP\\NONE.LIB: file not found"},
      {"a damaged library", {"--list", "BAD.LIB"}, 1, "Error: C:\\BAD.LIB: damaged library: no library header record"},
      {"wrong usage: no library to list", {"--list"}, 2, "Error: --list: which library?"},
      {"wrong usage: two libraries to list", {"--list", "A.LIB", "B.LIB"}, 2, "Error: --list takes one library"},
      {"wrong usage: an unknown option", {"--list", "A.LIB", "--bogus"}, 2, "Error: --bogus: unknown option"},
      {"wrong usage: --json alone", {"A.LIB", "--json"}, 2, "Error: --json goes with --list"},
      {"a library that cannot be written", {"DIR", "+APP\\ORDERS;"}, 1, "Error: C:\\DIR.LIB cannot be written: is a directory"},
      {"an object file that is not there", {"NEW", "+APP\\NONE;"}, 1, "Error: C:\\APP\\NONE.OBJ: file not found"},
      {"an unknown option", {"NEW", "+APP\\ORDERS/HANOI;"}, 1,
       "Error: /HANOI: unknown option (a path takes \\ between directories: APP\\ORDERS\\HANOI)"},
      {"help", {"--help"}, 0, "Usage: talmorex lib LIBRARY [/PAGESIZE:n] [operations] [, [listfile] [, [newlibrary]]] [;]"},
  };
  drive.mkdir("DIR.LIB");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = run_binary(c.args, env(), root());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line);
    EXPECT_EQ(r.err, "");
    // Wrong usage shows how it is used after what was wrong.
    if (c.status == 2) {
      EXPECT_NE(r.out.find("\nUsage: talmorex lib LIBRARY"), std::string::npos) << r.out;
    }
  }
}

TEST_F(Binary, TheJsonListingReadsBackInAJsonParser) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  ASSERT_EQ(run_binary({"C:\\APP\\ORDERS", "+\\APP\\ORDERS", "+\\LIB\\PADS;"}, env(), root()).status, 0);
  const Result r = run_binary({"--list", "APP\\ORDERS.LIB", "--json"}, env(), root());
  ASSERT_EQ(r.status, 0);
  drive.write("LIST.JSON", r.out);
  const std::string check =
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "assert d[\"library\"] == \"C:\\\\APP\\\\ORDERS.LIB\"; "
      "assert [m[\"name\"] for m in d[\"members\"]] == [\"ORDERS\", \"PADS\"]; "
      "assert d[\"members\"][1][\"publics\"] == [\"PADLEFT\", \"PADRIGHT\"]; "
      "assert [(e[\"name\"], e[\"module\"]) for e in d[\"dictionary\"]] == "
      "[(\"ORDERS!\", \"ORDERS\"), (\"ORDERSMAIN\", \"ORDERS\"), (\"PADLEFT\", \"PADS\"), (\"PADRIGHT\", \"PADS\"), (\"PADS!\", \"PADS\")]; "
      "assert d[\"warnings\"] == []' " +
      (drive.path() / "LIST.JSON").string();
  EXPECT_EQ(std::system(check.c_str()), 0) << r.out;
}

TEST_F(Binary, TheJsonListingIsPlainAsciiWhateverBytesTheNamesHold) {
  // A PUBLIC name for every byte from 1 to 255, and a module named with
  // control bytes, DEL and a byte above 127.
  std::vector<std::string> publics;
  for (int b = 1; b < 256; ++b) publics.push_back(std::string("P") + static_cast<char>(b) + "Q");
  const std::string module_name = std::string("M\x01\x1f\x7f\xe9\"\\");
  drive.write("ODD.LIB", libtest::write({libtest::input_of(libtest::object("ODD", publics), module_name)}));
  const Result r = run_binary({"--list", "ODD.LIB", "--json"}, env(), root());
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  for (std::size_t i = 0; i + 1 < r.out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(r.out[i]);
    ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << static_cast<int>(byte) << " at " << i;
  }
  EXPECT_NE(r.out.find("\"name\": \"M\\u0001\\u001f\\u007f\\u00e9\\\"\\\\\""), std::string::npos) << r.out.substr(0, 400);
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 to parse it";
  drive.write("ODD.JSON", r.out);
  const std::string check =
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "assert d[\"members\"][0][\"publics\"] == [\"P\" + chr(b) + \"Q\" for b in range(1, 256)]; "
      "assert d[\"members\"][0][\"name\"] == \"M\\x01\\x1f\\x7f\\xe9\\\"\\\\\"' " +
      (drive.path() / "ODD.JSON").string();
  EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
}  // namespace tx
