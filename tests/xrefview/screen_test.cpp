// The cross-reference display on the screen: the page of a PUBLIC and its
// continuation page, the All-mode keys and their letters, the ends of the
// index, Individual mode, long object-file names and the empty database.
#include <filesystem>

#include "xrefview/xref_common.h"

namespace tx {
namespace {

using test::attr_at;
using test::BuiltDatabase;
using test::builder_path;
using test::DbModule;
using test::screen_contains;
using test::screen_row;
using test::ScriptedHost;
using test::text_at;
using test::write_database;
using test::write_defaults;

constexpr char kPageKeys[] = "ESC - Quit    PG DN - Next    PG UP - Previous    HOME - First    END - Last";

using XrefScreen = BuiltDatabase;

// The screen shows the All-mode page prompt on row 23.
bool page_prompt(const ScreenCells& s) { return text_at(s, 23, 3) == kPageKeys; }

// Row i of the key select box list (top 2, left 8, key width 64), trimmed.
std::string box_row(const ScreenCells& s, int i) {
  std::string row = screen_row(s, 2 + i).substr(8, 64);
  TRIMSTRG(row);
  return row;
}

// The PUBLIC name of the page on the screen ("" when none is shown).
std::string shown_public(const ScreenCells& s) {
  const std::string row = text_at(s, 2, 3);
  return row.rfind("PUBLIC: ", 0) == 0 ? row.substr(8) : "";
}

// "S" and "A": the smallest PUBLIC first, its 18 modules over two pages.
TEST_F(XrefScreen, AllModeStartsAtTheSmallestAndContinuesOnASecondPage) {
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "Space", "Esc", "6"}), 0);
  const ScreenCells& page = shot(5);
  EXPECT_EQ(screen_row(page, 1).substr(29, 21), " DISPLAY X-REFERENCE ");
  EXPECT_FALSE(screen_contains(page, "Press ESC to return to main menu"));  // no footer
  EXPECT_EQ(text_at(page, 2, 1), std::string("\xB1") + " PUBLIC: alpha");
  EXPECT_EQ(text_at(page, 3, 3), "Found in object file: " + builder_path(1));
  EXPECT_EQ(text_at(page, 4, 2), "");
  EXPECT_EQ(text_at(page, 5, 3), "EXTERNALS:");
  for (int m = 2; m <= 18; ++m) {
    EXPECT_EQ(screen_row(page, m + 4).substr(2, 12), "  " + builder_path(m) + "   ") << m;
  }
  EXPECT_EQ(text_at(page, 23, 3), "Press any key to continue");
  EXPECT_EQ(attr_at(page, 23, 3), 0x8F);

  const ScreenCells& cont = shot(6);
  EXPECT_EQ(text_at(cont, 2, 3), "PUBLIC: alpha");
  EXPECT_EQ(text_at(cont, 3, 2), "");
  EXPECT_EQ(text_at(cont, 4, 3), "EXTERNALS: (cont.)");
  EXPECT_EQ(text_at(cont, 5, 5), builder_path(20));  // the last module of the database
  EXPECT_EQ(text_at(cont, 6, 2), "");
  EXPECT_TRUE(page_prompt(cont));
  EXPECT_EQ(attr_at(cont, 23, 3), 15);
  EXPECT_EQ(keys_read(), 8u);
}

// The module's own byte is 1, but the module is not among its EXTERNALS.
TEST_F(XrefScreen, OwnModuleIsNeverListed) {
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "Space", "End", "PgUp", "Esc", "6"}), 0);
  const ScreenCells& ps = shot(8);
  EXPECT_EQ(shown_public(ps), "ps");
  EXPECT_EQ(text_at(ps, 3, 3), "Found in object file: " + builder_path(19));
  EXPECT_EQ(text_at(ps, 6, 5), builder_path(2));
  EXPECT_EQ(text_at(ps, 7, 2), "");
}

TEST_F(XrefScreen, PgDnOnTheGreatestGivesTheMessageAndTheSamePublicAgain) {
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "Space", "End", "PgDn", "x", "Esc", "6"}), 0);
  EXPECT_EQ(shown_public(shot(7)), "tail");
  const ScreenCells& box = shot(8);
  EXPECT_TRUE(screen_contains(box, "tail"));
  EXPECT_TRUE(screen_contains(box, "is the last record of file"));
  EXPECT_TRUE(screen_contains(box, "Press any key to continue"));
  EXPECT_EQ(bells(), 1);
  const ScreenCells& again = shot(9);
  EXPECT_EQ(shown_public(again), "tail");
  EXPECT_EQ(text_at(again, 3, 3), "Found in object file: " + builder_path(20));
  EXPECT_FALSE(screen_contains(again, "is the last record of file"));
  EXPECT_TRUE(page_prompt(again));
}

// A key is read as one code: Q, I, G and O are PgDn, PgUp, Home and End.
// Both entries of pb (declared twice by one module) are pages of their own;
// only the real ends of the index give the messages.
TEST_F(XrefScreen, PageKeysAndTheirLetters) {
  const std::vector<std::string> keys = {
      "2", "S", "Enter", "A", "Enter", "Space",  // alpha (two pages)
      "O",                                       // tail
      "I",                                       // ps
      "G", "Space",                              // alpha
      "Q", "Q", "PgDn",                          // pb, pb, pc
      "I", "PgUp", "Home", "Space",              // pb, pb, alpha
      "x", "I", "y", "Space",                    // ignored; the first record: message, alpha again
      "End", "Q", "x",                           // tail; the last record: message
      "Esc", "6"};
  EXPECT_EQ(run(keys), 0);
  std::vector<std::string> pages;
  std::vector<std::string> messages;
  for (std::size_t i = 0; i < keys_read(); ++i) {
    if (page_prompt(shot(i))) pages.push_back(shown_public(shot(i)));
    if (screen_contains(shot(i), "record of file")) {
      messages.push_back(screen_contains(shot(i), "is the first record of file") ? "first" : "last");
    }
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"alpha", "tail", "ps", "alpha", "pb", "pb", "pc", "pb", "pb",
                                             "alpha", "alpha", "alpha", "tail", "tail"}));
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(bells(), 2);
}

TEST_F(XrefScreen, IndividualModeShowsThePickedPublic) {
  EXPECT_EQ(run({"2", "S", "Enter", "I", "Enter", "?", "pr", "Enter", "Enter", "x", "6"}), 0);
  const ScreenCells& box = shot(5);
  // The box over XREFSCRN: its instructions below the list.
  EXPECT_TRUE(screen_contains(box, "**  INSTRUCTIONS  **"));
  EXPECT_EQ(box_row(box, 1), "alpha");
  EXPECT_EQ(attr_at(box, 3, 9), 0x70);
  EXPECT_EQ(box_row(box, 2), "pb");
  EXPECT_EQ(box_row(box, 3), "pb");
  EXPECT_EQ(box_row(box, 12), "pk");
  EXPECT_TRUE(screen_contains(box, "ESC = Exit  ENTER = Select  ? = Find"));
  const ScreenCells& dialog = shot(6);
  EXPECT_TRUE(screen_contains(dialog, "Type initial search key for the public."));
  EXPECT_TRUE(screen_contains(dialog, "An exact match is not needed."));
  const ScreenCells& picked = shot(9);
  EXPECT_EQ(box_row(picked, 1), "pr");
  EXPECT_EQ(box_row(picked, 3), "tail");
  EXPECT_EQ(box_row(picked, 4), "");
  const ScreenCells& page = shot(10);
  EXPECT_EQ(shown_public(page), "pr");
  EXPECT_EQ(text_at(page, 3, 3), "Found in object file: " + builder_path(18));
  EXPECT_EQ(text_at(page, 5, 3), "EXTERNALS:");
  EXPECT_EQ(text_at(page, 6, 5), builder_path(20));
  EXPECT_EQ(text_at(page, 23, 3), "Press any key to continue");
  EXPECT_EQ(attr_at(page, 23, 3), 0x8F);
  EXPECT_EQ(keys_read(), 12u);
}

TEST_F(XrefScreen, EscInTheBoxGoesBackToTheMenu) {
  EXPECT_EQ(run({"2", "S", "Enter", "I", "Enter", "Esc", "6"}), 0);
  EXPECT_TRUE(screen_contains(shot(6), "Please make a selection:"));
}

// A database written record by record, for what the builder cannot make.
class XrefScreenDb : public ::testing::Test {
 protected:
  void SetUp() override { write_defaults(host); }
  std::optional<int> run(const std::vector<std::string>& keys) { return test::run_program(host, keys); }
  const ScreenCells& shot(std::size_t i) { return host.con().snapshot(i); }
  ScriptedHost host;
};

// The "Found in object file" line of a 60-character path wraps onto a second
// row: the page holds one module less, and none goes under the prompt.
TEST_F(XrefScreenDb, LongObjectFileNameWrapsAndThePageAllowsForIt) {
  const std::string long_path = "\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" +
                                std::string(8, 'F') + "\\" + std::string(8, 'G') + "\\" +
                                std::string(8, 'H') + "\\" + std::string(10, 'I') + ".OBJ";
  ASSERT_EQ(long_path.size(), 60u);
  std::vector<DbModule> modules = {{long_path, {"main"}, {}}};
  for (int m = 2; m <= 19; ++m) {
    modules[0].needed.push_back(m);
    modules.push_back({"\\MOD" + std::to_string(m) + ".OBJ", {"p" + std::to_string(m)}, {}});
  }
  write_database(modules);
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "Space", "Esc", "6"}), 0);
  const ScreenCells& page = shot(5);
  EXPECT_EQ(text_at(page, 2, 3), "PUBLIC: main");
  const std::string found = "Found in object file: " + long_path;  // 82 characters from column 3
  EXPECT_EQ(screen_row(page, 3).substr(2), found.substr(0, 78));
  EXPECT_EQ(screen_row(page, 4).substr(0, 4), found.substr(78));
  EXPECT_EQ(text_at(page, 5, 2), "");
  EXPECT_EQ(text_at(page, 6, 3), "EXTERNALS:");
  for (int m = 2; m <= 17; ++m) EXPECT_EQ(text_at(page, m + 5, 5), "\\MOD" + std::to_string(m) + ".OBJ");
  EXPECT_EQ(text_at(page, 23, 3), "Press any key to continue");
  const ScreenCells& cont = shot(6);
  EXPECT_EQ(text_at(cont, 4, 3), "EXTERNALS: (cont.)");
  EXPECT_EQ(text_at(cont, 5, 5), "\\MOD18.OBJ");
  EXPECT_EQ(text_at(cont, 6, 5), "\\MOD19.OBJ");
}

// A damaged database: data numbers and vector bytes beyond N, and bytes
// other than 1, are not followed outside the module file.
TEST_F(XrefScreenDb, NumbersBeyondTheModuleCountReadNothing) {
  write_database({{"\\A.OBJ", {"a"}, {2}}, {"\\B.OBJ", {"b"}, {}}});
  // Module 1's vector: byte 2 becomes 2 (not needed); PTR says N = 2.
  std::string odb = host.drive().read("TALMOREX.ODB");
  odb[65 + 1] = 2;
  host.drive().write("TALMOREX.ODB", odb);
  // An index entry whose module lies beyond N.
  IndexTable table{};
  KEYFOPEN(1, kIndexBase, table);
  ASSERT_EQ(KEYFINST(1, table, "z", 300), keyins::kInserted);
  EXPECT_EQ(KEYFCLOS(1, table), doserr::kOk);
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "End", "Home", "Esc", "6"}), 0);
  EXPECT_EQ(shown_public(shot(6)), "z");
  EXPECT_EQ(text_at(shot(6), 3, 3), "Found in object file:");
  EXPECT_EQ(text_at(shot(6), 6, 2), "");
  EXPECT_EQ(shown_public(shot(7)), "a");
  EXPECT_EQ(text_at(shot(7), 6, 2), "");
}

// Without TALMOREX.ODB the display reads every module as a record of zero
// bytes, as it reads an empty module file, and leaves the drive without one:
// choice 2 only reads.
TEST_F(XrefScreenDb, AMissingModuleFileIsNotMade) {
  write_database({{"\\A.OBJ", {"a"}, {2}}, {"\\B.OBJ", {"b"}, {}}});
  std::filesystem::remove(host.drive().path() / "TALMOREX.ODB");
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "Esc", "6"}), 0);
  EXPECT_EQ(shown_public(shot(5)), "a");
  EXPECT_EQ(text_at(shot(5), 3, 3), "Found in object file:");
  EXPECT_EQ(text_at(shot(5), 5, 3), "EXTERNALS:");
  EXPECT_EQ(text_at(shot(5), 6, 2), "");
  EXPECT_FALSE(host.drive().exists("TALMOREX.ODB"));
  EXPECT_EQ(run({"2", "S", "Enter", "I", "Enter", "Enter", "x", "6"}), 0);
  EXPECT_FALSE(host.drive().exists("TALMOREX.ODB"));
}

TEST_F(XrefScreenDb, AllModeOnAnEmptyDatabaseSaysSoAndReturns) {
  write_database({});
  EXPECT_EQ(run({"2", "S", "Enter", "A", "Enter", "x", "6"}), 0);
  EXPECT_TRUE(screen_contains(shot(5), "The database holds no PUBLIC names."));
  EXPECT_EQ(host.con().bells, 1);
  EXPECT_TRUE(screen_contains(shot(6), "Please make a selection:"));
}

TEST_F(XrefScreenDb, IndividualModeOnAnEmptyDatabaseReturnsAtOnce) {
  write_database({});
  EXPECT_EQ(run({"2", "S", "Enter", "I", "Enter", "6"}), 0);
  EXPECT_TRUE(screen_contains(shot(5), "Please make a selection:"));
}

}  // namespace
}  // namespace tx
