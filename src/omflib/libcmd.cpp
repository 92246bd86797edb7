// LIBCMD: what a run of the librarian is asked to do, from its command text
// and the answers to its questions, as the DOS librarian takes them:
//   LIBRARY [/PAGESIZE:n] [operations] [, [listfile] [, [newlibrary]]] [;]
// Whatever the command text leaves out is asked for, one answer per line:
// the library name, the create question for a new library, the operations
// (a line ending in & goes on), the list file and the output library. A ;
// takes the defaults for everything after it, as does the end of the input.
#include <istream>
#include <ostream>

#include "omflib/libint.h"
#include "omflib/omflib.h"
#include "platform/platform.h"

namespace tx {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && is_blank(s[a])) ++a;
  while (b > a && is_blank(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

// A line cut at its first ; (which ends all the answers) and then at commas
// (each of which moves on to the next question).
struct Fields {
  std::vector<std::string> parts;
  bool semicolon = false;
};

Fields split_fields(std::string_view text) {
  Fields f;
  const auto semi = text.find(';');
  if (semi != std::string_view::npos) {
    f.semicolon = true;
    text = text.substr(0, semi);
  }
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    f.parts.push_back(trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return f;
}

// The words of an operations text: operations, options and bare names.
struct Words {
  std::vector<std::string> bare;
  bool continues = false;  // ended in &
  bool any_operation = false;
};

// The operators as written, in LibOp order.
constexpr const char* kOperators[] = {"+", "-", "-+", "*", "-*"};

// A name ends at a blank, an option or the operators that no DOS name
// holds (+ and *); a - inside a name is part of it (MY-LIB), so only a -
// at the start of a word is an operation.
bool ends_name(char c) { return is_blank(c) || c == '+' || c == '*' || c == '/'; }

// The DOS librarian's options that users keep in their library flags, with
// the shortest abbreviation each takes. This librarian already does what the
// first three ask (it ignores case, writes no extended dictionary and shows
// no banner); case-sensitive names it does not keep, and says so.
struct KnownOption {
  const char* name;
  std::size_t shortest;
  const char* warning;  // what is said when it is given; none: nothing
};
constexpr KnownOption kKnownOptions[] = {
    {"IGNORECASE", 1, nullptr},
    {"NOEXTDICTIONARY", 3, nullptr},
    {"NOLOGO", 3, nullptr},
    {"NOIGNORECASE", 3, "names are still compared without regard to case"},
};

bool abbreviates(const std::string& key, std::string_view name, std::size_t shortest) {
  return key.size() >= shortest && key.size() <= name.size() && name.compare(0, key.size(), key) == 0;
}

void take_option(const std::string& option, bool after_name, const std::string& name, LibRequest& request) {
  // /PAGESIZE:n, or any abbreviation of it (/P:n).
  const auto colon = option.find(':');
  const std::string key = ascii_upper(option.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
  const std::string value = colon == std::string::npos ? "" : option.substr(colon + 1);
  const bool numeric = !value.empty() && value.size() <= 9 && value.find_first_not_of("0123456789") == std::string::npos;
  if (abbreviates(key, "PAGESIZE", 1)) {
    // Asked for; a value that is no page size is refused later (-1).
    request.page_size = numeric ? std::stoi(value) : -1;
    if (request.page_size == 0) request.page_size = -1;
    return;
  }
  if (colon == std::string::npos) {
    for (const KnownOption& known : kKnownOptions) {
      if (!abbreviates(key, known.name, known.shortest)) continue;
      if (known.warning != nullptr) request.messages.push_back("Warning: " + option + ": " + known.warning);
      return;
    }
  }
  // Right after a name it was most likely meant as a directory (\BASIC/HANOI).
  std::string error = "Error: " + option + ": unknown option";
  if (after_name) error += " (a path takes \\ between directories: " + name + "\\" + option.substr(1) + ")";
  request.errors.push_back(error);
}

// An answer that names a response file: only the command's one argument may.
void response_file_named(const std::string& word, bool from_file, LibRequest& request) {
  request.errors.push_back("Error: " + word + (from_file ? ": response files cannot be nested"
                                                         : ": a response file must be the command's only argument"));
}

Words parse_words(std::string_view text, bool from_file, LibRequest& request) {
  Words w;
  std::string last_name;  // the name a word just ended, for an option right after it
  std::string t = trim(text);
  if (!t.empty() && t.back() == '&') {
    w.continues = true;
    t.pop_back();
  }
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      std::size_t j = i + 1;
      while (j < t.size() && !ends_name(t[j])) ++j;
      const bool after_name = i > 0 && !is_blank(t[i - 1]) && !last_name.empty();
      take_option(t.substr(i, j - i), after_name, last_name, request);
      last_name.clear();
      i = j;
      continue;
    }
    if (c == '@') {
      std::size_t j = i;
      while (j < t.size() && !is_blank(t[j])) ++j;
      response_file_named(t.substr(i, j - i), from_file, request);
      i = j;
      continue;
    }
    LibOperation op;
    bool is_op = true;
    if (c == '-' && i + 1 < t.size() && t[i + 1] == '+') {
      op.op = LibOp::Replace;
      i += 2;
    } else if (c == '-' && i + 1 < t.size() && t[i + 1] == '*') {
      op.op = LibOp::MoveOut;
      i += 2;
    } else if (c == '-') {
      op.op = LibOp::Delete;
      ++i;
    } else if (c == '+') {
      op.op = LibOp::Add;
      ++i;
    } else if (c == '*') {
      op.op = LibOp::CopyOut;
      ++i;
    } else {
      is_op = false;
    }
    std::size_t j = i;
    while (j < t.size() && !ends_name(t[j])) ++j;
    std::string name = t.substr(i, j - i);
    last_name = name;
    i = j;
    if (!is_op) {
      w.bare.push_back(std::move(name));
      continue;
    }
    w.any_operation = true;
    if (name.empty()) {
      request.errors.push_back(std::string("Error: an operation (") + kOperators[static_cast<int>(op.op)] +
                               ") without a module or file name");
      continue;
    }
    op.name = std::move(name);
    request.operations.push_back(std::move(op));
  }
  return w;
}

void bare_words_ignored(const std::vector<std::string>& words, std::size_t from, LibRequest& request) {
  for (std::size_t i = from; i < words.size(); ++i) {
    request.messages.push_back("Warning: " + words[i] + ": no operation (+, -, -+, *, -*) given, ignored");
  }
}

}  // namespace

std::string with_default_extension(const std::string& name, const char* ext) {
  const auto sep = name.find_last_of("\\:");
  if (name.find('.', sep == std::string::npos ? 0 : sep + 1) != std::string::npos) return name;
  return name + ext;
}

void LibAnswers::add_lines(std::vector<std::string> lines) {
  lines_.insert(lines_.end(), lines.begin(), lines.end());
}

void LibAnswers::add_file(int number) { file_ = number; }

std::optional<std::string> LibAnswers::next(std::string_view prompt, bool* from_file) {
  std::string line;
  bool file_line = true;
  if (next_line_ < lines_.size()) {
    line = lines_[next_line_++];
  } else if (file_ != 0 && read_line(file_, line)) {
    // read_line ends a line at CR or LF.
  } else {
    if (file_ != 0) {
      close_file(file_);
      file_ = 0;
    }
    file_line = false;
    if (prompt_) out_ << prompt << std::flush;
    if (!std::getline(in_, line)) return std::nullopt;
  }
  if (from_file != nullptr) *from_file = file_line;
  // DOS text: CR LF line ends, and Ctrl-Z ends the file.
  const auto eof = line.find('\x1a');
  if (eof != std::string::npos) {
    line.erase(eof);
    next_line_ = lines_.size();
    if (file_ != 0) {
      close_file(file_);
      file_ = 0;
    }
    in_.setstate(std::ios::eofbit);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

ParseStatus parse_lib_request(const std::string& command_text, LibAnswers& answers,
                              bool (*exists)(const std::string&), LibRequest& request) {
  request = LibRequest{};
  std::string text = command_text;
  bool from_file = false;
  if (trim(text).empty()) {
    auto answer = answers.next("Library name: ", &from_file);
    if (!answer) return ParseStatus::NoLibrary;
    text = *answer;
  }
  Fields fields = split_fields(text);
  bool defaults = fields.semicolon;  // a ; was seen: every later answer is its default
  Words first = parse_words(fields.parts[0], from_file, request);
  if (first.bare.empty()) return ParseStatus::NoLibrary;
  bare_words_ignored(first.bare, 1, request);
  request.library = with_default_extension(first.bare[0], ".LIB");
  // Answers given ahead on the same line, for the questions after it.
  std::vector<std::string> ahead(fields.parts.begin() + 1, fields.parts.end());
  bool operations_given = first.any_operation || !ahead.empty() || defaults;
  bool operations_go_on = first.continues && ahead.empty() && !defaults;

  request.exists = exists(request.library);
  if (!request.exists && !defaults) {
    while (auto answer = answers.next("Library file does not exist.  Create? (y/n) ", &from_file)) {
      // The first word answers; the rest of the line holds options.
      const std::string line = trim(*answer);
      const auto blank = line.find_first_of(" \t");
      const std::string word = ascii_upper(line.substr(0, blank));
      if (word != "Y" && word != "N") continue;
      request.create = word == "Y";
      if (blank != std::string::npos) {
        Words options = parse_words(line.substr(blank), from_file, request);
        bare_words_ignored(options.bare, 0, request);
      }
      break;
    }
  }
  if (!request.create) return ParseStatus::NotCreated;

  // Operations, line by line while a line ends in &.
  while ((!operations_given || operations_go_on) && !defaults) {
    auto answer = answers.next("Operations: ", &from_file);
    if (!answer) {
      defaults = true;
      break;
    }
    Fields f = split_fields(*answer);
    defaults = f.semicolon;
    Words w = parse_words(f.parts[0], from_file, request);
    bare_words_ignored(w.bare, 0, request);
    ahead.assign(f.parts.begin() + 1, f.parts.end());
    operations_given = true;
    operations_go_on = w.continues && ahead.empty() && !defaults;
  }

  // The list file, then the output library.
  auto next_field = [&](const char* prompt) -> std::string {
    if (!ahead.empty()) {
      std::string value = ahead.front();
      ahead.erase(ahead.begin());
      return value;
    }
    if (defaults) return {};
    auto answer = answers.next(prompt, &from_file);
    if (!answer) {
      defaults = true;
      return {};
    }
    if (const std::string value = trim(*answer); !value.empty() && value[0] == '@') {
      response_file_named(value.substr(0, value.find_first_of(" \t,;")), from_file, request);
      return {};
    }
    Fields f = split_fields(*answer);
    defaults = f.semicolon;
    ahead.assign(f.parts.begin() + 1, f.parts.end());
    return f.parts[0];
  };
  request.list_file = next_field("List file: ");
  request.output = next_field("Output library: ");
  if (!request.output.empty()) request.output = with_default_extension(request.output, ".LIB");
  if (request.page_size != 0 && !valid_page_size(request.page_size)) return ParseStatus::BadPageSize;
  return ParseStatus::Ok;
}

}  // namespace tx
