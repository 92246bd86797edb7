// Inside the command line: what the commands share (messages, options, the
// database opened for reading, the JSON writer) and the commands themselves.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xrefdb/xrefdb.h"

namespace tx::cli {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kError = 1;
inline constexpr int kWrongUsage = 2;
inline constexpr int kProblemsFound = 3;

// ---- Messages and results (cli.cpp) ----------------------------------------------

// A line on stderr: "talmorex COMMAND: text".
void message(std::string_view command, std::string_view text);
// A line of the result on stdout.
void result_line(std::string_view text);
// Text of the result on stdout as it stands.
void result_text(std::string_view text);
// The problem and the command's usage line on stderr; returns kWrongUsage.
int wrong_usage(std::string_view command, std::string_view problem);
// Whether anything was written to stderr by message() in this run.
bool said_anything();

// ---- Arguments (cli.cpp) ---------------------------------------------------------

struct OptionRule {
  const char* name;  // "--lib"
  bool takes_value;
};

struct Arguments {
  std::vector<std::string> operands;
  std::set<std::string> flags;                // options without a value that were given
  std::map<std::string, std::string> values;  // options with a value
  bool has(const std::string& name) const { return flags.contains(name) || values.contains(name); }
};

// Splits args into operands and the options of rules ("--lib NAME" or
// "--lib=NAME"; "--" ends the options). An unknown or repeated option, or one
// without its value, is wrong usage: said, and false.
bool parse_arguments(std::string_view command, const std::vector<std::string>& args,
                     const std::vector<OptionRule>& rules, Arguments& out);

// A DOS path given on the command line ("\" or "/" between the parts,
// relative to the current drive and directory) as its full DOS name
// ("C:\APP\ORDERS.OBJ"). Returns a DOS error code.
int full_argument_path(const std::string& argument, std::string& full);
// The full DOS name of an object file given on the command line, which must
// exist; when it does not, says why for the command and returns false.
bool existing_file(std::string_view command, const std::string& argument, std::string& full);
// The text of a DOS error code for messages ("file not found").
std::string message_error_text(int error);

// ---- The database for reading (database.cpp) -------------------------------------

// The four database files of the current directory, checked to fit together
// as a build leaves them, with the index and the module file open under file
// numbers until it goes.
class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the database; when it is missing or damaged, says so (and how to
  // build one) for the command and returns false.
  bool open(std::string_view command);
  // Says that the database is damaged, with the detail; returns kError.
  int damaged(std::string_view command, const std::string& detail) const;
  // The same for an index entry that names module m, which it does not have.
  int no_such_module(std::string_view command, int m) const;

  int modules() const { return modules_; }
  int publics() const { return publics_; }
  bool is_module(int number) const { return number >= 1 && number <= modules_; }

  IndexTable& table() { return table_; }
  int index() const { return index_; }
  int module_file() const { return odb_; }

  // The module that defines the name (KEYFFIND), 0 or less when none does.
  int find(const std::string& name);
  // Record r of TALMOREX.ODB.
  ModuleRecord module(int record) const;
  // The trimmed path of module r.
  std::string path(int record) const;

 private:
  IndexTable table_{};
  int index_ = 0;
  int odb_ = 0;
  int modules_ = 0;
  int publics_ = 0;
};

// The EXTERNAL names of a module's object file (a path of the database) as
// the builder reads them, in the file's order; none when one of its lists
// overflows, which the builder would not have let into the database.
std::vector<std::string> module_externals(const std::string& path);

// The EXTERNAL names of an object file as choice 4 collects them into names
// (its capacity, the public count, is the most it takes); when the file has
// too many, says so for the command, with the tail after the message, and
// returns false.
bool object_externals(std::string_view command, const std::string& object, std::vector<std::string>& names,
                      int& count, std::string_view tail = {});

// ---- JSON (json.cpp) ---------------------------------------------------------------

// A JSON text written as it goes, in the one style of the documented shapes:
// {"key": "value", "list": ["a", "b"]}. Strings are byte strings, written by
// json_string (omflib.h): plain ASCII and always valid JSON.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view bytes);
  JsonWriter& strings(const std::vector<std::string>& list);
  const std::string& text() const { return text_; }

 private:
  void separate();
  std::string text_;
  std::vector<bool> first_;  // per open object or array: nothing written in it yet
  bool after_key_ = false;
};

// ---- The commands ---------------------------------------------------------------------

int build_command(const std::vector<std::string>& args);
int xref_command(const std::vector<std::string>& args);
int needs_command(const std::vector<std::string>& args);
int check_command(const std::vector<std::string>& args);
int make_command(const std::vector<std::string>& args);
int lib_command(const std::vector<std::string>& args);
int demo_command(const std::vector<std::string>& args);

}  // namespace tx::cli
