// A module as a linker reads it: the names it defines, needs and shares,
// each once with case aside; its translator, counted or not; the default
// libraries it asks for in both comment classes; the DOS segment order;
// what a damaged or hostile module gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtest.h"
#include "omflib/omflib.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace omf = test::omf;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

LinkModule read(const Bytes& bytes, std::string* why = nullptr) {
  MemorySource source(bytes);
  LinkModule m;
  std::string reason;
  EXPECT_TRUE(read_link_module(source, 0, bytes.size(), m, &reason)) << reason;
  if (why != nullptr) *why = reason;
  return m;
}

TEST(LinkModule, NamesEachOnceWithCaseAside) {
  omf::Writer w;
  w.theadr("C:\\QB\\ORDERS.BAS").coment(0x00, "Microsoft QuickBASIC Compiler 4.5");
  w.lnames({"", "CODE", "_TEXT"}).segdef(16, 3, 2);
  w.extdef({"B$CENP", "b$cenp", "Helper"}).extdef({"B$ENRA", "HELPER"});
  w.pubdef({"MAIN", "Main", "ENTRY"}).pubdef32({"WIDE"}, omf::Base{0, 0, 0x1234});
  // Local names are the module's own business.
  w.lpubdef({"LOCALP"}).lextdef({"LOCALE"});
  w.comdef({{"SHARED", 2}, {"shared", 4}});
  const LinkModule m = read(w.modend().bytes());
  EXPECT_EQ(m.theadr, "C:\\QB\\ORDERS.BAS");
  EXPECT_EQ(m.name, "ORDERS");
  EXPECT_EQ(m.publics, (Names{"MAIN", "ENTRY", "WIDE"}));
  EXPECT_EQ(m.externals, (Names{"B$CENP", "Helper", "B$ENRA"}));
  EXPECT_EQ(m.communals, (Names{"SHARED"}));
  EXPECT_EQ(m.translator, "Microsoft QuickBASIC Compiler 4.5");
  EXPECT_FALSE(m.dosseg);
}

// Communal lengths of every width, near and far, in one record: each
// entry's name is found after them.
TEST(LinkModule, CommunalsOfEveryLength) {
  Bytes c;
  auto entry = [&c](const std::string& name, std::uint8_t type, const Bytes& lengths) {
    omf::put_name(c, name);
    c.push_back(0);  // type index
    c.push_back(type);
    c.insert(c.end(), lengths.begin(), lengths.end());
  };
  entry("ONE", 0x62, {0x80});
  entry("TWO", 0x62, {0x81, 0x00, 0x01});
  entry("FAR", 0x61, {0x84, 1, 2, 3, 0x88, 1, 2, 3, 4});
  entry("LAST", 0x62, {0x02});
  omf::Writer w;
  const LinkModule m = read(w.theadr("C.ASM").record(0xB0, c).modend().bytes());
  EXPECT_EQ(m.communals, (Names{"ONE", "TWO", "FAR", "LAST"}));
}

struct CommentCase {
  const char* name;
  std::vector<std::pair<std::uint8_t, std::string>> comments;
  std::optional<std::string> translator;
  Names libraries;
  bool dosseg;
};

class Comments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(Comments, TellTranslatorLibrariesAndSegmentOrder) {
  const CommentCase& c = GetParam();
  omf::ModuleParts parts;
  parts.translator.clear();
  parts.comments = c.comments;
  parts.publics = {"p"};
  const LinkModule m = read(omf::make_module(parts));
  EXPECT_EQ(m.translator, c.translator);
  EXPECT_EQ(m.default_libraries, c.libraries);
  EXPECT_EQ(m.dosseg, c.dosseg);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Comments,
    ::testing::Values(
        CommentCase{"None", {}, std::nullopt, {}, false},
        // QuickBASIC 4.5: the older class.
        CommentCase{"QuickBasic", {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "BCOM45"}},
                    "Microsoft QuickBASIC Compiler 4.5", {"BCOM45"}, false},
        // BASIC 7.1 and C: the newer, several, each once with case aside,
        // the blanks and zeros of a padded name dropped.
        CommentCase{"SeveralOnce",
                    {{0x9F, "brt71enr"}, {0x9F, "EM "}, {0x81, "BRT71ENR"}, {0x9F, std::string("SLIBFP\0", 7)}},
                    std::nullopt, {"brt71enr", "EM", "SLIBFP"}, false},
        // NASM and Turbo Assembler count the text; the first translator counts.
        CommentCase{"CountedTranslator", {{0x00, "\x1dThe Netwide Assembler 2.16.01"}, {0x00, "second"}},
                    "The Netwide Assembler 2.16.01", {}, false},
        // A first byte that does not count the rest is text.
        CommentCase{"FirstByteIsText", {{0x00, "MS C"}}, "MS C", {}, false},
        CommentCase{"EmptyTranslator", {{0x00, ""}}, "", {}, false},
        CommentCase{"DosSegment", {{0x9E, ""}, {0x9F, ""}}, std::nullopt, {}, true}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(LinkModule, LibmodNamesTheModule) {
  omf::ModuleParts parts;
  parts.name = "pccolor.asm";
  parts.comments = {{0xA3, "\x07PCcolor"}, {0xA3, "\x05Other"}};
  const LinkModule m = read(omf::make_module(parts));
  EXPECT_EQ(m.name, "PCcolor");
  EXPECT_EQ(m.theadr, "pccolor.asm");
}

// A module at an offset inside a larger source (a library's member), read
// up to its MODEND and no further.
TEST(LinkModule, AMemberAtItsOffset) {
  const Bytes first = omf::make_module({"a"}, {"b"});
  const Bytes second = omf::make_module({"b"}, {"c"});
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  MemorySource source(both);
  LinkModule m;
  std::string why;
  ASSERT_TRUE(read_link_module(source, first.size(), both.size(), m, &why)) << why;
  EXPECT_EQ(m.publics, (Names{"b"}));
  EXPECT_EQ(m.externals, (Names{"c"}));
  EXPECT_EQ(m.size, second.size());
}

struct DamageCase {
  const char* name;
  Bytes bytes;
  const char* why;
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, IsRefusedWithTheReason) {
  const DamageCase& c = GetParam();
  MemorySource source(c.bytes);
  LinkModule m;
  std::string why;
  EXPECT_FALSE(read_link_module(source, 0, c.bytes.size(), m, &why));
  EXPECT_NE(why.find(c.why), std::string::npos) << why;
}

Bytes many_externals(std::size_t n) {
  omf::Writer w;
  w.theadr("MANY.ASM");
  std::vector<omf::Ext> names;
  for (std::size_t i = 0; i < n; ++i) {
    names.emplace_back("E" + std::to_string(i));
    if (names.size() == 1000) {
      w.extdef(names);
      names.clear();
    }
  }
  if (!names.empty()) w.extdef(names);
  return w.modend().bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        DamageCase{"Empty", {}, "no module header"},
        DamageCase{"NoHeader", omf::Writer().coment(0, "x").modend().bytes(), "no module header"},
        DamageCase{"NoEnd", omf::Writer().theadr("A").pubdef({"x"}).bytes(), "no module end record"},
        DamageCase{"CutInARecord", omf::Writer().theadr("A").pubdef({"x"}).modend().cut(2).bytes(),
                   "runs past the end"},
        DamageCase{"NoRecordType", omf::Writer().theadr("A").raw({0x10, 1, 0, 0}).modend().bytes(),
                   "is no record type"},
        DamageCase{"LengthZero", omf::Writer().theadr("A").declared(0x8C, 0).modend().bytes(), "length 0"},
        // More EXTERNAL names than an index numbers.
        DamageCase{"TooManyNames", many_externals(kMaxLinkNames + 1), "more names than a linker can number"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(LinkModule, AsManyNamesAsAnIndexNumbers) {
  const LinkModule m = read(many_externals(kMaxLinkNames));
  EXPECT_EQ(m.externals.size(), kMaxLinkNames);
}

}  // namespace
}  // namespace tx
