// talmorex xref against the cross-reference display: the lines of All mode's
// report file and of Individual mode's, names not in the database, and the
// JSON form read back by a JSON parser, whatever bytes the names hold.
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "support/omf.h"
#include "xrefview/xref_common.h"

namespace tx {
namespace {

using test::builder_needed;
using test::builder_path;
using test::builder_public;
using test::public_lines;
using test::Result;
using test::run_talmorex;
using test::unix_lines;
namespace omf = test::omf;

// A JSON string as the canonical form writes a name of printable ASCII.
std::string js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}
std::string js_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) out += (out.size() > 1 ? "," : "") + js(item);
  return out + "]";
}
std::string public_json(int module, const std::string& name) {
  return "{\"flag\":\"R\",\"module\":" + js(builder_path(module)) + ",\"name\":" + js(name) +
         ",\"needs\":" + js_list(builder_needed(module)) + ",\"translator\":\"TALMOREX test writer\"}";
}

using XrefCommand = test::BuiltDatabase;

TEST_F(XrefCommand, AllIsTheReportFileOfAllMode) {
  ASSERT_EQ(run({"2", "F", "Enter", "REPORT.TXT", "Enter", "A", "Enter", "6"}), 0);
  const std::string report = host.drive().read("REPORT.TXT");
  ASSERT_EQ(report, all_report());
  const Result r = run_talmorex(host, {"xref"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, unix_lines(report));
  EXPECT_EQ(r.err, "");
}

// Each name is found as Individual mode finds it, and its lines come in the
// shape the full listing has them: with the separator after each.
TEST_F(XrefCommand, NamesAreFoundAsIndividualModeFindsThem) {
  ASSERT_EQ(run({"2", "F", "Enter", "ONE.TXT", "Enter", "I", "Enter", "?", "ps", "Enter", "Enter", "x", "6"}), 0);
  const std::string one = host.drive().read("ONE.TXT");
  ASSERT_EQ(one, public_lines("ps", builder_path(19), {builder_path(2)}));
  // Case does not matter; each name's lines follow the other's.
  const Result r = run_talmorex(host, {"xref", "PS", "Alpha"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, unix_lines(one + test::separator() + public_lines("alpha", builder_path(1), builder_needed(1)) +
                              test::separator()));
  EXPECT_EQ(r.err, "");
  // Each name's part is the one the full listing has for it.
  const std::string all = run_talmorex(host, {"xref"}).out;
  for (int m = 1; m <= 20; ++m) {
    const std::string part = run_talmorex(host, {"xref", builder_public(m)}).out;
    EXPECT_NE(all.find(part), std::string::npos) << builder_public(m) << ":\n" << part;
    EXPECT_EQ(part.substr(part.size() - 82), "\n" + std::string(79, '-') + "\n\n") << builder_public(m);
  }
}

TEST_F(XrefCommand, NameNotInTheDatabase) {
  const Result r = run_talmorex(host, {"xref", "tail", "nosuch", "pb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, unix_lines(public_lines("tail", builder_path(20), {}) + test::separator() +
                              public_lines("pb", builder_path(2), {}) + test::separator()));
  EXPECT_EQ(r.err, "talmorex xref: nosuch is not in the database\n");
}

TEST_F(XrefCommand, Json) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  const Result some = run_talmorex(host, {"xref", "--json", "alpha", "NoSuch", "ps"});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(test::canonical_json(some.out),
            "{\"missing\":[\"NoSuch\"],\"publics\":[" + public_json(1, "alpha") + "," +
                "{\"flag\":\"R\",\"module\":" + js(builder_path(19)) + ",\"name\":\"ps\",\"needs\":" +
                js_list({builder_path(2)}) + ",\"translator\":\"TALMOREX test writer\"}]}");

  // Every PUBLIC in index order, pb twice.
  const Result all = run_talmorex(host, {"xref", "--json"});
  EXPECT_EQ(all.status, 0);
  std::string publics = public_json(1, "alpha") + "," + public_json(2, "pb") + "," + public_json(2, "pb");
  for (int m = 3; m <= 20; ++m) {
    publics += "," + (m == 19 ? "{\"flag\":\"R\",\"module\":" + js(builder_path(19)) +
                                    ",\"name\":\"ps\",\"needs\":" + js_list({builder_path(2)}) +
                                    ",\"translator\":\"TALMOREX test writer\"}"
                              : public_json(m, builder_public(m)));
  }
  EXPECT_EQ(test::canonical_json(all.out), "{\"missing\":[],\"publics\":[" + publics + "]}");
}

// Names are bytes: quotes, backslashes, control bytes and bytes past ASCII
// come out as JSON strings that decode to the same bytes (one code point per
// byte); the flag of a module with a name the database lacks is "U".
TEST(XrefCommandNames, AnyByteInANameIsValidJson) {
  if (!test::have_python()) GTEST_SKIP() << "python3 is not installed";
  test::ScriptedHost host;
  host.drive().write("ODD.OBJ", omf::make_module({"q\"uote", "back\\slash", "ctl\x01x", "tab\tx", "hi\xe9",
                                                  "del\x7f", "Mixed Case"},
                                                 {"missing"}));
  ASSERT_EQ(run_talmorex(host, {"build"}).status, 0);
  const Result r = run_talmorex(host, {"xref", "--json", "MIXED CASE", "hi\xc9"});
  // The scanner lower-cases A to Z only: \xC9 is not \xE9.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::canonical_json(r.out),
            "{\"missing\":[\"hi\\u00c9\"],\"publics\":[{\"flag\":\"U\",\"module\":\"\\\\ODD.OBJ\","
            "\"name\":\"mixed case\",\"needs\":[],\"translator\":\"TALMOREX test writer\"}]}");

  const Result all = run_talmorex(host, {"xref", "--json"});
  EXPECT_EQ(all.status, 0);
  std::string names;
  for (const char* name : {"back\\\\slash", "ctl\\u0001x", "del\\u007f", "hi\\u00e9", "mixed case",
                           "q\\\"uote", "tab\\tx"}) {
    names += std::string(names.empty() ? "" : ",") + "{\"flag\":\"U\",\"module\":\"\\\\ODD.OBJ\",\"name\":\"" +
             name + "\",\"needs\":[],\"translator\":\"TALMOREX test writer\"}";
  }
  EXPECT_EQ(test::canonical_json(all.out), "{\"missing\":[],\"publics\":[" + names + "]}");
}

}  // namespace
}  // namespace tx
