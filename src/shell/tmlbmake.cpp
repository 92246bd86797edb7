// TMLBMAKE, the database builder's screens: the title frames and status
// texts of its steps, the list of directories to tag, the duplicate-file
// dialog and its message boxes, around the build of the database itself.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace tx {
namespace {

// The pick list of directories.
constexpr int kTagMark = 15;
constexpr int kListWidth = 64;
constexpr int kListRows = 11;
constexpr int kListLeft = 7;
constexpr int kListTop = 2;
// With fewer directories than this the page hints show the real count.
constexpr int kHintLimit = 11;
// The frame's own hint texts ("PG DOWN - Down 11 files") are this long.
constexpr std::size_t kHintWidth = 23;

// Texts written at fixed places; each replaces the whole of the text written
// at its place before (a shorter one blanks what the longer one left).
class StatusTexts {
 public:
  // A title frame starts a clean screen.
  void title(const std::string& text) {
    TMTITLE(text, kNoFooter);
    widths_.clear();
  }
  // A text already on the screen that was not written here (a frame's own).
  void known(int row, int col, std::size_t width) { widths_[{row, col}] = width; }
  void show(const std::string& text, int row, int col, int attr) {
    std::size_t& width = widths_[{row, col}];
    std::string padded = text;
    if (padded.size() < width) padded.resize(width, ' ');
    VIDTEXT(padded, row, col, attr);
    width = text.size();
  }

 private:
  std::map<std::pair<int, int>, std::size_t> widths_;
};

// One choice line of the duplicate dialog: number, path, date and time. A
// dialog line over 74 characters would put the box off the left edge of the
// screen, so a deep path shows its end.
std::string choice_line(const std::string& number, const std::string& path) {
  constexpr std::size_t kWidest = 74;
  const std::string stamp = " " + FLDATGET(path) + " " + FLTIMGET(path);
  std::string shown = path;
  if (number.size() + shown.size() + stamp.size() > kWidest) {
    std::size_t keep = kWidest - number.size() - stamp.size() - 3;
    shown = "..." + path.substr(path.size() - std::min(keep, path.size()));
  }
  return number + shown + stamp;
}

// The numeric value of a typed answer: its leading digits, 0 without any.
int answer_value(const std::string& text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 1000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The builder's screens: title frames, status texts, the directory list,
// message boxes and the duplicate dialog.
class ScreenTalk : public BuildTalk {
 public:
  void reading_directories() override {
    status_.title("WORKING");
    status_.show("Please wait .......", 10, 30, attr::kWorking);
    status_.show("Reading Directories", 12, 30, attr::kWorking);
    console().flush();  // seen while the drive is read
  }

  std::vector<std::string> choose_directories(TextList& dirs, int count) override {
    SHOWSCRN(SELROUT());
    VIDTEXT("SELECT DIRECTORIES", 1, 31, attr::kTitle);
    if (count < kHintLimit) {
      status_.known(18, 10, kHintWidth);
      status_.known(18, 48, kHintWidth);
      status_.show("PG DOWN - Down" + basic_str(count) + " files", 18, 10, attr::kTitle);
      status_.show("PG UP     - Up" + basic_str(count) + " files", 18, 48, attr::kTitle);
    }
    std::vector<int> tags(dirs.size(), 0);  // one for each entry of the list
    int mark = kTagMark;
    int choice = 0;
    int error = 0;
    TMTGSCBX(dirs, tags, mark,
             ListWindow{.width = kListWidth, .rows = kListRows, .left = kListLeft, .top = kListTop}, count,
             choice, error);
    std::vector<std::string> chosen;
    for (int i = 1; i <= count; ++i) {
      if (tags[static_cast<std::size_t>(i)] == 1) chosen.push_back(dirs[static_cast<std::size_t>(i)]);
    }
    if (chosen.empty()) CLS();
    return chosen;
  }

  void listing_files() override {
    status_.title("BUILDING LIST OF FILES");
    status_.show("Building list of files...", 10, 30, attr::kWorking);
    console().flush();  // seen while the directories are read
  }

  int choose_duplicate(const std::string& new_path, const std::string& listed_path) override {
    for (;;) {
      TextList lines = make_list(5);
      lines[1] = "You have selected directories with duplicate object files:";
      lines[2] = "";
      lines[3] = choice_line("1 - ", new_path);
      lines[4] = choice_line("2 - ", listed_path);
      lines[5] = "Please select which file to add to the database (1 or 2)";
      std::string answer;
      int exit_code = 0;
      SWEEPSND(1);
      DIALOG(lines, 4, 1, 1, colour::kGrey, colour::kBlack, colour::kGrey, colour::kBlack, kDialogCentred,
             answer, exit_code);
      const int value = answer_value(answer);
      if (value == 1 || value == 2) return value;
      alert_message({"Please select '1' or '2'", "", "Press any key to try again"});
    }
  }

  void preparing(int files) override {
    status_.title("WORKING");
    status_.show("This program will take quite some time. Please be patient.", 12, 9, attr::kPrompt);
    file_count(files);
  }

  void file_count(int files) override {
    status_.show(std::to_string(files) + " files to process.", 10, 9, attr::kPrompt);
  }

  // Shown as the passes go, at the pace the console can show it.
  void progress(int pass, int k, int /*files*/, const std::string& /*path*/) override {
    // Passes 2 and 3 end in two blanks, so that they cover any pass-1 text.
    static const char* const kPass[] = {"   Pass #1 of 3", "   Pass #2 of 3  ", "   Pass #3 of 3  "};
    status_.show("Processing #" + std::to_string(k) + kPass[std::clamp(pass, 1, 3) - 1], 10, 35,
                 attr::kPrompt);
    console().update();
  }

  void tell(const std::vector<std::string>& lines) override { alert_message(lines); }

  // The restart or the one-line end that follows starts from a clean screen.
  void stopping() override { CLS(); }

 private:
  StatusTexts status_;
};

}  // namespace

void TMLBMAKE(IndexTable& table) {
  ScreenTalk screens;
  build_database(table, screens);
}

}  // namespace tx
