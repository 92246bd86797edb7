// talmorex check on a drive with EXTERNAL names that no module defines and
// PUBLIC names that two modules define; a clean drive; a module file gone.
#include <filesystem>
#include <string>

#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
namespace omf = test::omf;

class CheckCommand : public ::testing::Test {
 protected:
  // Modules 1 to 7 are \MA.OBJ to \MG.OBJ (sorted on the third character).
  void write_problems() {
    auto& d = host.drive();
    d.write("MA.OBJ", omf::make_module({"a"}, {"zmissing", "b"}));
    d.write("MB.OBJ", omf::make_module({"b", "dup"}, {"zmissing"}));
    d.write("MC.OBJ", omf::make_module({"c", "dup", "dup2"}, {"missing"}));
    d.write("MD.OBJ", omf::make_module({"dup2", "d"}, {}));
    d.write("ME.OBJ", omf::make_module({"e", "e"}, {}));  // one module twice: no duplicate
    // Without PUBLIC names: a path only where a name of it was found.
    d.write("MF.OBJ", omf::make_module({}, {"a", "alsomissing"}));
    ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  }

  test::ScriptedHost host;
};

TEST_F(CheckCommand, MissingAndDoublyDefinedNames) {
  write_problems();
  const Result r = run_talmorex(host, {"check"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            "unresolved alsomissing: needed by \\MF.OBJ\n"
            "unresolved missing: needed by \\MC.OBJ\n"
            "unresolved zmissing: needed by \\MA.OBJ, \\MB.OBJ\n"
            "duplicate dup: defined by \\MB.OBJ, \\MC.OBJ; a library gets \\MB.OBJ\n"
            "duplicate dup2: defined by \\MC.OBJ, \\MD.OBJ; a library gets \\MC.OBJ\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckCommand, Json) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  write_problems();
  const Result r = run_talmorex(host, {"check", "--json"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(test::canonical_json(r.out),
            "{\"duplicates\":[{\"modules\":[\"\\\\MB.OBJ\",\"\\\\MC.OBJ\"],\"name\":\"dup\",\"used\":\"\\\\MB.OBJ\"},"
            "{\"modules\":[\"\\\\MC.OBJ\",\"\\\\MD.OBJ\"],\"name\":\"dup2\",\"used\":\"\\\\MC.OBJ\"}],"
            "\"mixed_runtimes\":[],\"supplied\":[],\"unresolved\":[{\"name\":\"alsomissing\",\"needed_by\":[\"\\\\MF.OBJ\"]},"
            "{\"name\":\"missing\",\"needed_by\":[\"\\\\MC.OBJ\"]},"
            "{\"name\":\"zmissing\",\"needed_by\":[\"\\\\MA.OBJ\",\"\\\\MB.OBJ\"]}]}");
}

TEST_F(CheckCommand, CleanDatabase) {
  host.drive().write("SRC/MAIN.OBJ", omf::make_module({"main"}, {"helper"}));
  host.drive().write("SRC/HELPER.OBJ", omf::make_module({"helper"}, {}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const Result r = run_talmorex(host, {"check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  if (!test::have_python()) return;
  const Result j = run_talmorex(host, {"check", "--json"});
  EXPECT_EQ(j.status, 0);
  EXPECT_EQ(test::canonical_json(j.out), "{\"duplicates\":[],\"mixed_runtimes\":[],\"supplied\":[],\"unresolved\":[]}");
}

// An object file of the database that is gone: said, the rest checked, 1.
TEST_F(CheckCommand, ModuleFileGone) {
  write_problems();
  std::filesystem::remove(host.drive().path() / "MC.OBJ");
  const Result r = run_talmorex(host, {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "talmorex check: \\MC.OBJ: file not found\n");
  EXPECT_NE(r.out.find("unresolved zmissing: needed by \\MA.OBJ, \\MB.OBJ\n"), std::string::npos);
  EXPECT_EQ(r.out.find("unresolved missing:"), std::string::npos);
}

}  // namespace
}  // namespace tx
