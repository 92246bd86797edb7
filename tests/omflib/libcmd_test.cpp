// What a run is asked to do: the command text, then the answers for what it
// leaves out, in the prompt order, with ; and & as the DOS librarian takes
// them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "omflib/omflib.h"

namespace tx {
namespace {

bool never(const std::string&) { return false; }
bool always(const std::string&) { return true; }

using Ops = std::vector<LibOperation>;
LibOperation add(const char* n) { return {LibOp::Add, n}; }

struct Case {
  const char* what;
  std::string command;
  std::string input;  // the answers, one per line
  bool exists;
  ParseStatus status;
  std::string library;
  Ops ops;
  std::string list, output;
  int page_size = 0;
  std::vector<std::string> messages = {};
  std::string left = "";  // input the run did not read
  std::vector<std::string> errors = {};
};

TEST(LibCommand, CommandTextAndAnswers) {
  const Case cases[] = {
      {"every operation", "MY -+A -*B *C -D +E;", "", false, ParseStatus::Ok, "MY.LIB",
       {{LibOp::Replace, "A"}, {LibOp::MoveOut, "B"}, {LibOp::CopyOut, "C"}, {LibOp::Delete, "D"}, add("E")}, "", ""},
      {"operators join names; a dash inside a name is part of it", "C:\\X.LIB +\\SRC\\MY-MOD+\\B*C -D;", "", true,
       ParseStatus::Ok, "C:\\X.LIB", {add("\\SRC\\MY-MOD"), add("\\B"), {LibOp::CopyOut, "C"}, {LibOp::Delete, "D"}}, "", ""},
      {"list file and new library", "X +A, X.LST, Y;", "", true, ParseStatus::Ok, "X.LIB", {add("A")}, "X.LST", "Y.LIB"},
      {"empty fields", "X,,Y", "", true, ParseStatus::Ok, "X.LIB", {}, "", "Y.LIB"},
      {"page size and an abbreviation", "X /PAGESIZE:32 /P:64 +A;", "", true, ParseStatus::Ok, "X.LIB", {add("A")}, "",
       "", 64},
      {"what the command leaves out is asked", "X +A", "X.LST\nOUT\n", true, ParseStatus::Ok, "X.LIB", {add("A")},
       "X.LST", "OUT.LIB"},
      {"the operations too, on lines ending in &", "X", "+A &\n+B+C &\n-D\nL\nO\nrest\n", true, ParseStatus::Ok,
       "X.LIB", {add("A"), add("B"), add("C"), {LibOp::Delete, "D"}}, "L", "O.LIB", 0, {}, "rest\n"},
      {"the prompt form of a new library", "", "C:\\OUT\\MY.LIB\r\nY \r\n+\\A+\\B &\r\n+\\C ;\r\nrest\r\n", false,
       ParseStatus::Ok, "C:\\OUT\\MY.LIB", {add("\\A"), add("\\B"), add("\\C")}, "", "", 0, {}, "rest\r\n"},
      {"options after the create answer", "", "NEW\ny /PAGESIZE:512 /BOGUS\n;\n", false, ParseStatus::Ok, "NEW.LIB",
       {}, "", "", 512, {}, "", {"Error: /BOGUS: unknown option"}},
      {"the DOS librarian's own options and their abbreviations", "X /NOLOGO /I /NOE /noi /NOIGNORECASE +A;", "",
       true, ParseStatus::Ok, "X.LIB", {add("A")}, "", "", 0,
       {"Warning: /noi: names are still compared without regard to case",
        "Warning: /NOIGNORECASE: names are still compared without regard to case"}},
      {"too short to tell which option", "X /NO +A;", "", true, ParseStatus::Ok, "X.LIB", {add("A")}, "", "", 0, {},
       "", {"Error: /NO: unknown option"}},
      {"an unknown option right after a name: meant as a directory", "X +BASIC/HANOI;", "", true, ParseStatus::Ok,
       "X.LIB", {add("BASIC")}, "", "", 0, {}, "",
       {"Error: /HANOI: unknown option (a path takes \\ between directories: BASIC\\HANOI)"}},
      {"a response file named in the command text", "X @MORE +A;", "", true, ParseStatus::Ok, "X.LIB", {add("A")}, "",
       "", 0, {}, "", {"Error: @MORE: a response file must be the command's only argument"}},
      {"a response file as an answer", "", "X\n@MORE\n", true, ParseStatus::Ok, "X.LIB", {}, "", "", 0, {}, "",
       {"Error: @MORE: a response file must be the command's only argument"}},
      {"an existing library is not asked the create question", "", "OLD\n+A;\n", true, ParseStatus::Ok, "OLD.LIB",
       {add("A")}, "", ""},
      {"the create question asked until Y or N", "", "NEW\nmaybe\n\nN\n+A\n", false, ParseStatus::NotCreated, "NEW.LIB",
       {}, "", "", 0, {}, "+A\n"},
      {"a ; in the command text answers the create question", "NEW +A;", "N\n", false, ParseStatus::Ok, "NEW.LIB",
       {add("A")}, "", "", 0, {}, "N\n"},
      {"the end of the input takes the defaults", "NEW", "", false, ParseStatus::Ok, "NEW.LIB", {}, "", ""},
      {"a ; in an answer ends the answers", "", "X;\nY\n+A\n", false, ParseStatus::Ok, "X.LIB", {}, "", "", 0, {},
       "Y\n+A\n"},
      {"commas in an answer move on", "", "X\n+A, LST, OUT\n", true, ParseStatus::Ok, "X.LIB", {add("A")}, "LST",
       "OUT.LIB"},
      {"a bare name is no operation", "X A +B;", "", true, ParseStatus::Ok, "X.LIB", {add("B")}, "", "", 0,
       {"Warning: A: no operation (+, -, -+, *, -*) given, ignored"}},
      {"an operator without a name", "X + +B -* ;", "", true, ParseStatus::Ok, "X.LIB", {add("B")}, "", "", 0, {}, "",
       {"Error: an operation (+) without a module or file name", "Error: an operation (-*) without a module or file name"}},
      {"no library name", "", "\n", true, ParseStatus::NoLibrary, "", {}, "", ""},
      {"no answer at all", "", "", true, ParseStatus::NoLibrary, "", {}, "", ""},
      {"a page size that no library has", "X /P:100;", "", true, ParseStatus::BadPageSize, "X.LIB", {}, "", "", 100},
      {"a page size without a number", "X /PAGESIZE;", "", true, ParseStatus::BadPageSize, "X.LIB", {}, "", "", -1},
      {"Ctrl-Z ends the input", "", "X\n+A\x1a\nLST\n", true, ParseStatus::Ok, "X.LIB", {add("A")}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.input);
    std::ostringstream out;
    LibAnswers answers(in, out, false);
    LibRequest r;
    EXPECT_EQ(parse_lib_request(c.command, answers, c.exists ? always : never, r), c.status);
    EXPECT_EQ(r.library, c.library);
    EXPECT_EQ(r.operations, c.ops);
    EXPECT_EQ(r.list_file, c.list);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.page_size, c.page_size);
    EXPECT_EQ(r.messages, c.messages);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(out.str(), "");  // no prompts unless a person types
    if (c.left != "" || in) {
      std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(rest, c.left);
    }
  }
}

TEST(LibCommand, PromptsWhenAPersonTypes) {
  std::istringstream in("NEW\nY\n+A\n\n\n");
  std::ostringstream out;
  LibAnswers answers(in, out, true);
  LibRequest r;
  ASSERT_EQ(parse_lib_request("", answers, never, r), ParseStatus::Ok);
  EXPECT_EQ(out.str(),
            "Library name: Library file does not exist.  Create? (y/n) Operations: List file: Output library: ");
}

TEST(LibCommand, ResponseFileLinesComeBeforeTheInput) {
  std::istringstream in("LST\n");
  std::ostringstream out;
  LibAnswers answers(in, out, false);
  answers.add_lines({"X", "+A"});
  LibRequest r;
  ASSERT_EQ(parse_lib_request("", answers, always, r), ParseStatus::Ok);
  EXPECT_EQ(r.operations, (Ops{add("A")}));
  EXPECT_EQ(r.list_file, "LST");
  EXPECT_EQ(r.errors, std::vector<std::string>{});
}

TEST(LibCommand, AResponseFileNamedInsideOneIsAnError) {
  // Not taken for a library name, an operation or an output name.
  for (const std::vector<std::string>& lines : {std::vector<std::string>{"@OTHER"}, {"X", "+A @OTHER"}, {"X", "+A,", "@OTHER"}}) {
    std::istringstream in;
    std::ostringstream out;
    LibAnswers answers(in, out, false);
    answers.add_lines(lines);
    LibRequest r;
    (void)parse_lib_request("", answers, always, r);  // its errors are what is checked
    EXPECT_EQ(r.errors, std::vector<std::string>{"Error: @OTHER: response files cannot be nested"}) << lines.back();
    EXPECT_NE(r.output, "@OTHER.LIB");
  }
}

}  // namespace
}  // namespace tx
