// Files named *.OBJ that are no object modules (text, zeros, random bytes,
// a library, nothing at all): needs refuses them, and build takes them for
// modules as the screens do, byte for byte, and says so on stderr.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/omf.h"

namespace tx {
namespace {

using test::Result;
using test::run_talmorex;
using test::ScriptedHost;
using test::text_lines;
namespace omf = test::omf;

struct NotObject {
  const char* name;
  std::string bytes;
};

std::vector<NotObject> not_objects() {
  std::string random;
  unsigned state = 12345;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1103515245u + 12345u;
    random += static_cast<char>((state >> 16) & 0x7F);  // never 0x80 or 0x82 first
  }
  const omf::Bytes module = omf::make_module({"inlib"}, {});
  std::string library = std::string("\xF0\x0D\x00", 3) + std::string(13, '\0');  // a library's header record first
  library.append(module.begin(), module.end());
  return {
      {"TEXT.OBJ", "PUBLIC alpha\r\nThese are notes, not an object module.\r\n"},
      {"ZEROS.OBJ", std::string(4096, '\0')},
      {"RANDOM.OBJ", random},
      {"LIBRARY.OBJ", library},
      {"EMPTY.OBJ", ""},
      // A header record that runs past the end of the file.
      {"CUT.OBJ", std::string("\x80\x40\x00\x05HELLO", 8)},
  };
}

TEST(NotAnObjectModule, NeedsSaysSoAndEndsWithOne) {
  ScriptedHost host;
  host.drive().write("LIBS/ALPHA.OBJ", omf::make_module({"alpha"}, {}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  for (const NotObject& f : not_objects()) {
    host.drive().write("APP/" + std::string(f.name), f.bytes);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"needs", "APP/" + std::string(f.name)};
      if (json) args.push_back("--json");
      const Result r = run_talmorex(host, args);
      EXPECT_EQ(r.status, 1) << f.name;
      EXPECT_EQ(r.out, "") << f.name;
      EXPECT_EQ(r.err, "talmorex needs: C:\\APP\\" + std::string(f.name) + " is not an object module\n") << f.name;
    }
  }
  // A real one still goes through.
  host.drive().write("APP/MAIN.OBJ", omf::make_module({"main"}, {"alpha"}));
  const Result ok = run_talmorex(host, {"needs", "APP/MAIN.OBJ"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "\\LIBS\\ALPHA.OBJ  alpha\n");
}

// Each such file is a module of the database, as the screens make it (the
// files are the same; the library's module still gives its name); stderr
// names each of them.
TEST(NotAnObjectModule, BuildTakesThemAsTheScreensDoAndSaysWhich) {
  ScriptedHost host;
  host.drive().write("LIBS/ALPHA.OBJ", omf::make_module({"alpha"}, {"beta"}));
  host.drive().write("LIBS/BETA.OBJ", omf::make_module({"beta"}, {}));
  std::vector<std::string> expected;
  for (const NotObject& f : not_objects()) {
    host.drive().write("DOCS/" + std::string(f.name), f.bytes);
  }
  const std::vector<std::string> screens = test::screen_build(host, {"F10", "Esc"});
  test::remove_database(host);
  const Result r = run_talmorex(host, {"build"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(test::same_files(test::database_files(host), screens));
  for (const char* name : {"CUT.OBJ", "EMPTY.OBJ", "LIBRARY.OBJ", "RANDOM.OBJ", "TEXT.OBJ", "ZEROS.OBJ"}) {
    expected.push_back(std::string("talmorex build: \\DOCS\\") + name +
                       " is not an object module: taken for a module without reading a record");
  }
  std::vector<std::string> said = text_lines(r.err);
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, expected);
  EXPECT_EQ(r.out, "8 modules, 3 PUBLIC names\n");
}

}  // namespace
}  // namespace tx
