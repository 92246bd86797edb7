// The command line: `talmorex COMMAND ...` runs one job of the full-screen
// program without its screens, for scripts and makefiles. The commands read
// the same drives and the database in the current directory, and do their
// work through the same modules: the builder, the index, the resolution, the
// report lines, the response files and the batch file.
//
//   build [DIR...]            the cross-reference database
//   xref [NAME...] [--json]   the cross reference of PUBLIC names
//   needs FILE.OBJ [--json]   the modules a library for an object file gets, and why
//   check [--json]            EXTERNALs no module defines, PUBLICs two modules define
//   make ...                  the response files and ML.BAT of choices 1 and 4 (--run runs it)
//   lib ...                   the librarian (its messages on stdout, as the batch file wants)
//   help [COMMAND], --help, --version
//
// Results go to stdout, messages to stderr (the librarian's messages to
// stdout). Exit status: 0 success, 1 error, 2 wrong usage, 3 when check found
// problems.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tx {

// Runs the command in args (the words after the program's name, at least one)
// on a host made from config with a console that never draws; returns the
// exit status. version is the program's version ("3.0.0").
[[nodiscard]] int command_line(const std::vector<std::string>& args, const HostConfig& config,
                 const std::string& version);

}  // namespace tx
