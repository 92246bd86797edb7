// talmorex build [DIR...]: the database builder without its screens. The
// directories given are tagged (all of them without DIR, as F10 tags all),
// every duplicate-file question is answered 1, and what the screens would
// show in a message box is one line on stderr.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "util/util.h"

namespace tx::cli {
namespace {

constexpr char kCommand[] = "build";

// The progress line is redrawn at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

void write_progress(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

// The builder's dealings with the user as lines on stderr.
class LineTalk : public BuildTalk {
 public:
  explicit LineTalk(std::vector<std::string> wanted)
      : wanted_(std::move(wanted)), columns_(stderr_terminal_columns()) {}
  ~LineTalk() override { clear_progress(); }
  LineTalk(const LineTalk&) = delete;
  LineTalk& operator=(const LineTalk&) = delete;

  void reading_directories() override {}

  std::vector<std::string> choose_directories(TextList& dirs, int count) override {
    std::vector<std::string> chosen;
    if (wanted_.empty()) {
      for (int i = 1; i <= count; ++i) chosen.push_back(dirs[static_cast<std::size_t>(i)]);
      tell_unseen(chosen);
      return chosen;
    }
    for (const std::string& dir : wanted_) {
      const auto end = dirs.begin() + 1 + std::max(count, 0);
      if (std::find(dirs.begin() + 1, end, dir) == end) {
        say("there is no directory " + dir + " on drive " + current_dos_directory().substr(0, 2));
        return {};
      }
    }
    // Tagged in the list, so in list order and each once.
    for (int i = 1; i <= count; ++i) {
      const std::string& dir = dirs[static_cast<std::size_t>(i)];
      if (std::find(wanted_.begin(), wanted_.end(), dir) != wanted_.end()) chosen.push_back(dir);
    }
    tell_unseen(chosen);
    return chosen;
  }

  void listing_files() override {}

  int choose_duplicate(const std::string& new_path, const std::string& listed_path) override {
    say("duplicate object file " + new_path.substr(new_path.rfind('\\') + 1) + ": " + new_path +
        " is taken, " + listed_path + " is left out");
    return 1;
  }

  void preparing(int /*files*/) override {}
  void file_count(int /*files*/) override {}

  void progress(int pass, int k, int files, const std::string& path) override {
    if (columns_ <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kProgressInterval) return;
    last_ = now;
    std::string line = "Pass " + std::to_string(pass) + " of 3: " + std::to_string(k) + " of " +
                       std::to_string(files) + " " + path;
    // One row less than the terminal is wide, so that it never wraps and the
    // carriage return goes back over all of it.
    const auto room = static_cast<std::size_t>(std::max(columns_ - 1, 1));
    if (line.size() > room) line = line.substr(0, room);
    std::string text = "\r" + line;
    if (line.size() < width_) text += std::string(width_ - line.size(), ' ');
    width_ = line.size();
    write_progress(text);
    drawn_ = true;
  }

  // The screens take such a file for a module without a word.
  void not_an_object_module(const std::string& path, bool readable) override {
    say(path + (readable ? " is not an object module" : " cannot be read") +
        ": taken for a module without reading a record");
  }

  // The lines of the message box up to its first empty line, run into one:
  // a line that goes on with the sentence (a small letter, a bracket) or
  // follows a stop gets a blank, any other a colon.
  void tell(const std::vector<std::string>& lines) override {
    std::string text;
    for (const std::string& line : lines) {
      if (line.empty()) break;
      if (!text.empty()) {
        const bool goes_on = (line[0] >= 'a' && line[0] <= 'z') || line[0] == '(' ||
                             std::string_view(".:;,").find(text.back()) != std::string_view::npos;
        text += goes_on ? " " : ": ";
      }
      text += line;
    }
    say(text);
  }

 private:
  // The host entries of the directories to scan that no DOS name reaches,
  // so that a file that is not scanned is not a mystery.
  void tell_unseen(const std::vector<std::string>& chosen) {
    std::vector<UnseenEntry> unseen;
    for (const std::string& dir : chosen) {
      if (unseen_entries(dir, unseen) != doserr::kOk) continue;
      for (const UnseenEntry& e : unseen) {
        say("cannot see " + dir + (dir.back() == '\\' ? "" : "\\") + e.host_name + ": " + e.why);
      }
    }
  }

  void say(const std::string& text) {
    clear_progress();
    message(kCommand, text);
  }

  void clear_progress() {
    if (width_ == 0) return;
    write_progress("\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
  }

  std::vector<std::string> wanted_;  // "\SRC", upper case; empty: every directory
  int columns_;                      // of the terminal on stderr; 0: not a terminal
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_;
  std::size_t width_ = 0;  // of the progress line on the screen
};

}  // namespace

int build_command(const Arguments& a) {
  // Each directory as the list of directories spells it: from the root of
  // the current drive, upper case.
  std::vector<std::string> wanted;
  const std::string drive = current_dos_directory().substr(0, 2);
  for (const std::string& dir : a.operands) {
    std::string full;
    if (!drive_entry(kCommand, dir, Entry::Directory, full)) return kError;
    if (full.compare(0, 2, drive) != 0) {
      message(kCommand, dir + " is not on the current drive " + drive);
      return kError;
    }
    wanted.push_back(full.substr(2));
  }

  PointerRecord counts;
  {
    LineTalk talk(std::move(wanted));
    IndexTable table{};
    build_database(table, talk);
  }
  close_all_files();
  if (const int err = read_pointer_file(counts); err != doserr::kOk) {
    message(kCommand, std::string(kPointerFile) + ": " + message_error_text(err));
    return kError;
  }
  result_line(counted(counts.module_count, "module", "modules") + ", " +
              counted(counts.public_count, "PUBLIC name", "PUBLIC names"));
  return kSuccess;
}

}  // namespace tx::cli
