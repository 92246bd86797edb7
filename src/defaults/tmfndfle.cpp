// TMFNDFLE: the full name of a tool or library, from the current directory,
// LIB, LINK, the search path, or a search of the whole current drive.
#include <algorithm>

#include "defaults/defaults.h"
#include "ui/ui.h"

namespace tx {
namespace {

constexpr int kPathEntries = 20;
constexpr int kMatches = 20;
constexpr int kStackElements = 339;
constexpr int kWidestList = 78;  // a list box wider than this would leave the screen
constexpr int kWidestLine = 77;  // the line's frame, one column either side, ends at column 80

std::string drive_prefix() { return std::string(1, static_cast<char>('A' + GETCDRIV())) + ":"; }

// The name made absolute on the current drive. Every form is resolved
// against the current directory, so a name such as BIN\BC.EXE names the file
// that was found.
std::string absolute_name(const std::string& name) {
  std::string full;
  if (full_dos_path(name, full) == doserr::kOk) return full;
  std::string result = name;
  if (result.find('\\') == std::string::npos) {
    std::string dir;
    (void)GETCDIR(0, dir);  // the current drive has one; empty would be its root
    TRIMSTRG(dir);
    if (!dir.empty() && dir.front() == '\\') dir.erase(0, 1);
    result = dir + "\\" + result;
  }
  if (result.find(':') == std::string::npos) {
    result = drive_prefix() + (result.front() == '\\' ? "" : "\\") + result;
  }
  return result;
}

// The first entry of the search path holding the name, joined as it stands.
std::string on_search_path(const std::string& name) {
  TextList dirs = make_list(kPathEntries);
  int count = 0;
  TMPRSPTH(dirs, count);
  for (int i = 1; i <= count; ++i) {
    std::string joined = dirs[static_cast<std::size_t>(i)] + "\\" + name;
    if (FILEEXST(joined)) return joined;
  }
  return {};
}

// Every file of the name on the current drive, behind the "Verifing file"
// notice. A search that had to stop early says so and keeps what it found.
int search_drive(const std::string& name, TextList& found) {
  RectStack stack(kStackElements, 0);
  PUSHRECT(stack, 11, 30, 13, 48);
  VIDTEXT("Verifing file", 12, 33, attr::kWorking);
  DRAWBOX(11, 31, 17, 3, frame::kDouble, colour::kGrey, colour::kBlack, frame::kNoFill, 0, 0);
  console().flush();  // the notice must be seen while the drive is read
  int count = 0;
  GLOBALFF(found, count, name);
  POPRECT(stack);
  if (count >= 0) return count;
  // The entries stored before the overflow are the leading non-empty ones.
  int kept = 0;
  while (kept < capacity(found) && !found[static_cast<std::size_t>(kept + 1)].empty()) ++kept;
  if (count == -(capacity(found) + 1)) {
    alert_message({"More than 20 files of that name were found", "Only the first 20 are listed",
                   "", "Press any key to continue"});
  } else {
    alert_message({"The drive has more directories than can be searched",
                   "Not every directory was searched", "", "Press any key to continue"});
  }
  return kept;
}

// The user picks one of several files of the name; only Enter ends the list.
std::string choose_file(const std::string& name, TextList& found, int count) {
  RectStack stack(kStackElements, 0);
  PUSHRECT(stack, 7, 1, 10, 80);
  std::string line = "More than one " + name + " file found";
  if (line.size() > kWidestLine) line.resize(kWidestLine);
  const int length = static_cast<int>(line.size());
  const int col = ROUNDEVEN((80 - length) / 2.0);
  VIDTEXT(line, 8, col, attr::kPrompt);
  VIDTEXT("Please select file to use", 9, 28, attr::kPrompt);
  DRAWBOX(7, col - 1, length + 2, 4, frame::kDouble, colour::kGrey, colour::kBlack, frame::kNoFill, 0, 0);
  std::size_t longest = 0;
  for (int i = 1; i <= count; ++i) longest = std::max(longest, found[static_cast<std::size_t>(i)].size());
  // Deep paths are shown cut; the pick is the whole entry.
  const int width = std::min(static_cast<int>(longest), kWidestList);
  int choice = 1;
  std::string picked;
  int error = 0;
  const std::vector<int> no_keys(kEscSlot + 1, 0);
  const ListWindow window{.width = width, .rows = std::min(count, 5), .left = ROUNDEVEN((80 - width) / 2.0),
                          .top = 10};
  SCROLBOX(found, window, count, no_keys, choice, picked, error);
  POPRECT(stack);
  if (error != 0) picked = found[1];
  return drive_prefix() + picked;
}

}  // namespace

std::string TMFNDFLE(const std::string& name) {
  int status = 0;
  if (name.empty() || CHKFNAME(name, status) != 0) return {};
  if (FILEEXST(name)) return absolute_name(name);
  for (const char* variable : {"LIB", "LINK"}) {
    std::string joined = dos_getenv(variable) + "\\" + name;
    if (FILEEXST(joined)) return joined;
  }
  std::string on_path = on_search_path(name);
  if (!on_path.empty()) return on_path;

  std::string trimmed = name;
  TRIMSTRG(trimmed);
  TextList found = make_list(kMatches);
  const int count = search_drive(trimmed, found);
  if (count == 0) {
    alert_message({"Unable to locate file", "Please try again", "", "Press any key to continue"});
    return {};
  }
  if (count == 1) return drive_prefix() + found[1];
  return choose_file(trimmed, found, count);
}

}  // namespace tx
