// Inside the command line: what the commands share (messages, options, the
// database opened for reading) and the commands themselves.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkres/linkres.h"
#include "util/util.h"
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
[[nodiscard]] int wrong_usage(std::string_view command, std::string_view problem);
// Whether anything was written to stderr by message() or wrong_usage() in
// this run of a command.
bool said_anything();

// ---- Arguments (cli.cpp) ---------------------------------------------------------

// One option of a command, declared with its help text: the parser takes
// what the table names, and the command's help lists each option that has
// a text.
struct OptionRule {
  const char* name;  // "--lib"
  bool takes_value;
  // Its help after "  NAME  " (a line that goes on is indented to stand
  // under the text); null when the command's own text tells of it.
  const char* help = nullptr;
};

struct Arguments {
  std::vector<std::string> operands;
  std::set<std::string> flags;                // options without a value that were given
  std::map<std::string, std::string> values;  // options with a value
  bool has(const std::string& name) const { return flags.contains(name) || values.contains(name); }
  // The value of an option given with one; empty when it was not given.
  std::string value(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
};

// Splits args into operands and the options of rules ("--lib NAME" or
// "--lib=NAME"; "--" ends the options). An unknown or repeated option, or one
// without its value, is wrong usage: said, and false.
[[nodiscard]] bool parse_arguments(std::string_view command, const std::vector<std::string>& args,
                                   std::span<const OptionRule> rules, Arguments& out);

// A DOS path given on the command line ("\" or "/" between the parts,
// relative to the current drive and directory) as its full DOS name
// ("C:\APP\ORDERS.OBJ"). Returns a DOS error code.
[[nodiscard]] int full_argument_path(const std::string& argument, std::string& full);
// What a file or directory argument names on a drive, and its full DOS name:
// the words as a host path (absolute, or relative to the current directory)
// of an entry inside a drive, long names included, or else as a DOS path
// (C:\APP\X.OBJ, \APP\X.OBJ, relative, an alias such as HITECH~1). When
// neither reaches such an entry, says why for the command (not found, a host
// entry no DOS name reaches, a host path outside every drive) and returns
// false; a directory that is not there, though its path is, comes back for
// the builder to tell of.
enum class Entry { File, Directory };
[[nodiscard]] bool drive_entry(std::string_view command, const std::string& argument, Entry kind, std::string& full);
// The full DOS name of an object file given on the command line, which must
// exist; when it does not, says why for the command and returns false.
[[nodiscard]] bool existing_file(std::string_view command, const std::string& argument, std::string& full);
// The same for a file that must be an object module: text, zeros or a
// library have no names to resolve, and an empty answer would read as
// "needs nothing".
[[nodiscard]] bool existing_object_file(std::string_view command, const std::string& argument, std::string& full);
// Words as one text, for a message: "A.OBJ B.OBJ", or with between ", "
// a list "A.OBJ, B.OBJ".
std::string joined_words(const std::vector<std::string>& words, std::string_view between = " ");
// The words of an option's comma list (--with LIB1,LIB2, --routines A,B),
// each without its blanks, empty ones left out.
std::vector<std::string> comma_words(const std::string& value);
// "1 module", "2 modules".
std::string counted(long long count, std::string_view one, std::string_view many);
// The text of a DOS error code for messages ("file not found").
std::string message_error_text(int error);

// ---- The database for reading (database.cpp) -------------------------------------

// Opens the database of the current directory checked (the screens trust
// the four files; a script deserves to hear that they do not fit together);
// when it is missing or damaged, says so (and how to build one) for the
// command and returns false.
[[nodiscard]] bool open_database(std::string_view command, DatabaseReader& db);
// The same where a missing database is no error: false when it is damaged
// (said); there says whether there is one.
[[nodiscard]] bool open_database_if_there(std::string_view command, DatabaseReader& db, bool& there);
// Says that the database is damaged, with the detail; returns kError.
[[nodiscard]] int damaged(std::string_view command, const std::string& detail);
// The same for an index entry that names module m, which it does not have.
[[nodiscard]] int no_such_module(std::string_view command, const DatabaseReader& db, int m);

// The EXTERNAL names of a module's object file (a path of the database) as
// the builder reads them, in the file's order; none when one of its lists
// overflows, which the builder would not have let into the database.
std::vector<std::string> module_externals(const std::string& path);

// The EXTERNAL names of an object file as choice 4 collects them into names
// (its capacity, the public count, is the most it takes); when the file has
// too many, says so for the command, with the tail after the message, and
// returns false.
[[nodiscard]] bool object_externals(std::string_view command, const std::string& object, std::vector<std::string>& names,
                      int& count, std::string_view tail = {});

// ---- The modules of an object file's library (needs.cpp) ------------------------------

// Choice 4's set for names[1..count] (an object file's EXTERNALs as the
// database stores names), and for each module of it the shortest chain of
// names that pulls it in: breadth first over the names in their order, then
// each module's EXTERNALs in its object file's order, up to the first name
// the database lacks.
struct NeededModules {
  std::vector<int> flags;                     // 1..N: 1 for a module of the set
  std::vector<std::vector<std::string>> why;  // 1..N: its chain; empty when none reaches it
  std::vector<int> from;                      // 1..N: the module whose EXTERNAL ends the chain, 0 for the object file
  std::vector<std::string> unresolved;        // the names the database lacks, in their order
  bool unreached = false;                     // a module of the set that no chain reaches
};
NeededModules needed_modules(DatabaseReader& db, const TextList& names, int count);
// Says, for the command, when a module of the set is unreached: the object
// files have changed since the database was built.
void tell_unreached(std::string_view command, const NeededModules& needed);

// ---- A program as the linker resolves it (link.cpp) -----------------------------------

// The library arguments of a command (LIBRARY, or the parts of --with
// LIB1,LIB2) as the full DOS names of files that are there, .LIB added where
// a name has none, each once; false when one is not there (said).
[[nodiscard]] bool library_arguments(std::string_view command, const std::vector<std::string>& words,
                                     std::vector<std::string>& libraries);
// Resolves the object file (a full DOS name) with the modules of its
// library in the database (none without a database) and the libraries, as
// the linker does; false when a file cannot be read (said).
[[nodiscard]] bool resolve_program(std::string_view command, DatabaseReader* db, const std::string& object,
                                   const NeededModules* needed, const std::vector<std::string>& libraries,
                                   LinkResult& result);
// Resolves the object files (full DOS or database paths) with the
// libraries; false when a file cannot be read (said).
[[nodiscard]] bool resolve_objects(std::string_view command, const std::vector<std::string>& objects,
                                   const std::vector<std::string>& libraries, LinkResult& result);
// What a library supplies of the name: the member that the resolution took
// and that defines it; null when no library member does.
const LinkedModule* supplier(const LinkResult& result, std::string_view name);
// Says, for the command, each default library that was not found.
void tell_missing_libraries(std::string_view command, const LinkResult& result);

// ---- Graphs in Graphviz's DOT language (graph.cpp) --------------------------------------

// Modules as boxes grouped in clusters, edges labelled with the names that
// pulled them in, names left undefined as red ellipses.
class DotGraph {
 public:
  int cluster(const std::string& label);
  int module(const std::string& label, int cluster);
  int undefined(const std::string& name);
  void edge(int from, int to, const std::string& label, bool red = false);
  // The whole graph, named after what it shows.
  std::string text(const std::string& name) const;

 private:
  struct Node {
    std::string label;
    int cluster = -1;  // -1: outside every cluster (the undefined names)
    bool red = false;
  };
  struct Edge {
    int from, to;
    std::string label;
    bool red;
  };
  std::vector<std::string> clusters_;
  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
};
// The graph of a resolution: each module in the cluster of its library (the
// object files in one of their own), an edge from the module that needed a
// name to the one taken for it, an edge to each undefined name from each
// module that needs it.
DotGraph link_graph(const LinkResult& result, const std::string& objects_label);

// ---- Translators (xref.cpp) ---------------------------------------------------------------

// The translator of an object file (a database path), as its first comment
// of class 0 holds it; none when it has none or cannot be read.
std::optional<std::string> object_translator(const std::string& path);

// ---- The commands ---------------------------------------------------------------------

// Each gets its words parsed by the options of its entry in the table of
// commands (cli.cpp); the librarian reads its own words.
[[nodiscard]] int build_command(const Arguments& a);
[[nodiscard]] int xref_command(const Arguments& a);
[[nodiscard]] int needs_command(const Arguments& a);
[[nodiscard]] int check_command(const Arguments& a);
[[nodiscard]] int link_command(const Arguments& a);
[[nodiscard]] int make_command(const Arguments& a);
[[nodiscard]] int lib_command(const std::vector<std::string>& args);
[[nodiscard]] int demo_command(const Arguments& a);

}  // namespace tx::cli
