// Shared by the command-line tests: the real program run on a temporary drive
// with its stdout, stderr and exit status, a JSON parser to read --json back
// (Python's json module), and the drives the cases build on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/omf.h"
#include "support/support.h"

namespace tx::test {

// Runs the program with these arguments in the host directory dir (the drive
// root when empty), drive C: being the drive of host. The environment holds
// PATH, HOME and the drive mapping only, plus env (which may override them).
Result run_talmorex(ScriptedHost& host, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}, const std::string& dir = "");

// The JSON text read by Python's json module and written again with sorted
// keys, no blanks and every character past ASCII as \uXXXX, so that tests
// compare one spelling; nullopt when it is not JSON (the error is added to
// the test's failures). Skips the test when python3 is not there.
std::optional<std::string> canonical_json(const std::string& text);
// True when python3 is on the search path.
bool have_python();

// An object module of these names, its THEADR name given; comments (class
// and text) after the translator's, or in its place when one is of class 0.
using Comments = std::vector<std::pair<std::uint8_t, std::string>>;
omf::Bytes module(const std::string& name, const std::vector<std::string>& publics,
                  const std::vector<std::string>& externals, const Comments& comments = {});

// Lines of a text, each without its line end (LF or CR LF).
std::vector<std::string> text_lines(const std::string& text);
// The report file's text with LF line ends, as stdout has them.
std::string unix_lines(const std::string& crlf_text);

// Builds the database of the host's drive through the builder's screens
// (the full-screen program's build, scripted: keys tag the directories and
// answer the dialogs). Returns the four files: ODB, PTR, hdr, idx.
std::vector<std::string> screen_build(ScriptedHost& host, const std::vector<std::string>& keys);
// The same four files as they stand on the drive.
std::vector<std::string> database_files(ScriptedHost& host);
// Whether two sets of them are equal; the first difference when not.
::testing::AssertionResult same_files(const std::vector<std::string>& got,
                                      const std::vector<std::string>& expected);
// Removes them.
void remove_database(ScriptedHost& host);

}  // namespace tx::test
