// The cross-reference display to a file: the report of All mode byte for
// byte over a database made by the builder, Individual mode's one PUBLIC, the
// questions and their re-asking, and a report file that cannot be created.
#include <cctype>
#include <filesystem>

#include "xrefview/xref_common.h"

namespace tx {
namespace {

using test::BuiltDatabase;
using test::builder_needed;
using test::builder_path;
using test::public_lines;
using test::screen_contains;
using test::text_at;

using Report = BuiltDatabase;

struct AnswerCase {
  const char* name;
  std::vector<std::string> keys;  // after "2", up to the report
  const char* file;               // the host file written
};

class ReportAnswers : public BuiltDatabase, public ::testing::WithParamInterface<AnswerCase> {};

// Every PUBLIC in key order, each followed by the separator block; pb twice
// (its module declares it twice); alpha with the 18 modules that it needs,
// the last module of the database among them; ps without its own module,
// although its own byte is 1.
TEST_P(ReportAnswers, AllModeWritesTheWholeReport) {
  std::vector<std::string> keys = {"2"};
  keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
  keys.push_back("6");
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(keys_read(), parse_key_script(keys).size());  // none left over
  EXPECT_EQ(host.drive().read(GetParam().file), all_report());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportAnswers,
    ::testing::Values(
        AnswerCase{"AsAsked", {"F", "Enter", "REPORT.TXT", "Enter", "A", "Enter"}, "REPORT.TXT"},
        // The entry turns letters into capitals.
        AnswerCase{"LowerCase", {"f", "Enter", "report.txt", "Enter", "a", "Enter"}, "REPORT.TXT"},
        // Any other answer asks again: the destination (preset S again), a
        // blank file name, the mode.
        AnswerCase{"AskedAgain",
                   {"X", "Enter", "F", "Enter", "Enter", "   ", "Enter", "OUT", "Enter", "Z", "Enter",
                    "A", "Enter"},
                   "OUT"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(Report, QuestionsScreen) {
  EXPECT_EQ(run({"2", "F", "Enter", "R.TXT", "Enter", "A", "Enter", "6"}), 0);
  const ScreenCells& first = shot(1);
  EXPECT_EQ(test::screen_row(first, 1).substr(29, 21), " DISPLAY X-REFERENCE ");
  EXPECT_TRUE(screen_contains(first, "Press ESC to return to main menu"));
  EXPECT_EQ(text_at(first, 5, 3), "Send output to (F)ile or (S)creen? S");
  EXPECT_EQ(test::attr_at(first, 5, 3), 7);
  EXPECT_EQ(test::attr_at(first, 5, 38), 0x70);
  const ScreenCells& name = shot(3);
  EXPECT_EQ(text_at(name, 6, 3), "Enter file name:");
  EXPECT_EQ(test::attr_at(name, 6, 20), 0x70);
  EXPECT_EQ(test::attr_at(name, 6, 31), 0x70);
  EXPECT_EQ(test::attr_at(name, 6, 32), 7);
  const ScreenCells& mode = shot(9);
  EXPECT_EQ(text_at(mode, 6, 3), "Enter file name: R.TXT");
  EXPECT_EQ(text_at(mode, 7, 3), "Display (A)ll or (I)ndividual?  I");
  EXPECT_EQ(test::attr_at(mode, 7, 35), 0x70);
}

TEST_F(Report, IndividualModeWritesOnePublicWithoutSeparator) {
  // The box: ? opens the search, "ps" is typed, Enter searches and Enter
  // picks the first row; a key after "Press any key to continue".
  EXPECT_EQ(run({"2", "F", "Enter", "ONE.TXT", "Enter", "I", "Enter", "?", "ps", "Enter", "Enter", "x",
                 "6"}),
            0);
  EXPECT_EQ(host.drive().read("ONE.TXT"), public_lines("ps", builder_path(19), {builder_path(2)}));
  const ScreenCells& done = shot(18);
  EXPECT_EQ(text_at(done, 23, 3), "Press any key to continue");
  EXPECT_EQ(test::attr_at(done, 23, 3), 0x8F);
}

TEST_F(Report, IndividualModeHasNoPages) {
  EXPECT_EQ(run({"2", "F", "Enter", "ONE.TXT", "Enter", "I", "Enter", "Enter", "x", "6"}), 0);
  EXPECT_EQ(host.drive().read("ONE.TXT"), public_lines("alpha", builder_path(1), builder_needed(1)));
}

TEST_F(Report, EscInTheBoxLeavesAnEmptyFile) {
  EXPECT_EQ(run({"2", "F", "Enter", "E.TXT", "Enter", "I", "Enter", "Esc", "6"}), 0);
  EXPECT_TRUE(host.drive().exists("E.TXT"));
  EXPECT_EQ(host.drive().read("E.TXT"), "");
}

TEST_F(Report, AnExistingFileIsEmptiedFirst) {
  host.drive().write("R.TXT", std::string(100000, 'x'));
  EXPECT_EQ(run({"2", "F", "Enter", "R.TXT", "Enter", "A", "Enter", "6"}), 0);
  EXPECT_EQ(host.drive().read("R.TXT"), all_report());
}

struct CreateCase {
  const char* name;
  const char* file;
  const char* after_name;  // the rest of the box's first line
  const char* reason;
};

class ReportCreate : public BuiltDatabase, public ::testing::WithParamInterface<CreateCase> {};

// A file that cannot be created is named with the reason; the name is asked
// for again, and the report goes to the next name.
TEST_P(ReportCreate, NamesTheFileAndAsksAgain) {
  host.drive().mkdir("SUB");
  EXPECT_EQ(run({"2", "F", "Enter", GetParam().file, "Enter", "A", "Enter", "x", "GOOD.TXT", "Enter",
                 "6"}),
            0);
  const std::size_t message = 6 + std::string(GetParam().file).size();
  const ScreenCells& box = shot(message);
  // Each line whole: what follows it in its row is blank up to the frame.
  auto holds_line = [&box](const std::string& line) {
    for (int r = 1; r <= 25; ++r) {
      const std::string row = test::screen_row(box, r);
      const auto at = row.find(line);
      if (at == std::string::npos) continue;
      const auto next = row.find_first_not_of(' ', at + line.size());
      return next != std::string::npos && next > at + line.size() && static_cast<unsigned char>(row[next]) == 0xB3;
    }
    return false;
  };
  EXPECT_TRUE(holds_line(std::string("The report file ") + GetParam().file + GetParam().after_name))
      << test::screen_text(box);
  EXPECT_TRUE(holds_line(GetParam().reason)) << test::screen_text(box);
  EXPECT_EQ(bells(), 1);
  // The question again, over the answers given.
  const ScreenCells& again = shot(message + 1);
  EXPECT_EQ(text_at(again, 5, 3), "Send output to (F)ile or (S)creen? F");
  EXPECT_EQ(text_at(again, 6, 3), "Enter file name:");
  EXPECT_EQ(text_at(again, 7, 3), "Display (A)ll or (I)ndividual?  A");
  EXPECT_EQ(host.drive().read("GOOD.TXT"), all_report());
}

// A directory link that leads out of the drive is no directory of it: the
// report goes nowhere outside.
TEST_F(Report, ALinkOutOfTheDriveIsNoPlaceForTheReport) {
  test::TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), host.drive().path() / "OUT");
  EXPECT_EQ(run({"2", "F", "Enter", "OUT\\R.TXT", "Enter", "A", "Enter", "x", "GOOD.TXT", "Enter", "6"}), 0);
  EXPECT_TRUE(screen_contains(shot(15), "The report file OUT\\R.TXT cannot be created:"));
  EXPECT_TRUE(screen_contains(shot(15), "Path not found"));
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  EXPECT_EQ(host.drive().read("GOOD.TXT"), all_report());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportCreate,
                         ::testing::Values(CreateCase{"NoSuchDirectory", "NODIR\\X.TXT", " cannot be created:",
                                                      "Path not found"},
                                           CreateCase{"ADirectory", "SUB", " cannot be created:", "Access denied"},
                                           // Refused as the saved-list name is.
                                           CreateCase{"QuestionMark", "A?.TXT", "", "is an invalid file name"},
                                           CreateCase{"Star", "*.TXT", "", "is an invalid file name"},
                                           CreateCase{"StarInAPath", "SUB\\R*", "", "is an invalid file name"}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// The program's own files are never a report: the name is refused and
// asked for again, and the file stays as it was.
TEST_F(Report, TheProgramsOwnFilesAreRefused) {
  host.drive().write("TALMOREX.DEF", std::string(675, 'd'));
  for (const char* name : {"TALMOREX.ODB", "talmorex.idx", "TALMOREX.HDR", "TALMOREX.PTR", "TALMOREX.DEF"}) {
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string host_name = upper;  // the program makes its files so
    const std::string before = host.drive().read(host_name);
    ASSERT_FALSE(before.empty()) << host_name;
    EXPECT_EQ(run({"2", "F", "Enter", name, "Enter", "A", "Enter", "x", "GOOD.TXT", "Enter", "6"}), 0);
    const ScreenCells& box = shot(6 + std::string(name).size());
    EXPECT_EQ(test::message_lines(box, upper),
              (std::vector<std::string>{upper, "is a file of the database; choose another name"}))
        << test::screen_text(box);
    EXPECT_EQ(host.drive().read(host_name), before) << name;
    EXPECT_EQ(host.drive().read("GOOD.TXT"), all_report());
  }
}

// A report that the disk does not take whole is removed and named with the
// reason, also when the lines were only buffered until the close.
TEST_F(Report, AReportTheDiskRefusesIsRemovedAndTold) {
  test::SmallDisk disk(host.drive().path() / "DISK", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  struct Case {
    const char* what;
    std::vector<std::string> mode_keys;  // after the file name
  };
  for (const Case& c : {Case{"All", {"A", "Enter"}}, Case{"Individual", {"I", "Enter", "Enter"}}}) {
    std::filesystem::remove(host.drive().path() / "DISK/FILLER.DAT");
    disk.fill();
    std::vector<std::string> keys = {"2", "F", "Enter", "DISK\\R.TXT", "Enter"};
    keys.insert(keys.end(), c.mode_keys.begin(), c.mode_keys.end());
    keys.insert(keys.end(), {"x", "6"});
    EXPECT_EQ(run(keys), 0) << c.what;
    // The key that the message waits for: the one before the last.
    const ScreenCells& box = host.con().snapshot(host.con().keys_read() - 2);
    EXPECT_EQ(test::message_lines(box, "the disk is full"),
              (std::vector<std::string>{"The report file DISK\\R.TXT could not be written:", "the disk is full", "",
                                        "Press any key to return to the MAIN MENU"}))
        << c.what << "\n" << test::screen_text(box);
    EXPECT_FALSE(host.drive().exists("DISK/R.TXT")) << c.what;
    EXPECT_EQ(bells(), 1) << c.what;
  }
}

}  // namespace
}  // namespace tx
