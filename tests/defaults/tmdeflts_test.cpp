// The defaults editor through the scripted console: the screen, the tool
// entries, the drive and directory lists, the link libraries and the map
// question; and the editor inside the whole program (choice 3, start-up).
#include <gtest/gtest.h>

#include <cstdio>

#include "defaults/defaults.h"
#include "platform/scriptcon.h"
#include "shell/shell.h"
#include "support/support.h"

namespace tx {
namespace {

using test::attr_at;
using test::char_at;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;
using test::Keys;
using test::operator+;

// The three tools as offered, their flags left as they are.
const Keys kTools = {"Enter", "Enter", "Enter", "Enter", "Enter", "Enter"};
const Keys kDrive = {"Enter"};
const Keys kDirectory = {"Enter"};
const Keys kNoLibraries = {"Alt-D", "Enter"};
const Keys kMapYes = {"Y", "Enter"};

std::string padded(const std::string& text, int width) {
  return text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

std::string cells_at(const ScreenCells& cells, int row, int col, int width) {
  return screen_row(cells, row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(width));
}

class Editor : public ::testing::Test {
 protected:
  // The tools in C:\BIN on the search path, unless told otherwise.
  void SetUp() override {
    for (const char* tool : {"BC.EXE", "LIB.EXE", "LINK.EXE"}) file(std::string("BIN/") + tool);
    env["TALMOREX_PATH"] = "C:\\BIN";
  }
  void file(const std::string& relative) { host.drive().write(relative, "x"); }
  // Runs the editor on the record; false when it restarted the program.
  bool run(const Keys& keys) {
    host.env = env;
    host.reset();
    host.con().add_keys(keys);
    try {
      TMDEFLTS(record);
      return true;
    } catch (const RestartSignal&) {
      return false;
    }
  }
  ScriptConsole& con() { return host.con(); }
  // The first key request whose screen shows the text.
  std::size_t shot_with(const std::string& text) {
    for (std::size_t i = 0; i < con().snapshots.size(); ++i) {
      if (screen_contains(con().snapshot(i), text)) return i;
    }
    ADD_FAILURE() << "never shown: " << text;
    return 0;
  }
  std::map<std::string, std::string> env;
  ScriptedHost host;
  DefaultsRecord record;
};

TEST_F(Editor, FreshRecordOffersTheToolsAndFillsEveryField) {
  // Keys 0 to 3: the compiler and /O for its flags; 4 and 5 the librarian and
  // its flags; 6 the linker, then /MAP for its flags.
  const Keys keys = Keys{"Enter", "/O", "Enter", "Enter", "Enter", "Enter", "/MAP", "Enter"} + kDrive +
                    kDirectory + kNoLibraries + kMapYes;
  ASSERT_TRUE(run(keys));

  const auto& first = con().snapshot(0);
  EXPECT_EQ(cells_at(first, 1, 35, 10), " DEFAULTS ");
  EXPECT_EQ(cells_at(first, 22, 5, 17), "Press F1 for help");
  EXPECT_EQ(cells_at(first, 2, 3, 10), "COMPILER: ");
  EXPECT_EQ(attr_at(first, 2, 3), 7);
  EXPECT_EQ(cells_at(first, 2, 13, 64), padded("BC.EXE", 64));
  EXPECT_EQ(attr_at(first, 2, 13), 112);
  EXPECT_EQ(con().cursors[0].row, 2);
  EXPECT_EQ(con().cursors[0].col, 13);
  EXPECT_EQ(cells_at(con().snapshot(1), 3, 3, 16), "COMPILER FLAGS: ");
  EXPECT_EQ(con().cursors[1].col, 19);
  EXPECT_EQ(cells_at(con().snapshot(4), 5, 3, 11), "LIB PROGM: ");
  EXPECT_EQ(cells_at(con().snapshot(4), 5, 14, 7), "LIB.EXE");
  EXPECT_EQ(cells_at(con().snapshot(5), 6, 3, 15), "LIBRARY FLAGS: ");
  EXPECT_EQ(con().cursors[5].col, 18);
  EXPECT_EQ(cells_at(con().snapshot(6), 8, 3, 8), "LINKER: ");
  EXPECT_EQ(cells_at(con().snapshot(6), 8, 11, 8), "LINK.EXE");
  EXPECT_EQ(cells_at(con().snapshot(7), 9, 3, 14), "LINKER FLAGS: ");
  EXPECT_EQ(con().cursors[7].col, 17);

  EXPECT_EQ(record.get(deffield::kCompiler), padded("C:\\BIN\\BC.EXE", 64));
  EXPECT_EQ(record.get(deffield::kLibrarian), padded("C:\\BIN\\LIB.EXE", 64));
  EXPECT_EQ(record.get(deffield::kLinker), padded("C:\\BIN\\LINK.EXE", 64));
  EXPECT_EQ(record.trimmed(deffield::kCompilerFlags), "/O");
  EXPECT_EQ(record.trimmed(deffield::kLibraryFlags), "");
  EXPECT_EQ(record.trimmed(deffield::kLinkerFlags), "/MAP");
  EXPECT_EQ(record.get(deffield::kWorkDrive), "C:");
  EXPECT_EQ(record.get(deffield::kWorkDirectory), padded("\\", 64));
  EXPECT_EQ(record.get(deffield::kLinkLibraries), std::string(320, ' '));
  EXPECT_EQ(record.get(deffield::kCreateMap), "Y");

  // Every accepted value stays on the screen in black on grey.
  const auto& last = con().cells;
  struct Shown {
    int row, col;
    const char* text;
  } shown[] = {{2, 13, "C:\\BIN\\BC.EXE"}, {3, 19, "/O"},       {5, 14, "C:\\BIN\\LIB.EXE"},
               {8, 11, "C:\\BIN\\LINK.EXE"}, {11, 25, "C:"},    {12, 14, "\\"}};
  for (const auto& s : shown) {
    EXPECT_EQ(cells_at(last, s.row, s.col, static_cast<int>(std::string(s.text).size())), s.text) << s.text;
    EXPECT_EQ(attr_at(last, s.row, s.col), 112) << s.text;
  }
  EXPECT_EQ(cells_at(last, 11, 3, 22), "DRIVE for work files: ");
  EXPECT_EQ(cells_at(last, 12, 3, 11), "DIRECTORY: ");
  EXPECT_EQ(cells_at(last, 14, 3, 19), "LINK LIBRARY(IES): ");
  EXPECT_EQ(cells_at(last, 14, 39, 38), "Would you like to CREATE A MAP (Y/N): ");
  EXPECT_EQ(con().bells, 0);
}

TEST_F(Editor, TypedBcIsSearchedAsBcExe) {
  struct Case {
    const char* name;
    const char* dir;   // where the tools are
    bool on_path;
    const char* compiler;
  } cases[] = {
      {"search path", "BIN", true, "C:\\BIN\\BC.EXE"},
      {"drive search", "TOOLS", false, "C:\\TOOLS\\BC.EXE"},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    for (const char* tool : {"BC.EXE", "LIB.EXE", "LINK.EXE"}) h.drive().write(std::string(c.dir) + "/" + tool, "x");
    if (c.on_path) h.env["TALMOREX_PATH"] = "C:\\BIN";
    h.reset();
    h.con().add_keys(Keys{"Alt-D", "bc", "Enter"} + Keys(5, "Enter") + kDrive + kDirectory + kNoLibraries + kMapYes);
    DefaultsRecord r;
    TMDEFLTS(r);
    EXPECT_EQ(r.trimmed(deffield::kCompiler), c.compiler) << c.name;
    EXPECT_EQ(cells_at(h.con().snapshot(3), 2, 13, 3), "BC ") << c.name;  // typed in capitals
    EXPECT_EQ(h.con().bells, 0) << c.name;
  }
}

TEST_F(Editor, AToolThatIsNowhereIsAskedForAgain) {
  ASSERT_TRUE(run(Keys{"Alt-D", "CC", "Enter", "x", "Enter"} + Keys(5, "Enter") + kDrive + kDirectory +
                  kNoLibraries + kMapYes));
  const std::size_t message = shot_with("Unable to locate file");
  EXPECT_EQ(message, 4u);
  // The entry area is blanked before the search.
  EXPECT_EQ(cells_at(con().snapshot(message), 2, 13, 10), std::string(10, ' '));
  // Asked again at the same place, offering the default again.
  EXPECT_EQ(cells_at(con().snapshot(5), 2, 3, 10), "COMPILER: ");
  EXPECT_EQ(cells_at(con().snapshot(5), 2, 13, 64), padded("BC.EXE", 64));
  EXPECT_EQ(con().cursors[5].row, 2);
  EXPECT_EQ(record.trimmed(deffield::kCompiler), "C:\\BIN\\BC.EXE");
  EXPECT_EQ(con().bells, 1);
}

TEST_F(Editor, StoredToolsAreOfferedAsTheyStand) {
  record.set(deffield::kCompiler, "  C:\\BIN\\BC.EXE");
  record.set(deffield::kCompilerFlags, "/E");
  ASSERT_TRUE(run(kTools + kDrive + kDirectory + kNoLibraries + kMapYes));
  EXPECT_EQ(cells_at(con().snapshot(0), 2, 13, 64), padded("C:\\BIN\\BC.EXE", 64));  // trimmed first
  EXPECT_EQ(cells_at(con().snapshot(1), 3, 19, 32), padded("/E", 32));
  EXPECT_EQ(record.trimmed(deffield::kCompiler), "C:\\BIN\\BC.EXE");
  EXPECT_EQ(record.get(deffield::kCompilerFlags), padded("/E", 32));
}

// ---- Link libraries ------------------------------------------------------------

class Libraries : public Editor {
 protected:
  // Runs the whole editor with these keys for the libraries.
  bool libraries(const Keys& keys) { return run(kTools + kDrive + kDirectory + keys + kMapYes); }
  std::string field() { return record.trimmed(deffield::kLinkLibraries); }
  std::size_t first_library_shot() { return kTools.size() + kDrive.size() + kDirectory.size(); }
};

TEST_F(Libraries, AnEmptyEntryAtOnceLeavesTheFieldEmpty) {
  record.set(deffield::kLinkLibraries, ",OLD.LIB");
  ASSERT_TRUE(libraries(kNoLibraries));
  EXPECT_EQ(record.get(deffield::kLinkLibraries), std::string(320, ' '));
  const auto& first = con().snapshot(first_library_shot());
  EXPECT_EQ(cells_at(first, 15, 5, 32), padded("BQLB40", 32));  // offered first
  EXPECT_FALSE(screen_contains(first, "OLD.LIB"));               // the stored list is not shown
}

TEST_F(Libraries, FoundThroughLibBesideOneInTheCurrentDirectory) {
  file("QB/BQLB40.LIB");
  file("MYLIB.LIB");
  env["TALMOREX_LIB"] = "C:\\QB";
  ASSERT_TRUE(libraries({"Enter", "mylib", "Enter", "Enter"}));
  EXPECT_EQ(field(), ",C:\\QB\\BQLB40.LIB,MYLIB.LIB");
  const std::size_t second = first_library_shot() + 1;
  EXPECT_EQ(cells_at(con().snapshot(second), 16, 5, 32), std::string(32, ' '));  // offered empty
  const auto& last = con().cells;
  EXPECT_EQ(cells_at(last, 15, 5, 16), "C:\\QB\\BQLB40.LIB");
  EXPECT_EQ(attr_at(last, 15, 5), 112);
  EXPECT_EQ(cells_at(last, 16, 5, 9), "MYLIB.LIB");
  EXPECT_EQ(attr_at(last, 16, 5), 112);
  EXPECT_EQ(con().bells, 0);
}

TEST_F(Libraries, ANameInsideAnEarlierOneIsADuplicate) {
  file("MYLIB.LIB");
  file("LIB.LIB");
  ASSERT_TRUE(libraries({"Alt-D", "MYLIB", "Enter", "LIB", "Enter", "x", "mylib.lib", "Enter", "x", "Enter"}));
  EXPECT_EQ(field(), ",MYLIB.LIB");
  const std::size_t message = shot_with("Duplicate Library.");
  EXPECT_TRUE(screen_contains(con().snapshot(message), "Press any key to continue"));
  // The same row is asked again, empty.
  EXPECT_EQ(con().cursors[message + 1].row, 16);
  EXPECT_EQ(cells_at(con().snapshot(message + 1), 16, 5, 32), std::string(32, ' '));
  EXPECT_EQ(con().bells, 2);
}

TEST_F(Libraries, OneThatIsNowhereIsNotAddedAndTheRowIsAskedAgain) {
  file("MYLIB.LIB");
  ASSERT_TRUE(libraries({"Alt-D", "MYLIB", "Enter", "NOSUCH", "Enter", "x", "Enter"}));
  EXPECT_EQ(field(), ",MYLIB.LIB");
  const std::size_t message = shot_with("Unable to locate file");
  EXPECT_EQ(con().cursors[message + 1].row, 16);
  EXPECT_EQ(con().snapshots.size(), message + 2 + kMapYes.size());  // no other message came
  EXPECT_EQ(con().bells, 1);
}

TEST_F(Libraries, FiveAtMost) {
  for (const char* lib : {"A", "B", "C", "D", "E", "F"}) file(std::string(lib) + ".LIB");
  ASSERT_TRUE(libraries({"Alt-D", "A", "Enter", "B", "Enter", "C", "Enter", "D", "Enter", "E", "Enter", "x"}));
  EXPECT_EQ(field(), ",A.LIB,B.LIB,C.LIB,D.LIB,E.LIB");
  const std::size_t message = shot_with("The maximum linkable libraries is 5");
  EXPECT_TRUE(screen_contains(con().snapshot(message), "Press any key to continue"));
  // No sixth question: the map question comes next.
  EXPECT_EQ(con().cursors[message + 1].row, 14);
  EXPECT_EQ(con().cursors[message + 1].col, 77);
  EXPECT_EQ(cells_at(con().cells, 19, 5, 5), "E.LIB");
}

TEST_F(Libraries, LongNamesAreCutAt320Characters) {
  std::string dir = "C:";
  std::string host_dir;
  for (int i = 0; i < 7; ++i) {
    dir += "\\ABCDEFGH";
    host_dir += "ABCDEFGH/";
  }
  for (const char* lib : {"A", "B", "C", "D", "E"}) file(host_dir + lib + ".LIB");
  env["TALMOREX_LIB"] = dir;
  ASSERT_TRUE(libraries({"Alt-D", "A", "Enter", "B", "Enter", "C", "Enter", "D", "Enter", "E", "Enter", "x"}));
  std::string all;
  for (const char* lib : {"A", "B", "C", "D", "E"}) all += "," + dir + "\\" + lib + ".LIB";
  ASSERT_GT(all.size(), 320u);
  EXPECT_EQ(record.get(deffield::kLinkLibraries), all.substr(0, 320));
  EXPECT_EQ(record.get(deffield::kCreateMap), "Y");  // the next field is untouched
}

// ---- Drive and directory -------------------------------------------------------

TEST_F(Editor, RootOrWorkDirectory) {
  host.drive().mkdir("WORK");
  struct Case {
    Keys keys;
    const char* stored;
  } cases[] = {{{"Enter"}, "\\"}, {{"Down", "Down", "Enter"}, "\\WORK\\"}};
  for (const auto& c : cases) {
    record = DefaultsRecord{};
    ASSERT_TRUE(run(kTools + kDrive + c.keys + kNoLibraries + kMapYes));
    EXPECT_EQ(record.get(deffield::kWorkDirectory), padded(c.stored, 64)) << c.stored;
    EXPECT_EQ(cells_at(con().cells, 12, 14, 64), padded(c.stored, 64));
    EXPECT_EQ(attr_at(con().cells, 12, 14), 112);
  }
  // The list (the root, \BIN of the tools, \WORK): width 38, three rows, at
  // left 14, top 12.
  const auto& list = con().snapshot(kTools.size() + kDrive.size());
  EXPECT_EQ(static_cast<unsigned char>(char_at(list, 12, 14)), 0xDA);
  EXPECT_EQ(static_cast<unsigned char>(char_at(list, 12, 53)), 0xBF);
  EXPECT_EQ(cells_at(list, 13, 15, 38), padded("\\", 38));
  EXPECT_EQ(attr_at(list, 13, 15), 0x70);
  EXPECT_EQ(cells_at(list, 15, 15, 38), padded("\\WORK", 38));
  EXPECT_EQ(attr_at(list, 15, 15), 7);
  EXPECT_EQ(static_cast<unsigned char>(char_at(list, 16, 14)), 0xC0);
}

TEST_F(Editor, StoredDirectoryIsTheStartingItem) {
  host.drive().mkdir("A");
  host.drive().mkdir("WORK");
  record.set(deffield::kWorkDirectory, "\\WORK\\");
  ASSERT_TRUE(run(kTools + kDrive + kDirectory + kNoLibraries + kMapYes));
  EXPECT_EQ(record.trimmed(deffield::kWorkDirectory), "\\WORK\\");
  const auto& list = con().snapshot(kTools.size() + kDrive.size());
  EXPECT_EQ(cells_at(list, 13, 15, 5), "\\WORK");  // shown on the first row
  EXPECT_EQ(attr_at(list, 13, 15), 0x70);
}

TEST_F(Editor, OnlyDrivesThatCanBeMadeCurrentAreOffered) {
  test::TempDir d;
  std::filesystem::create_directories(d.path() / "LIBS");
  host.extra_drives = ";D=" + d.path().string();
  ASSERT_TRUE(run(kTools + Keys{"Down", "Enter"} + Keys{"Down", "Enter"} + kNoLibraries + kMapYes));
  const auto& list = con().snapshot(kTools.size());
  EXPECT_EQ(static_cast<unsigned char>(char_at(list, 11, 24)), 0xDA);
  EXPECT_EQ(cells_at(list, 12, 25, 2), "C:");
  EXPECT_EQ(attr_at(list, 12, 25), 0x70);
  EXPECT_EQ(cells_at(list, 13, 25, 2), "D:");
  EXPECT_EQ(static_cast<unsigned char>(char_at(list, 14, 24)), 0xC0);  // two rows
  EXPECT_FALSE(screen_contains(list, "A:"));
  // D:'s directories are listed; C: is current again afterwards.
  EXPECT_TRUE(screen_contains(con().snapshot(kTools.size() + 2), "\\LIBS"));
  EXPECT_EQ(record.get(deffield::kWorkDrive), "D:");
  EXPECT_EQ(record.trimmed(deffield::kWorkDirectory), "\\LIBS\\");
  EXPECT_EQ(cells_at(con().cells, 11, 25, 2), "D:");
  EXPECT_EQ(attr_at(con().cells, 11, 25), 112);
  EXPECT_EQ(GETCDRIV(), 2);
}

TEST_F(Editor, ManyDrivesScrollAndTheStoredOneIsTheStartingItem) {
  std::vector<std::unique_ptr<test::TempDir>> roots;
  for (char letter = 'D'; letter <= 'P'; ++letter) {
    roots.push_back(std::make_unique<test::TempDir>());
    host.extra_drives += std::string(";") + letter + "=" + roots.back()->path().string();
  }
  record.set(deffield::kWorkDrive, "P:");
  ASSERT_TRUE(run(kTools + kDrive + kDirectory + kNoLibraries + kMapYes));
  EXPECT_EQ(record.get(deffield::kWorkDrive), "P:");
  const auto& list = con().snapshot(kTools.size());
  EXPECT_EQ(static_cast<unsigned char>(char_at(list, 24, 24)), 0xC0);  // 12 rows fit above row 25
  EXPECT_EQ(cells_at(list, 12, 25, 2), "P:");
}

// A directory with more than 255 directories in it shows none of them in
// the list of work directories, and the user is told which.
TEST_F(Editor, ADirectoryOfOver255DirectoriesIsNamed) {
  for (int i = 0; i < 256; ++i) host.drive().mkdir("WIDE/D" + std::to_string(i));
  ASSERT_TRUE(run(kTools + kDrive + Keys{"x", "End", "Enter"} + kNoLibraries + kMapYes));
  const std::size_t message = shot_with("holds more than 255 directories: none of them is in the list");
  EXPECT_EQ(test::message_lines(con().snapshot(message), "\\WIDE"),
            (Keys{"\\WIDE", "holds more than 255 directories: none of them is in the list", "",
                  "Press any key to continue"}));
  // The list: the root, \BIN, \WIDE.
  EXPECT_EQ(record.trimmed(deffield::kWorkDirectory), "\\WIDE\\");
  EXPECT_EQ(con().bells, 1);
}

TEST_F(Editor, OverTwoHundredDirectoriesAreCutWithAMessage) {
  for (int i = 1; i <= 200; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%03d", i);
    host.drive().mkdir(name);
  }
  ASSERT_TRUE(run(kTools + kDrive + Keys{"x", "End", "Enter"} + kNoLibraries + kMapYes));
  const std::size_t message = shot_with("You have over 200 directories on your disk");
  for (const char* line : {"The following display will not include all", "of your directories.",
                           "Press any key to continue."}) {
    EXPECT_TRUE(screen_contains(con().snapshot(message), line)) << line;
  }
  EXPECT_EQ(cells_at(con().snapshot(message), 12, 14, 3), "Rea");  // the notice beside the box
  EXPECT_EQ(attr_at(con().snapshot(message), 12, 14), 143);
  // Entry 200 of the list: the root, \BIN of the tools, then \D001 to \D198.
  EXPECT_EQ(record.trimmed(deffield::kWorkDirectory), "\\D198\\");
  EXPECT_EQ(con().bells, 1);
}

// ---- The map question -----------------------------------------------------------

TEST_F(Editor, OnlyYOrNAnswerTheMapQuestion) {
  ASSERT_TRUE(run(kTools + kDrive + kDirectory + kNoLibraries + Keys{"Space", "Enter", "x", "Q", "Enter", "x", "n", "Enter"}));
  EXPECT_EQ(record.get(deffield::kCreateMap), "N");
  const std::size_t message = shot_with("Please enter 'Y'es or 'N'o");
  EXPECT_TRUE(screen_contains(con().snapshot(message), "Press any key to continue."));
  EXPECT_EQ(con().cursors[message + 1].row, 14);
  EXPECT_EQ(con().cursors[message + 1].col, 77);
  EXPECT_EQ(con().bells, 2);
}

TEST_F(Editor, EscInAnyListRestarts) {
  for (const Keys& keys : {kTools + Keys{"Esc"}, kTools + kDrive + Keys{"Esc"}}) {
    record = DefaultsRecord{};
    EXPECT_FALSE(run(keys));
    EXPECT_EQ(con().cells[0].ch, ' ');  // the screen was cleared
    EXPECT_FALSE(screen_contains(con().cells, "DEFAULTS"));
  }
}

TEST_F(Editor, ADamagedRecordIsEditedSafely) {
  for (std::size_t i = 0; i < record.bytes.size(); ++i) record.bytes[i] = static_cast<std::uint8_t>(i * 37 + 1);
  ASSERT_TRUE(run(Keys{"Alt-D", "bc", "Enter", "Enter", "Alt-D", "lib", "Enter", "Enter", "Alt-D", "link",
                       "Enter", "Enter"} +
                  kDrive + kDirectory + kNoLibraries + Keys{"Y", "Enter"}));
  EXPECT_EQ(record.trimmed(deffield::kLinker), "C:\\BIN\\LINK.EXE");
  EXPECT_EQ(record.get(deffield::kWorkDrive), "C:");
  EXPECT_EQ(record.get(deffield::kWorkDirectory), padded("\\", 64));
  EXPECT_EQ(record.get(deffield::kCreateMap), "Y");
}

// ---- Inside the program ------------------------------------------------------------

class DefaultsChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"BC.EXE", "LIB.EXE", "LINK.EXE"}) host.drive().write(std::string("BIN/") + tool, "x");
    host.drive().write("TALMOREX.IDX", std::string(16, '\0'));
    host.env["TALMOREX_PATH"] = "C:\\BIN";
    host.reset();
  }
  std::string defaults_file() { return host.drive().read("TALMOREX.DEF"); }
  ScriptedHost host;
};

TEST_F(DefaultsChoice, EscHalfWayLeavesTheFileAsItWas) {
  DefaultsRecord stored;
  stored.set(deffield::kCompiler, "C:\\BIN\\BC.EXE");
  stored.set(deffield::kCompilerFlags, "/O");
  stored.set(deffield::kLinkLibraries, ",KEEP.LIB");
  const std::string before(stored.bytes.begin(), stored.bytes.end());
  for (const Keys& keys : {Keys{"3", "Enter", "Esc", "6"}, Keys{"3", "Enter", "/X", "Enter", "Esc", "6"},
                           Keys{"3"} + kTools + Keys{"Esc", "6"}, Keys{"3"} + kTools + kDrive + Keys{"Esc", "6"},
                           Keys{"3"} + kTools + kDrive + kDirectory + Keys{"Esc", "6"}}) {
    host.drive().write("TALMOREX.DEF", before);
    EXPECT_EQ(run_program(host, keys), 0) << keys.size();
    EXPECT_EQ(defaults_file(), before) << keys.size();
  }
}

TEST_F(DefaultsChoice, ChoiceThreeEditsTheStoredDefaultsAndWritesThem) {
  DefaultsRecord stored;
  stored.set(deffield::kCompilerFlags, "/O");
  stored.set(deffield::kCreateMap, "N");
  host.drive().write("TALMOREX.DEF", std::string(stored.bytes.begin(), stored.bytes.end()) + "tail");
  ASSERT_EQ(run_program(host, Keys{"3"} + kTools + kDrive + kDirectory + kNoLibraries + Keys{"Enter", "6"}), 0);
  DefaultsRecord written;
  ASSERT_EQ(read_defaults_file(written), doserr::kOk);
  EXPECT_EQ(written.trimmed(deffield::kCompiler), "C:\\BIN\\BC.EXE");
  EXPECT_EQ(written.trimmed(deffield::kCompilerFlags), "/O");  // loaded, kept
  EXPECT_EQ(written.get(deffield::kCreateMap), "N");
  EXPECT_EQ(written.get(deffield::kWorkDrive), "C:");
}

// Defaults that the disk does not take: the stored file stays whole and the
// user is told why.
TEST_F(DefaultsChoice, AFullDiskKeepsTheStoredDefaults) {
  test::SmallDisk disk(host.drive().path() / "DISK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  host.start_subdir = "DISK";
  host.reset();
  host.drive().write("DISK/TALMOREX.IDX", std::string(16, '\0'));
  DefaultsRecord stored;
  stored.set(deffield::kCompilerFlags, "/O");
  stored.set(deffield::kCreateMap, "N");
  const std::string before(stored.bytes.begin(), stored.bytes.end());
  host.drive().write("DISK/TALMOREX.DEF", before);
  disk.fill();
  ASSERT_EQ(run_program(host, Keys{"3"} + kTools + kDrive + kDirectory + kNoLibraries + Keys{"Enter", "x", "6"}), 0)
      << test::screen_text(host.con().cells);
  const ScreenCells& box = host.con().snapshot(host.con().keys_read() - 2);
  for (const char* line : {"Unable to write TALMOREX.DEF", "the disk is full", "Press any key to continue"}) {
    EXPECT_TRUE(screen_contains(box, line)) << line << "\n" << test::screen_text(box);
  }
  EXPECT_EQ(host.drive().read("DISK/TALMOREX.DEF"), before);
  EXPECT_EQ(test::hidden_entries(host.drive().path() / "DISK"), std::vector<std::string>{});
}

TEST_F(DefaultsChoice, AFirstStartRunsTheEditorAndWritesTheFile) {
  ASSERT_EQ(run_program(host, Keys{"x"} + kTools + kDrive + kDirectory + kNoLibraries + kMapYes + Keys{"6"}), 0);
  const std::string file = defaults_file();
  ASSERT_EQ(file.size(), 675u);
  EXPECT_EQ(file.substr(0, 13), "C:\\BIN\\BC.EXE");
  EXPECT_EQ(file.substr(288, 2), "C:");
  EXPECT_EQ(file.substr(290, 64), padded("\\", 64));
  EXPECT_EQ(file[674], 'Y');
}

}  // namespace
}  // namespace tx
