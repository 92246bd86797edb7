// Choice 2, the cross-reference display: each PUBLIC name with the object
// file that defines it and the object files that this one needs, one PUBLIC
// per screen page with paging keys, or all of them in a report file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"
#include "xrefview/xrefview.h"

namespace tx {
namespace {

constexpr char kTitle[] = "DISPLAY X-REFERENCE";
constexpr int kScreenPage = 19;  // lines of a screen page
constexpr int kLineCol = 3;      // every line starts here on the screen
constexpr int kPromptRow = 23;

// A key is read as one code, an extended key's scan code or an ordinary
// key's character, so PgDn is also the letter Q, PgUp I, Home G and End O.
constexpr int kEscCode = '\x1b';
constexpr int kPgDnCode = scancode::kPgDn;
constexpr int kPgUpCode = scancode::kPgUp;
constexpr int kHomeCode = scancode::kHome;
constexpr int kEndCode = scancode::kEnd;

// The answers of the three questions.
struct Answers {
  bool to_file = false;
  std::string file_name;  // without its trailing blanks
  bool all = false;
};

void prompt(const char* text, int row) { VIDTEXT(text, row, 3, attr::kPrompt); }

std::string ask_destination() {
  for (;;) {
    prompt("Send output to (F)ile or (S)creen?", 5);
    std::string a = TMTEXTIN("S", 1, 5, 38);
    if (a == "S" || a == "F") return a;
  }
}

std::string ask_file_name() {
  for (;;) {
    prompt("Enter file name:", 6);
    std::string a = TMTEXTIN("", 12, 6, 20);
    const std::size_t end = a.find_last_not_of(' ');
    if (end != std::string::npos) return a.substr(0, end + 1);
  }
}

std::string ask_mode() {
  for (;;) {
    prompt("Display (A)ll or (I)ndividual?", 7);
    std::string a = TMTEXTIN("I", 1, 7, 35);
    if (a == "I" || a == "A") return a;
  }
}

Answers ask_questions() {
  TMTITLE(kTitle, kWithFooter);
  Answers a;
  a.to_file = ask_destination() == "F";
  if (a.to_file) a.file_name = ask_file_name();
  a.all = ask_mode() == "A";
  return a;
}

// Creates the report file, beside a file of its name, which it replaces only
// once it is whole (report). One that cannot be created, or whose name is
// one of the program's own files, is named with the reason, and its name is
// asked for again over the answered questions.
int create_report(Answers& a, Replacement& report) {
  for (;;) {
    // A character DOS refuses in names is told as such, not as a missing path.
    int status = 0;
    if (is_database_file(a.file_name)) {
      alert_message({a.file_name, "is a file of the database; choose another name"});
    } else if (CHKFNAME(a.file_name, status) != 0) {
      alert_message({"The report file " + a.file_name, "is an invalid file name", "",
                     "Press any key to enter another name"});
    } else {
      const int number = FREEFILE();
      int err = number == 0 ? doserr::kTooManyOpen : report.add(a.file_name);
      if (err == doserr::kOk) err = open_output(number, a.file_name);
      if (err == doserr::kOk) return number;
      report.discard();
      alert_message({"The report file " + a.file_name + " cannot be created:", dos_error_text(err), "",
                     "Press any key to enter another name"});
    }
    TMTITLE(kTitle, kWithFooter);
    prompt("Send output to (F)ile or (S)creen?", 5);
    VIDTEXT("F", 5, 38, attr::kValue);
    prompt("Display (A)ll or (I)ndividual?", 7);
    VIDTEXT(a.all ? "A" : "I", 7, 35, attr::kValue);
    a.file_name = ask_file_name();
    TMTITLE(kTitle, kNoFooter);
    VIDTEXT("Printing to file", 3, 42, attr::kWorking);
  }
}

// The one line-writing path of both destinations: on the screen a line is
// printed at the cursor from column 3 (as the console device does, wrapping
// at column 80), in a file it is one CR LF line. A report runs to megabytes:
// its lines gather in one large buffer that goes to the file when it is full
// and at the end.
class Output {
 public:
  explicit Output(int file) : file_(file) {
    if (!screen()) block_.reserve(kBlock);
  }
  ~Output() { finish(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  bool screen() const { return file_ == 0; }

  // Writes a line; the line counter grows by the screen rows it took.
  void line(std::string_view text) {
    if (!screen()) {
      if (block_.size() + text.size() + 2 > kBlock) finish();
      if (failed()) return;  // once the disk refused a block, the report is lost
      block_.append(text);
      block_.append("\r\n");
      return;
    }
    LOCATE(console().cursor.row, kLineCol);
    print_line(text);
    // A long line wraps and takes more rows of the page.
    const int width = kLineCol - 1 + static_cast<int>(text.size());
    counter += width <= kScreenCols ? 1 : (width + kScreenCols - 1) / kScreenCols;
  }
  // An empty row on the screen only.
  void skip_row() {
    if (screen()) LOCATE(console().cursor.row + 1, kLineCol);
  }

  // Writes what the buffer holds to the file; returns the DOS error of the
  // first write that failed.
  int finish() {
    if (block_.empty() || failed()) return error_;
    error_ = write_text(file_, block_);
    block_.clear();
    return error_;
  }

  bool failed() const { return error_ != doserr::kOk; }
  // The end of a report file: the DOS error of the first write or of the
  // close that failed, 0 when the report is whole.
  int close() {
    finish();
    const int closed = close_output(file_);
    if (error_ == doserr::kOk) error_ = closed;
    return error_;
  }

  int counter = 0;  // lines of the current screen page; a wrapped line counts its rows

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 18;
  int file_;  // 0: the screen
  std::string block_;  // a file's lines not yet written
  int error_ = doserr::kOk;
};

// Closes the report file and puts it in place. One that was not written
// whole is dropped, the file of its name left as it was, and named with
// the reason (false); the user goes back to the main menu.
[[nodiscard]] bool end_report(Output& out, Replacement& report, const std::string& file_name) {
  if (out.screen()) return true;
  int err = out.close();
  if (err == doserr::kOk) err = report.commit();
  if (err == doserr::kOk) return true;
  report.discard();
  const std::string reason = write_error_reason(file_name, err);
  alert_message({"The report file " + file_name + " could not be written:", reason, "",
                 "Press any key to return to the MAIN MENU"});
  return false;
}

// Writes one PUBLIC: its module, then every other module that it needs. A
// screen page that fills up waits for a key and goes on under a
// continuation heading.
void show_public(Output& out, ModuleLines& lines, const std::string& name, int record) {
  if (out.screen()) LOCATE(2, kLineCol);
  int written = 0;
  xref_report_lines(name, record, lines, [&](const std::string& text) {
    out.line(text);
    // On the screen an empty row stands between the module and EXTERNALS.
    if (++written == 2) out.skip_row();
    if (written <= 3 || !out.screen() || out.counter <= kScreenPage) return;
    VIDTEXT("Press any key to continue", kPromptRow, 3, attr::kWorking);
    PAUSE();
    out.counter = 0;
    TMTITLE(kTitle, kNoFooter);
    LOCATE(2, kLineCol);
    out.line("PUBLIC: " + name);
    out.line("");
    out.line("EXTERNALS: (cont.)");
  });
}

void fill_box_record(KeySelectParams& rec) {
  rec.top = 2;
  rec.left = 8;
  rec.rows = 12;
  rec.function_keys = 0;
  rec.search_line1 = "Type initial search key for the public.";
  rec.search_line2 = "An exact match is not needed.";
  rec.key_width = 64;
  rec.frame_style = frame::kSingle;
  rec.text_fg = colour::kGrey;
  rec.text_bg = colour::kBlack;
  rec.highlight_fg = colour::kBlack;
  rec.highlight_bg = colour::kGrey;
  rec.frame_fg = colour::kGrey;
  rec.frame_bg = colour::kBlack;
  rec.result = 1;
}

// One code per key: an extended key's scan code, an ordinary key's character.
int read_page_key() {
  for (;;) {
    const std::string k = console().getkey();
    if (k.empty()) continue;
    const int code = static_cast<unsigned char>(k.size() == 2 && k[0] == '\0' ? k[1] : k[0]);
    if (code == kEscCode || code == kPgDnCode || code == kPgUpCode || code == kHomeCode ||
        code == kEndCode) {
      return code;
    }
  }
}

}  // namespace

ModuleLines::ModuleLines(const DatabaseReader& db)
    : db_(db), modules_(db.modules()), entries_(static_cast<std::size_t>(modules_) + 1) {}

// A module outside 1..N reads as a record of zero bytes, as the file gives
// it: no path, no needs.
ModuleLines::Entry& ModuleLines::entry(int j) {
  Entry& e = entries_[j >= 1 && j <= modules_ ? static_cast<std::size_t>(j) : 0];
  if (!e.read) {
    db_.module(j, record_);
    std::string path = TRIMFIXD(record_.path);
    e.found = "Found in object file: " + path;
    e.listed = "  " + path;
    e.flag = record_.flag;
    // The reader leaves exactly N bytes in the vector.
    for (int i = 1; i <= modules_; ++i) {
      if (record_.needed[static_cast<std::size_t>(i) - 1] == 1 && i != j) e.needs.push_back(i);
    }
    e.read = true;
  }
  return e;
}

void xref_report_lines(const std::string& name, int record, ModuleLines& lines,
                       const std::function<void(const std::string&)>& line) {
  line("PUBLIC: " + name);
  line(lines.found_line(record));
  line("EXTERNALS:");
  for (const int j : lines.needs(record)) line(lines.listed_line(j));
}

const std::vector<std::string>& xref_separator_lines() {
  static const std::vector<std::string> lines = {"", std::string(79, '-'), ""};
  return lines;
}

void TMLBLSTR(KeySelectParams& rec, int /*publics*/, int modules, IndexTable& table) {
  Answers answers = ask_questions();

  TMTITLE(kTitle, kNoFooter);
  int out_number = 0;
  // Whatever ends the display before the report is whole (a restart, the
  // end of the program) leaves the file of its name as it was.
  Replacement report;
  if (answers.to_file) {
    VIDTEXT("Printing to file", 3, 42, attr::kWorking);
    out_number = create_report(answers, report);
  } else {
    LOCATE(2, kLineCol);
  }
  FileGuard out_guard(out_number);
  Output out(out_number);

  // A module file that is not there reads as records of zero bytes; the
  // reader does not make an empty one.
  DatabaseReader db(table);
  db.open(modules);

  NameCursor c;
  if (answers.all) {
    // An empty index has no first PUBLIC and no module record to read.
    if (!db.first_name(c)) {
      // The report file stays, empty, as when Esc leaves the key select box.
      if (!end_report(out, report, answers.file_name)) return;
      alert_message({"The database holds no PUBLIC names.", "",
                     "Press any key to return to the MAIN MENU"});
      return;
    }
  } else {
    SHOWSCRN(XREFSCRN());
    fill_box_record(rec);
    KeySelectBox(rec, db.index(), c.key, c.data, db.table(), c.position);
    std::string picked = c.key;
    TRIMSTRG(picked);
    if (picked.empty()) {
      (void)end_report(out, report, answers.file_name);  // empty, as it was created; a failure is told
      return;
    }
    TMTITLE(kTitle, kNoFooter);
  }

  ModuleLines lines(db);
  if (!out.screen()) console().flush();  // "Printing to file" is seen while the report is written

  for (;;) {
    const std::string name = TRIMFIXD(c.key);
    show_public(out, lines, name, c.data);
    if (!answers.all) {
      if (!end_report(out, report, answers.file_name)) return;
      VIDTEXT("Press any key to continue", kPromptRow, 3, attr::kWorking);
      PAUSE();
      return;
    }
    if (!out.screen()) {
      for (const std::string& line : xref_separator_lines()) out.line(line);
      if (out.failed() || !db.step_name(c, true)) {
        // Whole or not, the report ends here and the menu comes next.
        (void)end_report(out, report, answers.file_name);
        return;
      }
      continue;
    }
    VIDTEXT("ESC - Quit    PG DN - Next    PG UP - Previous    HOME - First    END - Last", kPromptRow,
            3, attr::kTitle);
    const int code = read_page_key();
    out.counter = 0;
    TMTITLE(kTitle, kNoFooter);
    LOCATE(2, kLineCol);
    switch (code) {
      case kEscCode: return;
      // A PUBLIC is on the screen, so the index has a first and a last.
      case kHomeCode: (void)db.first_name(c); break;
      case kEndCode: (void)db.last_name(c); break;
      case kPgDnCode:
        if (!db.step_name(c, true)) {
          alert_message({name, "is the last record of file", "", "Press any key to continue"});
        }
        break;
      default:
        if (!db.step_name(c, false)) {
          alert_message({name, "is the first record of file", "", "Press any key to continue"});
        }
        break;
    }
  }
}

}  // namespace tx
