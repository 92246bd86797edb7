// Object modules as library members: which bytes, which names, which name,
// and the size of their code and data.
#include <gtest/gtest.h>

#include "omflib/omflib.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace omf = test::omf;

TEST(ObjectModule, KeepsTheRecordsFromHeaderToModuleEndAndEveryPublicName) {
  omf::Writer w;
  w.theadr("C:\\QB\\ORDERS.BAS")
      .lnames({"", "CODE"})
      .segdef(0x1234, 2, 2)
      .pubdef({"Main", "B$PRNT"})                      // $ names too: a linker looks them up
      .pubdef32({"Wide"})
      .lpubdef({"LocalOnly"})                          // local: not in a dictionary
      .comdef({{"Common", 4}})                         // communal: no PUBLIC
      .pubdef({"Main", "After"}, omf::Base{0, 0, 0x1234})  // base frame; Main again
      .extdef({"Elsewhere"})
      .modend();
  omf::Bytes file = w.bytes();
  const std::size_t module_end = file.size();
  file.insert(file.end(), 40, 0);  // padding after MODEND, as old assemblers wrote
  ObjectModule m;
  std::string why;
  ASSERT_TRUE(read_object_module(file, m, &why)) << why;
  EXPECT_EQ(m.name, "ORDERS");
  EXPECT_FALSE(m.has_libmod);
  EXPECT_EQ(m.size, module_end);
  EXPECT_EQ(m.header_size, 3u + 1 + 16 + 1);
  EXPECT_EQ(m.code_and_data, 0x1234u);
  EXPECT_EQ(m.publics, (std::vector<std::string>{"Main", "B$PRNT", "Wide", "After"}));
}

TEST(ObjectModule, ALibmodCommentNamesTheModule) {
  // As in CASSFAR.LIB: THEADR pccolor.asm, LIBMOD PCcolor.
  omf::Writer w;
  w.theadr("pccolor.asm").record(0x88, {0x00, 0xA3, 7, 'P', 'C', 'c', 'o', 'l', 'o', 'r'}).pubdef({"COLOR"}).modend();
  ObjectModule m;
  ASSERT_TRUE(read_object_module(w.bytes(), m));
  EXPECT_EQ(m.name, "PCcolor");
  EXPECT_TRUE(m.has_libmod);
  // Other comments name nothing.
  omf::Writer other;
  other.theadr("pccolor.asm").coment(0x00, "a translator").coment(0x9F, "\x06" "SLIBCE").modend();
  ASSERT_TRUE(read_object_module(other.bytes(), m));
  EXPECT_EQ(m.name, "pccolor");
  EXPECT_FALSE(m.has_libmod);
}

TEST(ObjectModule, TheLibmodRecordByHand) {
  // 88, length 6 (flags, class, counted name, checksum), 00 A3 02 'A' 'B',
  // and the checksum: 88+06+A3+02+41+42 = 1B6, so 100 - B6 = 4A.
  EXPECT_EQ(libmod_record("AB"), (std::vector<std::uint8_t>{0x88, 0x06, 0x00, 0x00, 0xA3, 0x02, 0x41, 0x42, 0x4A}));
  // And what it names reads back as the module's name.
  omf::Writer w;
  w.theadr("x.asm").raw(libmod_record("Named")).modend();
  ObjectModule m;
  ASSERT_TRUE(read_object_module(w.bytes(), m));
  EXPECT_EQ(m.name, "Named");
}

TEST(ObjectModule, CodeAndDataIsTheSumOfTheSegmentLengths) {
  struct Case {
    const char* what;
    omf::Bytes segdef;  // one record
    std::uint64_t size;
  };
  const Case cases[] = {
      {"relocatable", omf::record(0x98, {0x28, 0x34, 0x12, 2, 2, 1}), 0x1234},
      {"absolute: frame and offset before the length", omf::record(0x98, {0x00, 0x00, 0xB8, 0x00, 0x10, 0x00, 2, 2, 1}), 0x10},
      {"the big bit: 64 KB", omf::record(0x98, {0x62, 0x00, 0x00, 2, 2, 1}), 0x10000},
      {"32-bit length", omf::record(0x99, {0xA9, 0x00, 0x00, 0x02, 0x00, 2, 2, 1}), 0x20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    omf::Writer w;
    w.theadr("S").lnames({"", "CODE"}).raw(c.segdef).segdef(0x10, 2, 2).modend();
    ObjectModule m;
    ASSERT_TRUE(read_object_module(w.bytes(), m));
    EXPECT_EQ(m.code_and_data, c.size + 0x10);
  }
}

TEST(ObjectModule, WhatIsNotAnObjectModule) {
  struct Case {
    const char* what;
    omf::Bytes bytes;
    std::string why;
  };
  const omf::Bytes good = omf::make_module({"A"}, {});
  omf::Writer no_end;
  no_end.theadr("X").pubdef({"A"});
  omf::Writer runs_past;
  runs_past.theadr("X").declared(0x90, 400, {1, 2, 3});
  omf::Writer zeros;  // a hole of a sparse file inside the module
  zeros.theadr("X").raw(omf::Bytes(64, 0));
  omf::Writer empty_record;
  empty_record.theadr("X").declared(0x88, 0).modend();
  const Case cases[] = {
      {"empty", {}, "no module header"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "no module header"},
      {"a library", {0xF0, 0x0D, 0x00, 0, 0, 0, 0, 0, 0, 0}, "no module header"},
      {"no module end", no_end.bytes(), "no module end record"},
      {"cut short", omf::Bytes(good.begin(), good.end() - 1), "a record runs past the end"},
      {"cut inside a record header", omf::Bytes(good.begin(), good.end() - 3), "no module end record"},
      {"length past the end", runs_past.bytes(), "a record runs past the end"},
      {"zero bytes where a record should start", zeros.bytes(), "offset 6: 0x00 is no record type"},
      {"a record without even a checksum", empty_record.bytes(), "offset 6: a record of length 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectModule m;
    std::string why;
    EXPECT_FALSE(read_object_module(c.bytes, m, &why));
    EXPECT_EQ(why, c.why);
  }
}

TEST(ObjectModule, AModuleInsideLargerBytesAndItsNameBudget) {
  // The second module of two, read where it starts; with room for one
  // PUBLIC name only, a module of two is refused.
  omf::Bytes two = omf::make_module({"FIRST"}, {});
  const std::size_t second_at = two.size();
  const omf::Bytes second = omf::make_module({"S1", "S2"}, {});
  two.insert(two.end(), second.begin(), second.end());
  MemorySource source(two);
  ObjectModule m;
  std::string why;
  ASSERT_TRUE(read_object_module(source, second_at, two.size(), m, &why)) << why;
  EXPECT_EQ(m.size, second.size());
  EXPECT_EQ(m.publics, (std::vector<std::string>{"S1", "S2"}));
  EXPECT_FALSE(read_object_module(source, second_at, two.size(), m, &why, 1));
  EXPECT_EQ(why, "more PUBLIC names than a library's dictionary can hold");
  // The end bound is a wall: the first module may not run into the second.
  EXPECT_FALSE(read_object_module(source, 0, second_at - 1, m, &why));
}

TEST(ObjectModule, ModuleNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\QB\\ORDERS.BAS", "ORDERS"}, {"ORDERS.ASM", "ORDERS"},   {"GAMEPAL.BIN  ", "GAMEPAL"},
      {"d:/src/carve.c", "carve"},      {"C:\\A.B\\X", "X"},         {"PLAIN", "PLAIN"},
  };
  for (auto [path, name] : cases) EXPECT_EQ(module_name_of(path), name) << path;
  EXPECT_TRUE(same_name("Orders", "ORDERS"));
  EXPECT_FALSE(same_name("A_B", "A\x7f" "B"));  // the hash's case bit is no case for names
  EXPECT_FALSE(same_name("AB", "ABC"));
}

}  // namespace
}  // namespace tx
