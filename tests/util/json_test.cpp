// The JSON writer: the escaped text of every byte, read back by Python's
// json module where python3 is there, and the punctuation of nested objects
// and arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/support.h"
#include "util/util.h"

namespace tx {
namespace {

// The text between the quotes that each byte alone becomes, 0x00 to 0xFF:
// quote and backslash escaped, the five controls with a short escape as
// such, the other controls, 0x7F and every byte above it as \u00xx.
constexpr const char* kEscaped[256] = {
    /* 00 */ "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    /* 08 */ "\\b", "\\t", "\\n", "\\u000b", "\\f", "\\r", "\\u000e", "\\u000f",
    /* 10 */ "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    /* 18 */ "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
    /* 20 */ " ", "!", "\\\"", "#", "$", "%", "&", "'",
    /* 28 */ "(", ")", "*", "+", ",", "-", ".", "/",
    /* 30 */ "0", "1", "2", "3", "4", "5", "6", "7",
    /* 38 */ "8", "9", ":", ";", "<", "=", ">", "?",
    /* 40 */ "@", "A", "B", "C", "D", "E", "F", "G",
    /* 48 */ "H", "I", "J", "K", "L", "M", "N", "O",
    /* 50 */ "P", "Q", "R", "S", "T", "U", "V", "W",
    /* 58 */ "X", "Y", "Z", "[", "\\\\", "]", "^", "_",
    /* 60 */ "`", "a", "b", "c", "d", "e", "f", "g",
    /* 68 */ "h", "i", "j", "k", "l", "m", "n", "o",
    /* 70 */ "p", "q", "r", "s", "t", "u", "v", "w",
    /* 78 */ "x", "y", "z", "{", "|", "}", "~", "\\u007f",
    /* 80 */ "\\u0080", "\\u0081", "\\u0082", "\\u0083", "\\u0084", "\\u0085", "\\u0086", "\\u0087",
    /* 88 */ "\\u0088", "\\u0089", "\\u008a", "\\u008b", "\\u008c", "\\u008d", "\\u008e", "\\u008f",
    /* 90 */ "\\u0090", "\\u0091", "\\u0092", "\\u0093", "\\u0094", "\\u0095", "\\u0096", "\\u0097",
    /* 98 */ "\\u0098", "\\u0099", "\\u009a", "\\u009b", "\\u009c", "\\u009d", "\\u009e", "\\u009f",
    /* A0 */ "\\u00a0", "\\u00a1", "\\u00a2", "\\u00a3", "\\u00a4", "\\u00a5", "\\u00a6", "\\u00a7",
    /* A8 */ "\\u00a8", "\\u00a9", "\\u00aa", "\\u00ab", "\\u00ac", "\\u00ad", "\\u00ae", "\\u00af",
    /* B0 */ "\\u00b0", "\\u00b1", "\\u00b2", "\\u00b3", "\\u00b4", "\\u00b5", "\\u00b6", "\\u00b7",
    /* B8 */ "\\u00b8", "\\u00b9", "\\u00ba", "\\u00bb", "\\u00bc", "\\u00bd", "\\u00be", "\\u00bf",
    /* C0 */ "\\u00c0", "\\u00c1", "\\u00c2", "\\u00c3", "\\u00c4", "\\u00c5", "\\u00c6", "\\u00c7",
    /* C8 */ "\\u00c8", "\\u00c9", "\\u00ca", "\\u00cb", "\\u00cc", "\\u00cd", "\\u00ce", "\\u00cf",
    /* D0 */ "\\u00d0", "\\u00d1", "\\u00d2", "\\u00d3", "\\u00d4", "\\u00d5", "\\u00d6", "\\u00d7",
    /* D8 */ "\\u00d8", "\\u00d9", "\\u00da", "\\u00db", "\\u00dc", "\\u00dd", "\\u00de", "\\u00df",
    /* E0 */ "\\u00e0", "\\u00e1", "\\u00e2", "\\u00e3", "\\u00e4", "\\u00e5", "\\u00e6", "\\u00e7",
    /* E8 */ "\\u00e8", "\\u00e9", "\\u00ea", "\\u00eb", "\\u00ec", "\\u00ed", "\\u00ee", "\\u00ef",
    /* F0 */ "\\u00f0", "\\u00f1", "\\u00f2", "\\u00f3", "\\u00f4", "\\u00f5", "\\u00f6", "\\u00f7",
    /* F8 */ "\\u00f8", "\\u00f9", "\\u00fa", "\\u00fb", "\\u00fc", "\\u00fd", "\\u00fe", "\\u00ff",
};

TEST(JsonQuoted, EveryByteAloneHasItsExactEscape) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(json_quoted(byte), std::string("\"") + kEscaped[b] + "\"") << "byte " << b;
  }
}

// All 256 bytes, one string each and all in one: plain ASCII, and each
// string comes back from Python's json module as the one code point of its
// byte's value.
TEST(JsonQuoted, PythonReadsEveryByteAsItsCodePoint) {
  std::vector<std::string> strings;
  std::string all;
  for (int b = 0; b < 256; ++b) {
    strings.emplace_back(1, static_cast<char>(b));
    all += static_cast<char>(b);
  }
  strings.push_back(all);
  JsonWriter out;
  out.strings(strings);
  for (const char ch : out.text()) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << out.text();

  const std::string python = test::find_program("python3");
  if (python.empty()) GTEST_SKIP() << "python3 is not there";
  const test::Result run = test::run_process(
      python,
      {"-c",
       "import json,sys\n"
       "data = json.load(sys.stdin)\n"
       "assert data[:256] == [chr(b) for b in range(256)], data[:256]\n"
       "assert data[256] == ''.join(chr(b) for b in range(256)), data[256]\n"
       "assert len(data) == 257, len(data)\n"
       "print('ok')\n"},
      {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"}, "/", out.text());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ok\n");
}

TEST(JsonWriter, SeparatorsOfNestedObjectsAndArrays) {
  JsonWriter out;
  out.begin_object().key("list").begin_array();
  out.begin_object().key("x").string("1").end_object();
  out.begin_object().key("y").strings({}).key("z").strings({"a", "b"}).end_object();
  out.end_array().key("last").string("").end_object();
  EXPECT_EQ(out.text(), R"({"list": [{"x": "1"}, {"y": [], "z": ["a", "b"]}], "last": ""})");
}

}  // namespace
}  // namespace tx
