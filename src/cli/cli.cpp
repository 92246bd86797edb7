// The command line's one dispatch point: the table of commands with their
// usage and help texts, --help and --version, the exit statuses, and what
// the commands share for talking to the user and reading their arguments.
#include "cli/cli.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "objscan/objscan.h"
#include "util/util.h"

namespace tx {
namespace cli {
namespace {

// The options of each command, with their help texts.
constexpr OptionRule kXrefOptions[] = {
    {"--json", false,
     "{\"publics\": [{\"name\": ..., \"module\": ..., \"flag\": \"R\",\n"
     "           \"needs\": [...], \"translator\": ...}], \"missing\": [...]}\n"},
};
constexpr OptionRule kNeedsOptions[] = {
    {"--with", true,
     "LIB[,LIB...]  look for the names the database lacks in these libraries\n"
     "           and in the default libraries the modules ask for\n"},
    {"--json", false,
     "{\"object\": ..., \"translator\": ..., \"modules\": [{\"module\": ...,\n"
     "           \"why\": [...], \"translator\": ...}], \"unresolved\": [...],\n"
     "           \"supplied\": [{\"name\": ..., \"library\": ..., \"member\": ...}],\n"
     "           \"missing_libraries\": [...]}\n"},
    {"--dot", false, "the graph of what pulls in what, for Graphviz (dot -Tsvg)\n"},
};
constexpr OptionRule kCheckOptions[] = {
    {"--with", true,
     "LIB[,LIB...]  look for the names no module defines in these libraries\n"
     "           and in the default libraries the modules ask for\n"},
    {"--json", false,
     "{\"unresolved\": [{\"name\": ..., \"needed_by\": [...]}],\n"
     "           \"supplied\": [{\"name\": ..., \"library\": ..., \"member\": ...,\n"
     "           \"needed_by\": [...]}],\n"
     "           \"duplicates\": [{\"name\": ..., \"modules\": [...], \"used\": ...}],\n"
     "           \"mixed_runtimes\": [{\"program\": ..., \"runtimes\":\n"
     "           [{\"library\": ..., \"modules\": [...]}]}]}\n"},
};
constexpr OptionRule kLinkOptions[] = {
    {"--json", false,
     "{\"object\": ..., \"modules\": [{\"module\": ..., \"theadr\": ...,\n"
     "           \"file\": ..., \"library\": ..., \"translator\": ...,\n"
     "           \"because\": {\"name\": ..., \"by\": ...}}],\n"
     "           \"undefined\": [{\"name\": ..., \"needed_by\": [...]}],\n"
     "           \"duplicates\": [{\"name\": ..., \"defined_in\": [...]}],\n"
     "           \"missing_libraries\": [...], \"libraries\": [{\"library\": ...,\n"
     "           \"file\": ..., \"named_by\": ...}]}\n"},
    {"--dot", false, "the graph of what pulls in what, for Graphviz (dot -Tsvg)\n"},
};
// The text of make tells of its options.
constexpr OptionRule kMakeOptions[] = {
    {"--routines", true}, {"--list", true}, {"--lib", true}, {"--qlb", true}, {"--run", false}, {"--with", true},
};

struct Command {
  const char* name;
  const char* synopsis;  // the usage line after "talmorex "
  const char* summary;   // one line for the list of commands
  // The rest of its help text, before the options' lines; none: the command
  // reads its own words and tells its own usage.
  const char* details;
  std::span<const OptionRule> options;  // what the parser takes and the help lists
  int (*run)(const Arguments& a);
  int (*run_words)(const std::vector<std::string>& words) = nullptr;  // a command that reads its own words
};

[[nodiscard]] int help_command(const Arguments& a);

constexpr Command kCommands[] = {
    {"build", "build [DIR...]", "build the cross-reference database",
     "Builds the cross-reference database in the current directory from the\n"
     "object files (*.OBJ) of the directories DIR of the current drive (\\,\n"
     "\\SRC, C:\\LIB\\OLD, or a directory relative to the current one); without\n"
     "DIR from every directory of the drive. The database files come out as the\n"
     "full-screen build makes them with the same directories tagged. Where two\n"
     "directories hold object files of one name, the one met later is taken.\n"
     "Each file left out and each limit reached is a line on stderr; while\n"
     "stderr is a terminal a progress line shows the pass, the module and the\n"
     "file. The result is the count of modules and PUBLIC names.\n",
     {}, build_command},
    {"xref", "xref [NAME...] [--json]", "the cross reference of PUBLIC names",
     "Without NAME every PUBLIC name of the database in index order, duplicates\n"
     "included; with NAMEs each of them (case does not matter). For each, the\n"
     "object file that defines it and the object files that one needs, as the\n"
     "report file of the full-screen cross reference holds them. A NAME that is\n"
     "not in the database is a line on stderr, and the exit status is 1.\n",
     kXrefOptions, xref_command},
    {"needs", "needs FILE.OBJ [--with LIB[,LIB...]] [--json | --dot]", "the modules a library for FILE.OBJ gets, and why",
     "The modules that a library for the object file gets, found as choice 4\n"
     "finds them, in database order, each with the shortest chain of names that\n"
     "pulls it in: an EXTERNAL of FILE.OBJ, then an EXTERNAL of each module on\n"
     "the way, the last name a PUBLIC of the module. An EXTERNAL of FILE.OBJ\n"
     "that the database lacks is a line on stderr, and the exit status is 1.\n"
     "With --with, such a name that the libraries supply, as the linker finds\n"
     "it (those libraries, then the default libraries the modules ask for), is\n"
     "a line \"NAME  from LIBRARY(member)\" instead, and only the rest count.\n",
     kNeedsOptions, needs_command},
    {"check", "check [--with LIB[,LIB...]] [--json]", "EXTERNALs no module defines, PUBLICs two modules define",
     "Every EXTERNAL name of the database's modules that no module defines,\n"
     "with the modules that name it, and every PUBLIC name that two or more\n"
     "modules define, with those modules and the one a library gets; both\n"
     "sorted by name. With --with, such a name that the libraries supply is a\n"
     "line \"supplied NAME: from LIBRARY(member), needed by ...\" instead. A\n"
     "program whose BASIC modules ask for different run-time libraries (BCOM40\n"
     "and BCOM45) is a line \"mixed PROGRAM: ...\". The exit status is 0 when\n"
     "there is none of these problems, else 3.\n",
     kCheckOptions, check_command},
    {"link", "link FILE.OBJ [LIBRARY...] [--json | --dot]", "resolve FILE.OBJ as the linker will, libraries included",
     "Resolves the object file as the DOS linker does: FILE.OBJ and the modules\n"
     "a library for it gets from the database (as needs finds them; none\n"
     "without a database), then the libraries LIBRARY in their order (.LIB is\n"
     "added where a name has no extension), then the default libraries the\n"
     "modules ask for, each found in the current directory or on the LIB path\n"
     "(TALMOREX_LIB). Each library is searched through its dictionary until it\n"
     "gives no more, then the next; then all of them again while that still\n"
     "takes a module. One line per module taken, with the name it was taken for\n"
     "and the module that needed it; then \"undefined NAME: needed by ...\",\n"
     "\"duplicate NAME: defined in ...\" and \"missing library NAME: asked for\n"
     "by ...\". Names are matched with case aside. The exit status is 0 when\n"
     "no name is undefined or defined twice, 3 when one is, 1 on errors.\n",
     kLinkOptions, link_command},
    {"make",
     "make (FILE.OBJ | --routines NAME[,NAME...] | --list SAVED.TLX) [--with LIB[,LIB...]] [--lib NAME|none] "
     "[--qlb NAME|none] [--run]",
     "write the files that build a library (and run them)",
     "Writes LIBRARY.MAK, QUICKLIB.MQL and ML.BAT in the work directory of the\n"
     "defaults (TALMOREX.DEF), as choice 4 does for one object file and choice 1\n"
     "for routines or a saved list. The library names default to what those\n"
     "choices offer: the object file's or the list's names (for --routines\n"
     "none); \"none\" leaves a library out. A request that leaves out both\n"
     "libraries is wrong usage and writes nothing. --run then runs ML.BAT as\n"
     "the screens do and deletes it; the exit status is 1 when a program of it\n"
     "could not be run. The result is the files written.\n"
     "\n"
     "With FILE.OBJ, --with LIB[,LIB...] leaves to the linker the names that the\n"
     "database lacks and those libraries (or the default libraries the modules\n"
     "ask for) supply: the library gets what the drive supplies; a name that\n"
     "nothing supplies still stops it.\n"
     "\n"
     "While ML.BAT runs, its messages come on stderr. One of them is harmless:\n"
     "with \"create a map\" N in the defaults, the batch file's last line deletes\n"
     "the linker's map file (NAME.MAP, after the Quick library) in case the\n"
     "linker wrote one anyway; when it wrote none, DEL finds nothing to delete\n"
     "and says \"File not found\".\n",
     kMakeOptions, make_command},
    // The librarian reads its own arguments, --help among them, as the batch
    // file hands them over.
    {"lib", "lib LIBRARY [/PAGESIZE:n] [operations] [, [listfile] [, [newlibrary]]] [;]",
     "the librarian of Microsoft-format libraries (messages on stdout)", nullptr, {}, nullptr,
     lib_command},
    {"demo", "demo DIR", "copy the demo drive to DIR for a first try",
     "Copies the demo drive that comes with TALMOREX into the host directory\n"
     "DIR, which must not exist yet or be empty: an order-entry program's\n"
     "object files and its helper libraries, a real librarian script in\n"
     "\\BIN\\LIB.EXE and stand-ins for the compiler and the linker (its\n"
     "README.TXT tells more). Start TALMOREX in DIR to try it.\n",
     {}, demo_command},
    {"help", "help [COMMAND]", "this text, or a command's: talmorex help COMMAND",
     "Without COMMAND the list of commands; with COMMAND its usage, what it\n"
     "does and its options. talmorex --help [COMMAND] and talmorex COMMAND\n"
     "--help do the same.\n",
     {}, help_command},
};

const Command* find_command(std::string_view name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// What this run of a command has said; a run of the command line is one
// host, so it starts afresh with each.
struct Said {
  bool anything = false;
};

void write_to(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void general_help() {
  std::string text =
      "usage: talmorex                    the full-screen program\n"
      "       talmorex COMMAND [ARG...]   one command, without the screens\n"
      "       talmorex --version\n"
      "\n"
      "Commands:\n";
  std::size_t width = 0;
  for (const Command& c : kCommands) width = std::max(width, std::string_view(c.name).size());
  for (const Command& c : kCommands) {
    const std::string name = c.name;
    text += "  " + name + std::string(width - name.size() + 2, ' ') + c.summary + "\n";
  }
  text +=
      "\n"
      "The drives are TALMOREX_DRIVES (C=/home/me/dos;D=/mnt/src), else drive C: is\n"
      "the current directory; the database and TALMOREX.DEF are in the current\n"
      "directory. Results go to stdout, messages to stderr. Exit status: 0 success,\n"
      "1 error, 2 wrong usage, 3 when check or link found problems.\n";
  result_text(text);
}

[[nodiscard]] int command_help(const Command& c) {
  if (c.run_words != nullptr) return c.run_words({"--help"});
  std::string text = "usage: talmorex " + std::string(c.synopsis) + "\n\n" + c.details;
  for (const OptionRule& option : c.options) {
    if (option.help != nullptr) text += "  " + std::string(option.name) + "  " + option.help;
  }
  result_text(text);
  return kSuccess;
}

// Wrong usage of the program itself: the problem and the short usage.
[[nodiscard]] int program_usage(std::string_view problem) {
  write_to(stderr, "talmorex: " + std::string(problem) + "\n");
  write_to(stderr, "usage: talmorex [COMMAND [ARG...]]   (talmorex --help lists the commands)\n");
  return kWrongUsage;
}

// --help among a command's words, before any "--".
bool asks_for_help(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return false;
    if (args[i] == "--help" || args[i] == "-h") return true;
  }
  return false;
}

int run_command(const Command& c, const std::vector<std::string>& words) {
  try {
    if (c.run_words != nullptr) return c.run_words(words);
    Arguments a;
    if (!parse_arguments(c.name, words, c.options, a)) return kWrongUsage;
    return c.run(a);
  } catch (const RestartSignal&) {
    // The work was abandoned where the screens would start again; what
    // stopped it has been said.
    if (!said_anything()) message(c.name, "stopped");
    return kError;
  } catch (const EndSignal& end) {
    return end.status;
  }
}

int help_command(const Arguments& a) {
  if (a.operands.empty()) {
    general_help();
    return kSuccess;
  }
  if (a.operands.size() > 1) return wrong_usage("help", "one command at a time, not " + joined_words(a.operands));
  const Command* c = find_command(a.operands[0]);
  if (c == nullptr) return wrong_usage("help", "no command '" + a.operands[0] + "'");
  return command_help(*c);
}

[[nodiscard]] int dispatch(std::vector<std::string> args, const std::string& version) {
  // --help before a command is help about it, as help COMMAND.
  if (args.front() == "--help" || args.front() == "-h") args.front() = "help";
  const std::string& first = args.front();
  if (first == "--version") {
    if (args.size() > 1) return program_usage("--version takes no arguments");
    result_line("talmorex " + version);
    return kSuccess;
  }
  const Command* c = find_command(first);
  if (c == nullptr) {
    return program_usage(first.starts_with("-") ? "unknown option '" + first + "'"
                                                : "unknown command '" + first + "'");
  }
  if (c->run_words == nullptr && asks_for_help(args)) return command_help(*c);
  return run_command(*c, std::vector<std::string>(args.begin() + 1, args.end()));
}

}  // namespace

void message(std::string_view command, std::string_view text) {
  run_state<Said>().anything = true;
  write_to(stderr, "talmorex " + std::string(command) + ": " + std::string(text) + "\n");
}

void result_line(std::string_view text) {
  write_to(stdout, text);
  write_to(stdout, "\n");
}

void result_text(std::string_view text) { write_to(stdout, text); }

int wrong_usage(std::string_view command, std::string_view problem) {
  run_state<Said>().anything = true;
  const Command* c = find_command(command);
  write_to(stderr, "talmorex " + std::string(command) + ": " + std::string(problem) + "\n");
  write_to(stderr, "usage: talmorex " + std::string(c != nullptr ? c->synopsis : command) + "\n");
  return kWrongUsage;
}

bool said_anything() { return run_state<Said>().anything; }

bool parse_arguments(std::string_view command, const std::vector<std::string>& args,
                     std::span<const OptionRule> rules, Arguments& out) {
  out = Arguments{};
  auto refuse = [command](const std::string& problem) {
    (void)wrong_usage(command, problem);  // said; the caller's status is kWrongUsage
    return false;
  };
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!options || word.size() < 2 || word[0] != '-') {
      out.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options = false;
      continue;
    }
    const auto eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const OptionRule* rule = nullptr;
    for (const OptionRule& r : rules) {
      if (name == r.name) rule = &r;
    }
    if (rule == nullptr) return refuse("unknown option '" + name + "'");
    if (out.has(name)) return refuse(name + " is given twice");
    if (!rule->takes_value) {
      if (eq != std::string::npos) return refuse(name + " takes no value");
      out.flags.insert(name);
      continue;
    }
    if (eq != std::string::npos) {
      out.values[name] = word.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      out.values[name] = args[++i];
    } else {
      return refuse(name + " needs a value");
    }
    if (out.values[name].empty()) return refuse(name + " needs a value");
  }
  return true;
}

int full_argument_path(const std::string& argument, std::string& full) {
  if (argument.empty()) return doserr::kFileNotFound;
  return full_dos_path(argument, full);
}

namespace {

// Whether the entry of a full DOS name is there and of the kind wanted.
bool is_there(const std::string& full, Entry kind) {
  if (kind == Entry::File) return FILEEXST(full);
  std::string host_path;
  std::error_code ec;
  return resolve_dos_path(full, host_path) == doserr::kOk && std::filesystem::is_directory(host_path, ec);
}

}  // namespace

bool drive_entry(std::string_view command, const std::string& argument, Entry kind, std::string& full) {
  if (argument.empty()) {
    message(command, "an empty argument names no file or directory");
    return false;
  }
  // The host's name first: where the host has the entry inside a drive, a
  // DOS reading of the same words (cut to 8.3, or by case) could reach
  // another one.
  const HostEntryPlace place = locate_host_entry(argument);
  if (!place.dos.empty() && is_there(place.dos, kind)) {
    full = place.dos;
    return true;
  }
  const int err = full_argument_path(argument, full);
  if (err == doserr::kOk && is_there(full, kind)) return true;
  // What the host has of it: the entry, or when neither reading reaches
  // that, the directory it would be in (the missing name is then said in
  // the directory's DOS form).
  HostEntryPlace where = place;
  std::string missing;
  if (!place.exists && err != doserr::kOk) {
    if (const auto slash = argument.rfind('/'); slash != std::string::npos) {
      where = locate_host_entry(argument.substr(0, std::max<std::size_t>(slash, 1)));
      missing = ascii_upper(argument.substr(slash + 1));
    }
  }
  if (where.exists) {
    if (where.drive < 0) {
      message(command, argument + " lies outside every drive (the drives: " + drive_mapping_text() + ")");
      return false;
    }
    if (where.dos.empty()) {
      message(command, "cannot see " + where.unseen + ": " + where.why);
      return false;
    }
    if (err != doserr::kOk) {
      full = where.dos;
      if (!missing.empty()) full += (full.back() == '\\' ? "" : "\\") + missing;
    }
  } else if (err != doserr::kOk) {
    message(command, argument + ": " + message_error_text(err));
    return false;
  }
  // A directory that is not there is the builder's to tell of.
  if (kind == Entry::Directory) return true;
  message(command, full + ": " + message_error_text(doserr::kFileNotFound));
  return false;
}

bool existing_file(std::string_view command, const std::string& argument, std::string& full) {
  return drive_entry(command, argument, Entry::File, full);
}

bool existing_object_file(std::string_view command, const std::string& argument, std::string& full) {
  if (!existing_file(command, argument, full)) return false;
  const ObjectFileKind kind = object_file_kind(full);
  if (kind == ObjectFileKind::kObjectModule) return true;
  message(command, full + (kind == ObjectFileKind::kNotObject ? " is not an object module" : " cannot be read"));
  return false;
}

std::string joined_words(const std::vector<std::string>& words, std::string_view between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : std::string(between)) + word;
  return text;
}

std::vector<std::string> comma_words(const std::string& value) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    std::string word = value.substr(start, comma - start);
    TRIMFIXD(word);
    if (!word.empty()) words.push_back(word);
    start = comma + 1;
  }
  return words;
}

std::string counted(long long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string message_error_text(int error) {
  // Messages of the command line continue after a colon, in lower case.
  std::string text = dos_error_text(error);
  if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}


}  // namespace cli

int command_line(const std::vector<std::string>& args, const HostConfig& config,
                 const std::string& version) {
  HostScope scope(config, make_headless_console());
  int status = args.empty() ? cli::program_usage("no command") : cli::dispatch(args, version);
  close_all_files();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("talmorex: the result could not be written\n", stderr);
    if (status == cli::kSuccess || status == cli::kProblemsFound) status = cli::kError;
  }
  return status;
}

}  // namespace tx
