// Saved selection lists: a routine selection with its library names and
// defaults, kept in a small text file NAME.TLX and matched against the
// current database when it is loaded again.
#include <algorithm>

#include "libbuild/libbuild.h"
#include "ui/ui.h"

namespace tx {
namespace {

// A LIB or QLB name as held: 64 characters as typed and an added extension.
constexpr std::size_t kLibraryNameWidth = 68;
constexpr int kSaveNameWidth = 8;

std::string cut(const std::string& text, std::size_t width) {
  return text.size() > width ? text.substr(0, width) : text;
}

std::string stem(const std::string& name) { return name.substr(0, name.find('.')); }

std::string yes_no(const std::string& prompt, int row, int col, int answer_col,
                   const std::string& preset) {
  for (;;) {
    VIDTEXT(prompt, row, col, attr::kPrompt);
    std::string answer = TMTEXTIN(preset, 1, row, answer_col);
    if (answer == "Y" || answer == "N") return answer;
  }
}

// Why a saved-list name cannot be written, for the user.
std::string refusal(const std::string& file, int code) {
  switch (code) {
    case doserr::kFileNotFound: return "is an invalid file name";
    case doserr::kPathNotFound:
    case doserr::kInvalidDrive: return "is an invalid path name";
    case doserr::kTooManyOpen: return "can not be created: too many files are open";
    case doserr::kAccessDenied: return "access is denied.";
    default: return write_error_reason(file, code);
  }
}

// Writes the list, or tells the user why it cannot and returns false.
[[nodiscard]] bool try_save(const std::string& file, const TextList& names, int count,
              const std::string& lib_name, const std::string& qlb_name,
              const DefaultsRecord& defaults) {
  int status = 0;
  std::string reason;
  if (is_database_file(file)) {
    alert_message({file, "is a file of the database; choose another name"});
    return false;
  }
  if (CHKFNAME(file, status) != 0) {
    reason = "is an invalid file name";
  } else if (status != doserr::kOk && status != doserr::kFileExists) {
    reason = refusal(file, status);
  } else {
    int err = write_saved_list(file, lib_name, qlb_name, defaults, names, count);
    if (err == doserr::kOk) return true;
    reason = refusal(file, err);
  }
  alert_message({file, reason, "", "Press any key to try again"});
  return false;
}

}  // namespace

int match_saved_name(TextList& names, int count, const std::string& name,
                     const std::function<void(const std::string&)>& on_probe) {
  count = std::min(count, capacity(names));
  // An empty list has no entry 1 to look at.
  if (count < 1) return 0;
  int lo = 1;
  int hi = count + 1;
  for (;;) {
    const int mid = (lo + hi) / 2;
    std::string& entry = names[static_cast<std::size_t>(mid)];
    TRIMFIXD(entry);
    if (on_probe) on_probe(entry);
    if (name == entry) return mid;
    if (mid == lo) return 0;
    if (name > entry) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
}

int read_saved_list(const std::string& file, SavedList& list) {
  list = SavedList{};
  const int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  const int err = open_input(number, file);
  if (err != doserr::kOk) return err;
  FileGuard guard(number);
  // A short file leaves the items it lacks empty.
  std::string line;
  if (read_line(number, line)) list.lib_name = cut(line, kLibraryNameWidth);
  if (read_line(number, line)) list.qlb_name = cut(line, kLibraryNameWidth);
  for (const DefaultsField& field : deffield::kAll) {
    if (!read_line(number, line)) break;
    list.defaults.set(field, line);
  }
  while (read_line(number, line)) list.names.push_back(TRIMFIXD(line));
  return doserr::kOk;
}

int write_saved_list(const std::string& file, const std::string& lib_name,
                     const std::string& qlb_name, const DefaultsRecord& defaults,
                     const TextList& names, int count) {
  const int number = FREEFILE();
  if (number == 0) return doserr::kTooManyOpen;
  // Written beside the old list, which stays whole until the new one is.
  Replacement replacement;
  int err = replacement.add(file);
  if (err == doserr::kOk) err = open_output(number, file);
  if (err != doserr::kOk) return err;
  FileGuard guard(number);
  err = write_line(number, lib_name);
  if (err == doserr::kOk) err = write_line(number, qlb_name);
  for (const DefaultsField& field : deffield::kAll) {
    if (err == doserr::kOk) err = write_line(number, defaults.trimmed(field));
  }
  count = std::min(count, capacity(names));
  for (int i = 1; i <= count && err == doserr::kOk; ++i) {
    err = write_line(number, names[static_cast<std::size_t>(i)]);
  }
  const int closed = close_output(number);
  if (err == doserr::kOk) err = closed;
  if (err == doserr::kOk) err = replacement.commit();
  return err;
}

void load_saved_list(TextList& names, int files, int count, std::vector<int>& flags,
                     std::string& lib_name, std::string& qlb_name, DefaultsRecord& defaults,
                     IndexTable& table, std::vector<int>& exit_keys) {
  files = std::min(files, capacity(names));
  for (int i = 1; i <= files; ++i) {
    std::string& entry = names[static_cast<std::size_t>(i)];
    entry = stem(entry);
  }
  TMTITLE("SELECT SAVED FILES", kWithFooter);
  VIDTEXT("Please select file to read saved files from:", 5, 20, attr::kPrompt);
  if (exit_keys.size() <= static_cast<std::size_t>(kEscSlot)) exit_keys.resize(kEscSlot + 1);
  std::fill(exit_keys.begin(), exit_keys.end(), 0);
  exit_keys[kEscSlot] = 1;
  int choice = 0;
  int error = 0;
  std::string picked;
  const ListWindow window{.width = 8, .rows = std::min(files, 10), .left = 36, .top = 7, .save = false};
  SCROLBOX(names, window, files, exit_keys, choice, picked, error);
  if (choice < 1) restart_program();  // Esc

  TMBLDLST(names, table);

  TMTITLE("FILE MATCH", kNoFooter);
  VIDTEXT("DO NOT INTERRUPT -- FILES OPEN -- MAY CAUSE IRREPARABLE FILE DAMAGE", 10, 7, attr::kWorking);
  SavedList list;
  const std::string file = picked + ".TLX";
  if (read_saved_list(file, list) != doserr::kOk) {
    // Gone or unreadable since the directory was read: nothing to mark.
    alert_message({file, "can not be read; no routines are marked.", "",
                   "Press any key to continue"});
    return;
  }
  lib_name = list.lib_name;
  qlb_name = list.qlb_name;
  defaults = list.defaults;
  auto show_probe = [](const std::string& t) {
    VIDTEXT("Matching file " + t + "       ", 14, 27, attr::kPrompt);
  };
  for (const std::string& saved : list.names) {
    VIDTEXT("Matching selected files with available .OBJ files", 12, 15, attr::kPrompt);
    const int found = match_saved_name(names, count, saved, show_probe);
    VIDTEXT(found > 0 ? "  FOUND  " : "NOT FOUND", 16, 34, attr::kPrompt);
    if (found > 0 && static_cast<std::size_t>(found) < flags.size()) {
      flags[static_cast<std::size_t>(found)] = 1;
    }
  }
}

void offer_save_list(const TextList& names, int count, const std::string& lib_name,
                     const std::string& qlb_name, const DefaultsRecord& defaults) {
  if (yes_no("Would you like to SAVE this information?", 8, 18, 59, "Y") == "N") return;
  std::string preset = cut(stem(qlb_name.empty() ? lib_name : qlb_name), kSaveNameWidth);
  for (;;) {
    VIDTEXT("Please enter file name to save:", 9, 18, attr::kPrompt);
    std::string answer = TMTEXTIN(preset, kSaveNameWidth, 9, 50);
    answer.erase(answer.find_last_not_of(' ') + 1);
    if (answer.empty()) continue;
    if (try_save(answer + ".TLX", names, count, lib_name, qlb_name, defaults)) return;
    // The refused name comes back for editing.
    preset = answer;
  }
}

}  // namespace tx
