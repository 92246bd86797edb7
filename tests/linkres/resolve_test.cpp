// The resolution of a program, hand-worked: object files first, then the
// libraries one at a time until each gives no more and round after round
// while a round takes a member (so a name that a later library's member
// needs is found in an earlier library only in the next round, after the
// later library has given what it can); names with case aside; communal
// names that pull nothing in; default libraries found, named once, or
// missing; the names the DOS segment order defines; files that are no
// object module or library.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linkres/linkres.h"
#include "support/omf.h"

namespace tx {
namespace {

namespace omf = test::omf;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

using omf::OwnedSource;

// A module: its THEADR name is NAME.ASM, so its module name is NAME.
struct Mod {
  std::string name;
  Lines publics;
  Lines externals;
  Lines communals = {};
  std::vector<std::pair<std::uint8_t, std::string>> comments = {};
};

Bytes module_bytes(const Mod& m) {
  omf::ModuleParts parts;
  parts.name = m.name + ".ASM";
  parts.publics = m.publics;
  parts.externals = m.externals;
  parts.communals = m.communals;
  parts.comments = m.comments;
  // A translator comment of the module's own stands first.
  for (const auto& c : m.comments) {
    if (c.first == 0x00) parts.translator.clear();
  }
  return omf::make_module(parts);
}

LinkFile file(const std::string& name, Bytes bytes) { return LinkFile{name, std::make_shared<OwnedSource>(std::move(bytes))}; }

Bytes library_bytes(const std::vector<Mod>& members) {
  std::vector<Bytes> modules;
  for (const Mod& m : members) modules.push_back(module_bytes(m));
  return omf::make_library(modules);
}

struct Program {
  std::vector<Mod> objects;                                              // MAIN first
  std::vector<std::pair<std::string, std::vector<Mod>>> libraries = {};  // named by the user
  std::map<std::string, std::vector<Mod>> found = {};  // default libraries the finder has, by NAME.LIB
};

// What came out, in words: each module taken ("L.LIB(B) for bb by
// MAIN.OBJ"), then "undefined NAME: A, B", "duplicate NAME: A, B",
// "missing NAME.LIB by A".
Lines resolved(const Program& p, LinkResult* out = nullptr) {
  LinkRequest request;
  for (std::size_t i = 0; i < p.objects.size(); ++i) {
    request.objects.push_back(LinkObject{file(p.objects[i].name + ".OBJ", module_bytes(p.objects[i])), "", -1});
  }
  for (const auto& [name, members] : p.libraries) request.libraries.push_back(file(name, library_bytes(members)));
  request.find_library = [&p](const std::string& name) -> std::optional<LinkFile> {
    for (const auto& [found, members] : p.found) {
      if (same_name(found, name)) return file("C:\\LIB\\" + found, library_bytes(members));
    }
    return std::nullopt;
  };
  LinkResult r;
  LinkError error;
  EXPECT_TRUE(resolve_link(request, r, error)) << error.file << ": " << error.why;
  Lines lines;
  for (std::size_t i = 0; i < r.modules.size(); ++i) {
    const LinkedModule& m = r.modules[i];
    std::string line = r.place(static_cast<int>(i));
    if (!m.because.empty()) line += " for " + m.because + " by " + r.place(m.by);
    lines.push_back(line);
  }
  auto joined = [&r](const std::vector<int>& modules) {
    std::string text;
    for (const int m : modules) text += (text.empty() ? "" : ", ") + r.place(m);
    return text;
  };
  for (const LinkName& u : r.undefined) lines.push_back("undefined " + u.name + ": " + joined(u.modules));
  for (const LinkName& d : r.duplicates) lines.push_back("duplicate " + d.name + ": " + joined(d.modules));
  for (const LinkLibrary* l : r.missing_libraries()) lines.push_back("missing " + l->name + " by " + r.place(l->named_by));
  if (out != nullptr) *out = r;
  return lines;
}

struct Case {
  const char* name;
  Program program;
  Lines expected;
};

class Resolution : public ::testing::TestWithParam<Case> {};

TEST_P(Resolution, TakesWhatTheLinkerTakes) { EXPECT_EQ(resolved(GetParam().program), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolution,
    ::testing::Values(
        Case{"ObjectsAlone",
             {{{"MAIN", {"main"}, {"helper", "gone", "helper2"}}, {"HELP", {"helper", "helper2"}, {"gone", "main"}}}},
             {"MAIN.OBJ", "HELP.OBJ", "undefined gone: MAIN.OBJ, HELP.OBJ"}},
        // A member and what it needs in turn, from one library.
        Case{"MemberAndItsNeeds",
             {{{"MAIN", {"main"}, {"f"}}},
              {{"L.LIB", {{"F", {"f"}, {"g"}}, {"G", {"g"}, {}}, {"UNUSED", {"u"}, {}}}}}},
             {"MAIN.OBJ", "L.LIB(F) for f by MAIN.OBJ", "L.LIB(G) for g by L.LIB(F)"}},
        // One library to the end before the next: yy comes from L2, the
        // library being searched, though L1 has it too; aa only L1 has, so
        // the second round takes it from there.
        Case{"OneLibraryAtATime",
             {{{"MAIN", {"main"}, {"bb"}}},
              {{"L1.LIB", {{"A", {"aa"}, {}}, {"Y1", {"yy", "y1only"}, {}}}},
               {"L2.LIB", {{"B", {"bb"}, {"aa", "yy"}}, {"Y2", {"yy", "y2only"}, {}}}}}},
             {"MAIN.OBJ", "L2.LIB(B) for bb by MAIN.OBJ", "L2.LIB(Y2) for yy by L2.LIB(B)",
              "L1.LIB(A) for aa by L2.LIB(B)"}},
        // A name both libraries have, needed by the program: the first.
        Case{"FirstLibraryFirst",
             {{{"MAIN", {"main"}, {"yy"}}},
              {{"L1.LIB", {{"Y1", {"yy"}, {}}}}, {"L2.LIB", {{"Y2", {"yy"}, {}}}}}},
             {"MAIN.OBJ", "L1.LIB(Y1) for yy by MAIN.OBJ"}},
        // Round after round while a round takes a member: L3's member needs
        // L1 again, whose member needs L2 again.
        Case{"RoundsUntilNoneTakes",
             {{{"MAIN", {"main"}, {"c"}}},
              {{"L1.LIB", {{"A", {"a"}, {"b"}}}}, {"L2.LIB", {{"B", {"b"}, {}}}}, {"L3.LIB", {{"C", {"c"}, {"a"}}}}}},
             {"MAIN.OBJ", "L3.LIB(C) for c by MAIN.OBJ", "L1.LIB(A) for a by L3.LIB(C)", "L2.LIB(B) for b by L1.LIB(A)"}},
        // Case aside, as LINK matches names; the reason as the member spells it.
        Case{"CaseAside",
             {{{"MAIN", {"main"}, {"foo", "Bar"}}}, {{"L.LIB", {{"FOO", {"FOO", "BAR"}, {}}}}}},
             {"MAIN.OBJ", "L.LIB(FOO) for FOO by MAIN.OBJ"}},
        // A name the program defines and a member it takes for another name
        // defines again: both places, the first keeps it.
        Case{"DefinedTwice",
             {{{"MAIN", {"main", "x"}, {"y"}}, {"OTHER", {"x", "z"}, {}}}, {{"L.LIB", {{"XY", {"x", "y", "z"}, {}}}}}},
             {"MAIN.OBJ", "OTHER.OBJ", "L.LIB(XY) for y by MAIN.OBJ", "duplicate x: MAIN.OBJ, OTHER.OBJ, L.LIB(XY)",
              "duplicate z: OTHER.OBJ, L.LIB(XY)"}},
        // A communal name is the linker's to allocate: no member for it,
        // and not undefined; a PUBLIC of it elsewhere is no duplicate.
        Case{"CommunalsPullNothing",
             {{{"MAIN", {"main"}, {"cv", "other"}, {"cv"}}, {"ALSO", {"other"}, {}, {"other"}}},
              {{"L.LIB", {{"CV", {"cv"}, {}}}}}},
             {"MAIN.OBJ", "ALSO.OBJ"}},
        // Default libraries: after the user's, each once in the order asked
        // for, those a member asks for too; one the user named (whatever its
        // directory) is not searched again; one not found is missing.
        Case{"DefaultLibraries",
             {{{"MAIN", {"main"}, {"d1", "u1"}, {}, {{0x81, "DEFA"}, {0x9F, "USER"}, {0x9F, "NOSUCH"}}},
               {"SECOND", {"s"}, {}, {}, {{0x9F, "defa.lib"}}}},
              {{"C:\\OWN\\USER.LIB", {{"U1", {"u1"}, {}}}}},
              {{"DEFA.LIB", {{"D1", {"d1"}, {"d2"}, {}, {{0x9F, "DEFB"}}}}},
               {"DEFB.LIB", {{"D2", {"d2"}, {}}}},
               {"USER.LIB", {{"WRONG", {"u1"}, {}}}}}},
             {"MAIN.OBJ", "SECOND.OBJ", "C:\\OWN\\USER.LIB(U1) for u1 by MAIN.OBJ",
              "C:\\LIB\\DEFA.LIB(D1) for d1 by MAIN.OBJ", "C:\\LIB\\DEFB.LIB(D2) for d2 by C:\\LIB\\DEFA.LIB(D1)",
              "missing NOSUCH.LIB by MAIN.OBJ"}},
        // With the DOS segment order, which a run-time module asks for, the
        // linker defines _edata and _end; without it they are undefined.
        Case{"DosSegmentOrder",
             {{{"MAIN", {"main"}, {"_edata", "_END", "crt"}}},
              {{"RT.LIB", {{"CRT0", {"crt"}, {"_end"}, {}, {{0x9E, ""}}}}}}},
             {"MAIN.OBJ", "RT.LIB(CRT0) for crt by MAIN.OBJ"}},
        Case{"NoDosSegmentOrder",
             {{{"MAIN", {"main"}, {"_edata", "_END"}}}}, {"MAIN.OBJ", "undefined _edata: MAIN.OBJ", "undefined _END: MAIN.OBJ"}},
        // A member already taken is not taken again for a name it does not
        // define after all (here a second spelling of one name).
        Case{"NothingTwice",
             {{{"MAIN", {"main"}, {"a", "b"}}, {"NEXT", {"n"}, {"A"}}}, {{"L.LIB", {{"AB", {"a", "b"}, {}}}}}},
             {"MAIN.OBJ", "NEXT.OBJ", "L.LIB(AB) for a by MAIN.OBJ"}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(Resolution, WhatEachModuleIsAndWhoDefinesAName) {
  Program p;
  p.objects = {{"MAIN", {"main"}, {"f"}, {}, {{0x00, "Microsoft QuickBASIC Compiler 4.5"}, {0x81, "BCOM45"}}}};
  p.found["BCOM45.LIB"] = {{"F", {"f"}, {}}};
  LinkResult r;
  resolved(p, &r);
  ASSERT_EQ(r.modules.size(), 2u);
  EXPECT_EQ(r.modules[0].translator, "Microsoft QuickBASIC Compiler 4.5");
  EXPECT_EQ(r.modules[0].theadr, "MAIN.ASM");
  EXPECT_EQ(r.modules[0].library, -1);
  EXPECT_EQ(r.modules[1].library, 0);
  EXPECT_EQ(r.modules[1].file, "C:\\LIB\\BCOM45.LIB");
  ASSERT_EQ(r.libraries.size(), 1u);
  EXPECT_EQ(r.libraries[0].name, "BCOM45.LIB");
  EXPECT_TRUE(r.libraries[0].is_default);
  EXPECT_EQ(r.libraries[0].named_by, 0);
  EXPECT_EQ(r.definer("F"), 1);
  EXPECT_EQ(r.definer("MAIN"), 0);
  EXPECT_EQ(r.definer("nothing"), -1);
}

TEST(Resolution, FilesThatAreNoModuleOrLibrary) {
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  LinkRequest request;
  request.objects.push_back(LinkObject{file("MAIN.OBJ", module_bytes({"MAIN", {"main"}, {"x"}})), "", -1});
  request.libraries.push_back(file("TEXT.LIB", text));
  LinkResult r;
  LinkError error;
  EXPECT_FALSE(resolve_link(request, r, error));
  EXPECT_EQ(error.file, "TEXT.LIB");
  EXPECT_EQ(error.why, "no library header record");

  request.libraries.clear();
  request.objects.push_back(LinkObject{file("TEXT.OBJ", text), "", -1});
  EXPECT_FALSE(resolve_link(request, r, error));
  EXPECT_EQ(error.file, "TEXT.OBJ");
  EXPECT_EQ(error.why, "no module header");

  // A default library that is none.
  request.objects.pop_back();
  request.objects[0] = LinkObject{file("MAIN.OBJ", module_bytes({"MAIN", {"main"}, {"x"}, {}, {{0x9F, "BAD"}}})), "", -1};
  request.find_library = [&text](const std::string&) -> std::optional<LinkFile> { return file("C:\\BAD.LIB", text); };
  EXPECT_FALSE(resolve_link(request, r, error));
  EXPECT_EQ(error.file, "C:\\BAD.LIB");
}

// A dictionary that leads a name to a member that does not define it: the
// member is taken (the linker trusts the dictionary), the name stays
// undefined, and nothing loops.
TEST(Resolution, ADictionaryThatLeadsAstray) {
  Bytes lib = library_bytes({{"ONE", {"right"}, {}}, {"TWO", {"other"}, {}}});
  Library read;
  std::string why;
  ASSERT_TRUE(read_library(lib, read, why)) << why;
  // Every entry leads to the first member's page.
  std::vector<DictionaryEntry> entries = {{"right", static_cast<std::uint16_t>(read.members[0].offset / 16)},
                                          {"other", static_cast<std::uint16_t>(read.members[0].offset / 16)}};
  std::vector<std::uint8_t> blocks;
  ASSERT_TRUE(layout_dictionary(entries, read.dictionary_blocks, blocks));
  std::copy(blocks.begin(), blocks.end(), lib.begin() + read.dictionary_offset);
  Program p;
  p.objects = {{"MAIN", {"main"}, {"other"}}};
  LinkRequest request;
  request.objects.push_back(LinkObject{file("MAIN.OBJ", module_bytes(p.objects[0])), "", -1});
  request.libraries.push_back(file("L.LIB", lib));
  LinkResult r;
  LinkError error;
  ASSERT_TRUE(resolve_link(request, r, error)) << error.why;
  ASSERT_EQ(r.modules.size(), 2u);
  EXPECT_EQ(r.place(1), "L.LIB(ONE)");
  ASSERT_EQ(r.undefined.size(), 1u);
  EXPECT_EQ(r.undefined[0].name, "other");
}

}  // namespace
}  // namespace tx
