// The library names (TMGTNAME and the name check) and the defaults question
// (TMWTDEFT), typed through the scripted console.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "libbuild/libbuild_fixture.h"
#include "support/support.h"

namespace tx {
namespace {

using test::attr_at;
using test::Outcome;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;

// The 64-character field at row r, column 7, trimmed.
std::string field_at(const ScreenCells& cells, int row) {
  std::string text = screen_row(cells, row).substr(6, 64);
  TRIMSTRG(text);
  return text;
}

class Names : public ::testing::Test {
 protected:
  Names() {
    host.drive().mkdir("SRC");
    host.drive().mkdir("LIB");
  }

  Outcome ask(const std::vector<std::string>& keys, const std::string& preset, int* status = nullptr) {
    host.con().add_keys(keys);
    return test::run_call([&] { TMGTNAME(lib, qlb, preset); }, status);
  }
  const ScreenCells& shot(std::size_t i) { return host.con().snapshot(i); }

  ScriptedHost host;
  std::string lib, qlb;
};

TEST_F(Names, PresetsAndExtensions) {
  ASSERT_EQ(ask({"Enter", "Enter", "Enter", "Enter"}, "C:\\SRC\\APP"), Outcome::Returned);
  EXPECT_EQ(lib, "C:\\SRC\\APP.LIB");
  EXPECT_EQ(qlb, "C:\\SRC\\APP.QLB");
  // The screen at the first question: title frame with footer, the prompt.
  const ScreenCells& first = shot(0);
  EXPECT_NE(screen_row(first, 1).find(" CREATE A LIBRARY "), std::string::npos);
  EXPECT_TRUE(screen_contains(first, "Press ESC to return to main menu"));
  EXPECT_EQ(screen_row(first, 3).substr(2, 31), "Would you like to create a LIB?");
  EXPECT_EQ(attr_at(first, 3, 3), 7);
  EXPECT_EQ(test::char_at(first, 3, 35), 'Y');
  // The LIB prompt holds the preset; the QLB prompt the LIB name cut at ".".
  EXPECT_EQ(screen_row(shot(1), 4).substr(4, 30), "Enter LIB name (include path):");
  EXPECT_EQ(field_at(shot(1), 5), "C:\\SRC\\APP");
  EXPECT_EQ(screen_row(shot(2), 8).substr(2, 36), "Would you like to create a QUICKLIB?");
  EXPECT_EQ(test::char_at(shot(2), 8, 40), 'Y');
  EXPECT_EQ(screen_row(shot(3), 9).substr(4, 35), "Enter QUICKLIB name (include path):");
  EXPECT_EQ(field_at(shot(3), 10), "C:\\SRC\\APP");
  EXPECT_EQ(host.con().bells, 0);
}

TEST_F(Names, TypedExtensionIsKeptAndCutsTheQuickPreset) {
  ASSERT_EQ(ask({"Enter", "Alt-D", "c:\\lib\\my.abc", "Enter", "Enter", "Enter"}, "C:\\SRC\\APP"),
            Outcome::Returned);
  EXPECT_EQ(lib, "C:\\LIB\\MY.ABC");
  EXPECT_EQ(field_at(shot(host.con().keys_read() - 1), 10), "C:\\LIB\\MY");
  EXPECT_EQ(qlb, "C:\\LIB\\MY.QLB");
}

TEST_F(Names, NoAndNoLeavesBothEmpty) {
  lib = "OLD.LIB";
  qlb = "OLD.QLB";
  ASSERT_EQ(ask({"N", "Enter", "N", "Enter"}, "C:\\SRC\\APP"), Outcome::Returned);
  EXPECT_EQ(lib, "");
  EXPECT_EQ(qlb, "");
}

TEST_F(Names, QuestionRepeatsUntilYOrN) {
  ASSERT_EQ(ask({"X", "Enter", " ", "Enter", "N", "Enter", "N", "Enter"}, "C:\\SRC\\APP"),
            Outcome::Returned);
  EXPECT_EQ(host.con().keys_read(), 8u);
  EXPECT_EQ(lib, "");
}

TEST_F(Names, QuickPresetFallsBackToTheCallersPreset) {
  ASSERT_EQ(ask({"N", "Enter", "Enter", "Enter"}, "C:\\SRC\\APP"), Outcome::Returned);
  EXPECT_EQ(field_at(shot(3), 10), "C:\\SRC\\APP");
  EXPECT_EQ(qlb, "C:\\SRC\\APP.QLB");
}

TEST_F(Names, QuickPresetIsTheQuickNameWhenSet) {
  qlb = "C:\\LIB\\SAVED.QLB";
  ASSERT_EQ(ask({"N", "Enter", "Enter", "Enter"}, "C:\\SRC\\APP"), Outcome::Returned);
  EXPECT_EQ(field_at(shot(3), 10), "C:\\LIB\\SAVED.QLB");
  EXPECT_EQ(qlb, "C:\\LIB\\SAVED.QLB");
}

TEST_F(Names, RefusedNamesAreAskedAgain) {
  // A directory link out of the drive, where a library of that name lies: no
  // name there is taken, so no batch file deletes it.
  test::TempDir outside;
  outside.write("MY.LIB", "theirs");
  std::filesystem::create_directory_symlink(outside.path(), host.drive().path() / "OUT");
  struct Case {
    std::string typed;
    std::string first_line;
    std::string second_line;
  } cases[] = {
      {"MY LIB", "MY LIB.LIB", "is an invalid file name"},
      {"C:\\NOSUCH\\X", "C:\\NOSUCH\\X.LIB", "is an invalid path name"},
      {"C:\\OUT\\MY", "C:\\OUT\\MY.LIB", "is an invalid path name"},
      {"C:\\SRC.\\", "", "A file name must be specified"},  // no file part: emptied first
  };
  for (const auto& c : cases) {
    host.reset();
    lib.clear();
    // Choice 4: the stem stays the preset after a refusal.
    ASSERT_EQ(ask({"Enter", "Alt-D", c.typed, "Enter", "Enter", "Enter", "N", "Enter"}, "C:\\SRC\\APP"),
              Outcome::Returned)
        << c.typed;
    EXPECT_EQ(host.con().bells, 1) << c.typed;
    const std::size_t message = 3 + c.typed.size();  // the key that closes the message
    const ScreenCells& box = shot(message);
    if (!c.first_line.empty()) {
      EXPECT_TRUE(screen_contains(box, " " + c.first_line + " ")) << c.typed;
    }
    EXPECT_TRUE(screen_contains(box, " " + c.second_line + " ")) << c.typed;
    EXPECT_TRUE(screen_contains(box, " Press any key to try again ")) << c.typed;
    EXPECT_EQ(test::message_lines(box, c.second_line),
              (std::vector<std::string>{c.first_line, c.second_line, "", "Press any key to try again"}))
        << c.typed;
    EXPECT_EQ(field_at(shot(message + 1), 5), "C:\\SRC\\APP") << c.typed;
    EXPECT_EQ(lib, "C:\\SRC\\APP.LIB") << c.typed;
  }
  // The test file of each check is gone again.
  EXPECT_FALSE(host.drive().exists("SRC/APP.LIB"));
  EXPECT_EQ(outside.read("MY.LIB"), "theirs");
}

TEST_F(Names, ChoiceOnePresetIsTheNameItself) {
  lib = "C:\\NOSUCH\\X.LIB";
  ASSERT_EQ(ask({"Enter", "Enter", "Enter", "Alt-D", "C:\\LIB\\NEW", "Enter", "N", "Enter"}, lib),
            Outcome::Returned);
  EXPECT_EQ(field_at(shot(1), 5), "C:\\NOSUCH\\X.LIB");
  EXPECT_EQ(field_at(shot(3), 5), "");  // emptied by the refusal
  EXPECT_EQ(lib, "C:\\LIB\\NEW.LIB");
}

TEST_F(Names, ExistingFileAsksBeforeItIsReplaced) {
  host.drive().write("LIB/MY.LIB", "old");
  struct Case {
    std::vector<std::string> answer;  // keys in the dialog's field
    bool kept;
  } cases[] = {{{"Enter"}, false}, {{"n", "Enter"}, false}, {{"y", "Enter"}, true},
               {{"Y", "Enter"}, true}, {{"x", "Enter"}, true}};
  for (const auto& c : cases) {
    host.reset();
    std::vector<std::string> keys = {"Enter", "Alt-D", "C:\\LIB\\MY.LIB", "Enter"};
    keys.insert(keys.end(), c.answer.begin(), c.answer.end());
    if (!c.kept) keys.insert(keys.end(), {"Alt-D", "C:\\LIB\\OTHER", "Enter"});
    keys.insert(keys.end(), {"N", "Enter"});
    ASSERT_EQ(ask(keys, "C:\\SRC\\APP"), Outcome::Returned) << c.answer.front();
    EXPECT_EQ(lib, c.kept ? "C:\\LIB\\MY.LIB" : "C:\\LIB\\OTHER.LIB");
    // Enter, Alt-D, the name's 13 characters and Enter: the dialog's first key is 16.
    EXPECT_TRUE(screen_contains(shot(16), " C:\\LIB\\MY.LIB exists, overwrite file? "));
    EXPECT_EQ(host.con().bells, 0);  // a question, not an alert
    EXPECT_EQ(host.drive().read("LIB/MY.LIB"), "old");
  }
}

TEST_F(Names, EscInTheOverwriteQuestionRestarts) {
  host.drive().write("LIB/MY.LIB", "old");
  ASSERT_EQ(ask({"Enter", "Alt-D", "C:\\LIB\\MY.LIB", "Enter", "Esc"}, "C:\\SRC\\APP"),
            Outcome::Restarted);
  EXPECT_FALSE(screen_contains(host.con().cells, "CREATE A LIBRARY"));
}

TEST_F(Names, EscInAPromptRestarts) {
  EXPECT_EQ(ask({"Enter", "Esc"}, "C:\\SRC\\APP"), Outcome::Restarted);
}

// ---- The answer to each status --------------------------------------------------------

TEST(NameStatus, Answers) {
  struct Case {
    bool forbidden;
    int status;
    std::string name_after;
    std::string second;  // empty: no message
  } cases[] = {
      {false, 0, "C:\\MY.LIB", ""},
      {true, 0, "", "is an invalid file name"},
      {false, 2, "", "A file name must be specified"},
      {false, 3, "", "is an invalid path name"},
      {false, 5, "", "access is denied."},
  };
  for (const auto& c : cases) {
    ScriptedHost host({"Enter"});
    std::string name = "C:\\MY.LIB";
    ASSERT_EQ(test::run_call([&] { answer_name_status(name, c.forbidden, c.status); }), Outcome::Returned);
    EXPECT_EQ(name, c.name_after) << c.status;
    if (c.second.empty()) {
      EXPECT_EQ(host.con().keys_read(), 0u);
      continue;
    }
    ASSERT_EQ(host.con().keys_read(), 1u);
    EXPECT_EQ(host.con().bells, 1);
    const ScreenCells& box = host.con().snapshot(0);
    EXPECT_EQ(screen_contains(box, " C:\\MY.LIB "), c.status != 2) << c.status;
    EXPECT_TRUE(screen_contains(box, " " + c.second + " ")) << c.status;
    EXPECT_EQ(test::message_lines(box, c.second),
              (std::vector<std::string>{c.status == 2 ? "" : "C:\\MY.LIB", c.second, "",
                                        "Press any key to try again"}))
        << c.status;
  }
}

TEST(NameStatus, TooFewFilesEndsTheProgram) {
  ScriptedHost host({"Enter"});
  std::string name = "C:\\MY.LIB";
  int status = -1;
  ASSERT_EQ(test::run_call([&] { answer_name_status(name, false, 4); }, &status), Outcome::Ended);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(host.con().keys_read(), 1u);  // after the key
  const ScreenCells& box = host.con().snapshot(0);
  for (const char* line : {"Insufficient files in config.sys", "You must increase FILES= in your",
                           "CONFIG.SYS file", "Press any key to end"}) {
    EXPECT_TRUE(screen_contains(box, line)) << line;
  }
  EXPECT_EQ(test::message_lines(box, "Press any key to end"),
            (std::vector<std::string>{"Insufficient files in config.sys",
                                      "You must increase FILES= in your", "CONFIG.SYS file",
                                      "Press any key to end"}));
}

TEST(NameStatus, UnknownCodeEndsWithALineAtTheTop) {
  ScriptedHost host;
  VIDTEXT("something on the screen", 10, 10, 7);
  std::string name = "C:\\MY.LIB";
  int status = -1;
  ASSERT_EQ(test::run_call([&] { answer_name_status(name, false, 15); }, &status), Outcome::Ended);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(screen_row(host.con().cells, 1).substr(0, 41), "Internal unknown error.  Contact Brannock");
  EXPECT_FALSE(screen_contains(host.con().cells, "something"));
}

TEST(NameStatus, CheckCreatesNothing) {
  ScriptedHost host({"Enter"});
  host.drive().mkdir("D.IR");
  std::string fresh = "C:\\NEW.LIB";
  check_library_name(fresh);
  EXPECT_EQ(fresh, "C:\\NEW.LIB");
  EXPECT_FALSE(host.drive().exists("NEW.LIB"));
  std::string dir = "C:\\D.IR";
  check_library_name(dir);  // a directory of that name: access denied
  EXPECT_EQ(dir, "");
  EXPECT_TRUE(screen_contains(host.con().snapshot(0), " access is denied. "));
}

// ---- The defaults question -------------------------------------------------------------

class DefaultsQuestion : public ::testing::Test {
 protected:
  DefaultsQuestion() {
    for (const char* tool : {"BIN/BC.EXE", "BIN/LIB.EXE", "BIN/LINK.EXE"}) host.drive().write(tool, "x");
    host.drive().mkdir("WORK");
  }
  Outcome ask(const std::vector<std::string>& keys) {
    host.con().add_keys(keys);
    return test::run_call([&] { TMWTDEFT(record); });
  }

  ScriptedHost host;
  DefaultsRecord record;
};

TEST_F(DefaultsQuestion, YesLoadsTheFile) {
  const DefaultsRecord saved = test::make_defaults({});
  ASSERT_EQ(write_defaults_file(saved), doserr::kOk);
  record.set(deffield::kLinker, "FROM A SAVED LIST");
  ASSERT_EQ(ask({"Enter"}), Outcome::Returned);
  EXPECT_EQ(record.bytes, saved.bytes);
  const ScreenCells& first = host.con().snapshot(0);
  EXPECT_EQ(screen_row(first, 13).substr(2, 35), "Would you like to use the DEFAULTS?");
  EXPECT_EQ(test::char_at(first, 13, 40), 'Y');
}

TEST_F(DefaultsQuestion, MissingFileGivesAZeroRecordSilently) {
  record.set(deffield::kLinker, "STALE");
  ASSERT_EQ(ask({"X", "Enter", "Y", "Enter"}), Outcome::Returned);
  EXPECT_EQ(record.bytes, DefaultsRecord{}.bytes);
  EXPECT_EQ(host.con().bells, 0);
  EXPECT_FALSE(host.drive().exists("TALMOREX.DEF"));
}

TEST_F(DefaultsQuestion, NoEditsForThisBuildOnly) {
  const DefaultsRecord saved = test::make_defaults({});
  ASSERT_EQ(write_defaults_file(saved), doserr::kOk);
  const std::string before = host.drive().read("TALMOREX.DEF");
  // The editor: three tools and their flags accepted, drive and directory
  // accepted, no link library, then the map changed to Y.
  ASSERT_EQ(ask({"N", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter", "Enter",
                 "Enter", "Alt-D", "Enter", "Y", "Enter"}),
            Outcome::Returned);
  EXPECT_TRUE(screen_contains(host.con().snapshot(2), " DEFAULTS "));
  EXPECT_EQ(record.trimmed(deffield::kCreateMap), "Y");
  EXPECT_EQ(record.trimmed(deffield::kLinker), "C:\\BIN\\LINK.EXE");
  EXPECT_EQ(host.drive().read("TALMOREX.DEF"), before);
}

}  // namespace
}  // namespace tx
