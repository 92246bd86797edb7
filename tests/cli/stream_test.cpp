// The commands write their results as they go: xref --json on a database
// whose JSON runs to tens of megabytes stays within a small memory budget,
// and the text it writes in pieces is one whole JSON text.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "cli/cli.h"
#include "cli/cli_common.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
using test::ScriptedHost;

// 200 modules that each need the 199 others, 10000 names: the JSON holds
// about two million paths, over 40 MB.
TEST(StreamedOutput, XrefJsonStaysWithinItsBudget) {
  if (!test::memory_budget_applies()) GTEST_SKIP() << "the sanitizers' shadow memory takes no budget";
  ScriptedHost host;
  ASSERT_TRUE(test::write_full_database(200, 10000));
  close_all_files();
  for (const char* option : {"--json", ""}) {
    const int status = test::run_with_memory_budget(16u << 20, [&host, option] {
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      HostConfig config;
      config.drives = "C=" + host.drive().path().string();
      config.start_dir = host.drive().path().string();
      std::vector<std::string> args = {"xref"};
      if (*option != '\0') args.push_back(option);
      return command_line(args, config, "test");
    });
    EXPECT_EQ(status, 0) << option;
  }
}

// Pieces of 64 KiB and more: the text read back is the whole cross
// reference, each PUBLIC with every other module.
TEST(StreamedOutput, TheJsonInPiecesIsOneText) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  ScriptedHost host;
  ASSERT_TRUE(test::write_full_database(20, 400));
  close_all_files();
  const Result r = run_talmorex(host, {"xref", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(r.out.size(), 2u * 65536u);
  const std::optional<std::string> json = test::canonical_json(r.out);
  ASSERT_TRUE(json.has_value());
  std::string expected = "{\"missing\":[],\"publics\":[";
  for (int n = 0; n < 400; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "name%05d", n);
    const int m = n % 20;
    char path[32];
    std::snprintf(path, sizeof path, "\\\\LIB\\\\MOD%03d.OBJ", m);
    expected += std::string(n == 0 ? "" : ",") + "{\"flag\":\"R\",\"module\":\"" + path + "\",\"name\":\"" + name +
                "\",\"needs\":[";
    for (int j = 0; j < 20; ++j) {
      if (j == m) continue;
      std::snprintf(path, sizeof path, "\\\\LIB\\\\MOD%03d.OBJ", j);
      expected += std::string(j == 0 || (m == 0 && j == 1) ? "" : ",") + "\"" + path + "\"";
    }
    expected += "],\"translator\":null}";
  }
  expected += "]}";
  EXPECT_TRUE(*json == expected) << json->substr(0, 500);
}

}  // namespace
}  // namespace tx
