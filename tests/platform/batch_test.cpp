// The command interpreter: the built-in one with host programs and DOS
// programs, and COMSPEC naming a host wrapper.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/support.h"

namespace tx {
namespace {

using test::ScriptedHost;

void write_script(ScriptedHost& h, const std::string& rel, const std::string& body) {
  h.drive().write(rel, "#!/bin/sh\n" + body);
  chmod((h.drive().path() / rel).c_str(), 0755);
}

TEST(BatchInterpreter, RunsLinesWithRedirection) {
  ScriptedHost h;
  write_script(h, "BIN/LIB.EXE", "cat\necho \"args:$*\" >&2\n");
  h.drive().write("WORK/LIBRARY.MAK", "C:\\LIB\\MY.LIB\r\nY \r\n+\\SRC\\ALPHA ;\r\n");
  h.drive().write("WORK/ML.BAT",
                  "ECHO OFF\r\nECHO Doing the actual creation\r\n"
                  "C:\\BIN\\LIB.EXE < C:\\WORK\\LIBRARY.MAK > LIBLIB.ERS\r\n"
                  "DEL C:\\WORK\\LIBRARY.MAK > LIBLIB.RES\r\nNOSUCH.EXE /X\r\n");
  EXPECT_EQ(run_batch_file("C:\\WORK\\ML.BAT"), 1);  // NOSUCH.EXE could not be started
  EXPECT_EQ(h.drive().read("LIBLIB.ERS"), "C:\\LIB\\MY.LIB\r\nY \r\n+\\SRC\\ALPHA ;\r\n");
  EXPECT_FALSE(h.drive().exists("WORK/LIBRARY.MAK"));
  EXPECT_TRUE(h.drive().exists("LIBLIB.RES"));
  EXPECT_EQ(h.drive().read("LIBLIB.RES"), "");
  const std::string& out = h.con().child_text;
  EXPECT_NE(out.find("C:\\>ECHO OFF\r\n"), std::string::npos);
  EXPECT_NE(out.find("Doing the actual creation\r\n"), std::string::npos);
  EXPECT_EQ(out.find("C:\\>ECHO Doing"), std::string::npos);  // echo is off
  EXPECT_NE(out.find("Bad command or file name"), std::string::npos);
  EXPECT_EQ(h.con().suspends, 1);
}

TEST(BatchInterpreter, ArgumentsAreNeverGivenToAShell) {
  ScriptedHost h;
  write_script(h, "BIN/SHOWARGS.EXE", "for a in \"$@\"; do echo \"[$a]\"; done\n");
  h.drive().write("ML.BAT", "@C:\\BIN\\SHOWARGS one $(touch PWNED) `x` ;rm > OUT.TXT\r\n");
  EXPECT_EQ(run_batch_file("ML.BAT"), 0);
  EXPECT_EQ(h.drive().read("OUT.TXT"), "[one]\n[$(touch]\n[PWNED)]\n[`x`]\n[;rm]\n");
  EXPECT_FALSE(h.drive().exists("PWNED"));
}

TEST(BatchInterpreter, DosProgramWithoutDosbox) {
  ScriptedHost h;
  h.env["PATH"] = "/nonexistent";
  h.reset();
  h.drive().write("BIN/LINK.EXE", std::string("MZ\x90\0", 4));
  h.drive().write("ML.BAT", "ECHO OFF\r\nC:\\BIN\\LINK.EXE < QUICKLIB.MQL > LIBLINK.ERS\r\nECHO after\r\n");
  EXPECT_EQ(run_batch_file("ML.BAT"), 1);
  EXPECT_EQ(h.drive().read("LIBLINK.ERS"), "Cannot run DOS program C:\\BIN\\LINK.EXE\r\n");
  EXPECT_NE(h.con().child_text.find("after"), std::string::npos);  // the run goes on
}

TEST(BatchInterpreter, DosProgramInDosbox) {
  const char* path = std::getenv("PATH");
  ScriptedHost h;
  h.env["PATH"] = path ? path : "";
  h.reset();
  if (!FILEEXST("C:\\NUL") && system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox";
  h.drive().write("BIN/CAT.COM",
                  test::read_host_file(std::string(TALMOREX_SOURCE_DIR) + "/tests/platform/data/CAT.COM"));
  h.drive().write("WORK/QUICKLIB.MQL", "/Q /SEG:96 +\\SRC\\ALPHA,C:\\LIB\\MY.QLB,,BQLB40.LIB;\r\n");
  h.drive().mkdir("WORK/SUB");
  ASSERT_EQ(change_dir("WORK"), 0);
  h.drive().write("WORK/ML.BAT", "ECHO OFF\r\nC:\\BIN\\CAT.COM < C:\\WORK\\QUICKLIB.MQL > LIBLINK.ERS\r\n");
  EXPECT_EQ(run_batch_file("C:\\WORK\\ML.BAT"), 0);
  EXPECT_EQ(h.drive().read("WORK/LIBLINK.ERS"), "/Q /SEG:96 +\\SRC\\ALPHA,C:\\LIB\\MY.QLB,,BQLB40.LIB;\r\n");
}

// Every feature of the built-in interpreter, as lines in and output and
// files out. Each host drive has two host programs: CAT copies its input,
// SHOW prints its arguments one a line.
TEST(BatchInterpreter, LinesInOutputAndFilesOut) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;  // nullopt: gone
  struct Case {
    const char* name;
    Files before;          // files on the drive; ML.BAT is the batch file run
    std::string output;    // what the interpreter writes to the console
    Expected after;
    const char* run = "ML.BAT";
  } cases[] = {
      {"echo on and off, texts and the bare echo",
       {{"ML.BAT", "ECHO OFF\r\nECHO hello  \r\nECHO\r\nECHO.\r\necho On\r\nECHO\r\nECHO.dot\r\n"}},
       "C:\\>ECHO OFF\r\nhello\r\nECHO is off\r\n\r\nC:\\>ECHO\r\nECHO is on\r\nC:\\>ECHO.dot\r\ndot\r\n",
       {}},
      {"@ keeps one line from being echoed",
       {{"ML.BAT", "@ECHO x\r\n  REM note\r\n@ECHO OFF\r\nECHO y\r\n"}},
       "x\r\nC:\\>REM note\r\ny\r\n",
       {}},
      {"> replaces a file, >> appends to it",
       {{"OUT.TXT", "old\r\n"},
        {"ML.BAT", "@ECHO OFF\r\nECHO one > OUT.TXT\r\nECHO two >> OUT.TXT\r\nECHO three>>OUT.TXT\r\n"
                   "ECHO >NEW.TXT\r\nREM > EMPTY.TXT\r\n"}},
       "",
       {{"OUT.TXT", "one\r\ntwo\r\nthree\r\n"}, {"NEW.TXT", "ECHO is off\r\n"}, {"EMPTY.TXT", ""}}},
      {">> after a program's output",
       {{"IN.TXT", "hello\n"}, {"LOG.TXT", "first\n"},
        {"ML.BAT", "@ECHO OFF\r\nC:\\BIN\\CAT.EXE < IN.TXT >> LOG.TXT\r\nC:\\BIN\\CAT.EXE<IN.TXT>COPY.TXT\r\n"}},
       "",
       {{"LOG.TXT", "first\nhello\n"}, {"COPY.TXT", "hello\n"}}},
      {"DEL and ERASE, with their complaints",
       {{"A.TMP", "a"}, {"B.TMP", "b"}, {"C.TMP", "c"}, {"KEEP.TMP", "k"},
        {"ML.BAT", "@ECHO OFF\r\nDEL A.TMP\r\nerase B.TMP,C.TMP\r\nDEL NONE.TMP\r\nDEL\r\nERASE > ERR.TXT\r\n"}},
       "File not found\r\nRequired parameter missing\r\n",
       {{"A.TMP", std::nullopt}, {"B.TMP", std::nullopt}, {"C.TMP", std::nullopt}, {"KEEP.TMP", "k"},
        {"ERR.TXT", "Required parameter missing\r\n"}}},
      {"a program found in the current directory without its extension",
       {{"ML.BAT", "@ECHO OFF\r\nBIN\\SHOW a,b  c > ARGS.TXT\r\n"}},
       "",
       {{"ARGS.TXT", "[a]\n[b]\n[c]\n"}}},
      {"a nested batch file runs to its end, then the outer one goes on",
       {{"INNER.BAT", "ECHO inner\r\n"}, {"ML.BAT", "ECHO OFF\r\nINNER\r\nECHO outer\r\n"}},
       "C:\\>ECHO OFF\r\nC:\\>ECHO inner\r\ninner\r\nouter\r\n",
       {}},
      {"batch files calling themselves stop nine deep",
       {{"SELF.BAT", "@ECHO OFF\r\nECHO x\r\nSELF\r\n"}},
       "x\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n",
       {},
       "SELF.BAT"},
      {"Ctrl-Z ends the batch file",
       {{"ML.BAT", "@ECHO OFF\r\nECHO a\x1a\r\nECHO b\r\n"}},
       "a\r\n",
       {}},
      {"redirections that cannot be made",
       {{"ML.BAT", "@ECHO OFF\r\nECHO x > NODIR\\OUT.TXT\r\nC:\\BIN\\CAT.EXE < MISSING.TXT > OUT.TXT\r\n"
                   "NOSUCH\r\n"}},
       "File creation error\r\nFile not found\r\nBad command or file name\r\n",
       {{"OUT.TXT", ""}}},
      {"a batch file that is not there", {}, "Batch file missing\r\n", {}},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    write_script(h, "BIN/CAT.EXE", "cat\n");
    write_script(h, "BIN/SHOW.EXE", "for a in \"$@\"; do echo \"[$a]\"; done\n");
    for (const auto& [name, bytes] : c.before) h.drive().write(name, bytes);
    (void)run_batch_file(c.run);  // the answer has a test of its own
    EXPECT_EQ(h.con().child_text, c.output) << c.name;
    for (const auto& [name, bytes] : c.after) {
      if (bytes) {
        EXPECT_EQ(h.drive().read(name), *bytes) << c.name << ": " << name;
      } else {
        EXPECT_FALSE(h.drive().exists(name)) << c.name << ": " << name;
      }
    }
  }
}

// Runs the batch file with the process's own stdout and stderr (the
// terminal, in use) caught; returns what reached them.
std::string run_catching_output(const std::string& batch, const test::TempDir& scratch) {
  const std::string caught = (scratch.path() / "caught").string();
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  const int fd = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  ::close(fd);
  (void)run_batch_file(batch);  // what reached the terminal is the point here
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  return test::read_host_file(caught);
}

// DOSBox's own messages go to TALMOREX.DBX beside the database, started
// afresh by each run of a batch file; none reaches the screen, none is about
// sound devices. The DOS program's output still goes where the line says.
TEST(BatchInterpreter, DosboxKeepsItsMessagesToItsLog) {
  const char* path = std::getenv("PATH");
  ScriptedHost h;
  h.env["PATH"] = path ? path : "";
  h.reset();
  if (system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox";
  h.drive().write("BIN/CAT.COM",
                  test::read_host_file(std::string(TALMOREX_SOURCE_DIR) + "/tests/platform/data/CAT.COM"));
  h.drive().write("WORK/IN.TXT", "+\\SRC\\ALPHA;\r\n");
  const std::string line = "C:\\BIN\\CAT.COM < C:\\WORK\\IN.TXT > OUT.TXT\r\n";
  h.drive().write("ONE.BAT", "ECHO OFF\r\n" + line);
  h.drive().write("TWO.BAT", "ECHO OFF\r\n" + line + line);
  test::TempDir scratch;

  EXPECT_EQ(run_catching_output("ONE.BAT", scratch), "");
  EXPECT_EQ(h.drive().read("OUT.TXT"), "+\\SRC\\ALPHA;\r\n");
  ASSERT_TRUE(h.drive().exists("TALMOREX.DBX"));
  const std::string log = h.drive().read("TALMOREX.DBX");
  EXPECT_NE(log.find("DOSBox"), std::string::npos) << log;
  EXPECT_EQ(log.find("ALSA"), std::string::npos) << log;
  EXPECT_EQ(h.con().child_text.find("DOSBox"), std::string::npos);

  EXPECT_EQ(run_catching_output("TWO.BAT", scratch), "");
  EXPECT_EQ(h.drive().read("TALMOREX.DBX").size(), 2 * log.size()) << "both DOSBox runs of the build";
  EXPECT_EQ(run_catching_output("ONE.BAT", scratch), "");
  EXPECT_EQ(h.drive().read("TALMOREX.DBX").size(), log.size()) << "replaced by the next build";
}

TEST(BatchInterpreter, ComspecNamesAHostWrapper) {
  ScriptedHost h;
  write_script(h, "WRAP", "pwd > \"$TALMOREX_TEST_OUT\"; echo \"$@\" >> \"$TALMOREX_TEST_OUT\"; "
                          "echo \"$TALMOREX_DRIVES\" >> \"$TALMOREX_TEST_OUT\"\n");
  std::string out = (h.drive().path() / "wrap.log").string();
  setenv("TALMOREX_TEST_OUT", out.c_str(), 1);
  h.env["COMSPEC"] = (h.drive().path() / "WRAP").string();
  h.drive().mkdir("WORK");
  h.reset();
  ASSERT_EQ(change_dir("WORK"), 0);
  EXPECT_EQ(run_batch_file("C:\\WORK\\ML.BAT"), 0);
  unsetenv("TALMOREX_TEST_OUT");
  std::string root = h.drive().path().string();
  EXPECT_EQ(test::read_host_file(out), root + "/WORK\n/C C:\\WORK\\ML.BAT\nC=" + root + "\n");
}

TEST(BatchInterpreter, HostProgramsAreToldTheDrivesTheCurrentDirectoryAndTheProgram) {
  // Both routes: a program line of the built-in interpreter, and COMSPEC.
  const std::string show = "echo \"$TALMOREX_DRIVES|$TALMOREX_CURDIR|$TALMOREX_BIN\"";
  for (const bool comspec : {false, true}) {
    SCOPED_TRACE(comspec ? "COMSPEC" : "built-in");
    ScriptedHost h;
    h.drive().mkdir("WORK/SUB");
    write_script(h, "BIN/SHOW.EXE", show + "\n");
    write_script(h, "WRAP", show + " > ENV.TXT\n");
    if (comspec) h.env["COMSPEC"] = (h.drive().path() / "WRAP").string();
    h.extra_drives = ";D=" + (h.drive().path() / "WORK").string();
    h.reset();
    h.drive().write("WORK/SUB/ML.BAT", "@C:\\BIN\\SHOW.EXE > ENV.TXT\r\n");
    ASSERT_EQ(change_dir("WORK\\SUB"), 0);
    EXPECT_EQ(run_batch_file("C:\\WORK\\SUB\\ML.BAT"), 0);
    const std::string root = h.drive().path().string();
    EXPECT_EQ(h.drive().read("WORK/SUB/ENV.TXT"),
              "C=" + root + ";D=" + root + "/WORK|C:\\WORK\\SUB|" + TALMOREX_BINARY + "\n");
  }
}

// Programs, redirections and DEL reach long host names through their
// aliases, and what the batch file makes gets an upper-case name.
TEST(BatchInterpreter, AliasesOfLongHostNames) {
  ScriptedHost h;
  write_script(h, "My Tools/cat program.exe", "cat\n");
  h.drive().write("Long Folder/response file.mak", "the response\r\n");
  h.drive().write("Long Folder/old messages.ers", "old");
  h.drive().write("ML.BAT", "@ECHO OFF\r\nC:\\MYTOOL~1\\CATPRO~1 < LONGFO~1\\RESPON~1.MAK > longfo~1\\out.txt\r\n"
                            "DEL LONGFO~1\\OLDMES~1.ERS\r\n");
  EXPECT_EQ(run_batch_file("ML.BAT"), 0);
  EXPECT_EQ(h.drive().read("Long Folder/OUT.TXT"), "the response\r\n");
  EXPECT_FALSE(h.drive().exists("Long Folder/old messages.ers"));
}

// The interpreter's answer: 1 when a program that a line names could not be
// started, whatever the programs that ran did themselves.
TEST(BatchInterpreter, AnswerSaysWhetherEveryProgramStarted) {
  struct Case {
    const char* name;
    const char* lines;    // of ML.BAT, after ECHO OFF; empty: no batch file
    const char* comspec;  // a drive file, "-" for none there
    int answer;
  } cases[] = {
      {"ProgramsThatFail", "C:\\BIN\\FAILS.EXE\r\nDEL NOSUCH.TXT\r\n", nullptr, 0},
      {"MissingProgram", "C:\\BIN\\FAILS.EXE\r\nNOSUCH.EXE\r\nECHO after\r\n", nullptr, 1},
      {"DosProgramWithoutDosbox", "C:\\BIN\\DOSPROG.EXE\r\n", nullptr, 1},
      {"MissingInput", "C:\\BIN\\FAILS.EXE < NOSUCH.MAK\r\n", nullptr, 1},
      {"OutputNotCreated", "C:\\BIN\\FAILS.EXE > NODIR\\OUT.TXT\r\n", nullptr, 1},
      {"NoBatchFile", "", nullptr, 1},
      {"Comspec", "NOSUCH.EXE\r\n", "WRAP", 0},
      {"ComspecMissing", "", "-", 1},
  };
  for (const Case& c : cases) {
    ScriptedHost h;
    h.env["PATH"] = "/nonexistent";
    if (c.comspec != nullptr) {
      h.env["COMSPEC"] = std::string(c.comspec) == "-" ? "/nonexistent/wrap" : (h.drive().path() / c.comspec).string();
    }
    h.reset();
    write_script(h, "BIN/FAILS.EXE", "exit 3\n");
    write_script(h, "WRAP", "exit 5\n");
    h.drive().write("BIN/DOSPROG.EXE", std::string("MZ\x90\0", 4));
    if (*c.lines != '\0') h.drive().write("ML.BAT", std::string("ECHO OFF\r\n") + c.lines);
    EXPECT_EQ(run_batch_file("ML.BAT"), c.answer) << c.name;
  }
}

// Nothing the batch file names reaches outside the drive through a link: no
// deletion, no redirection either way.
TEST(BatchInterpreter, LinksOutOfTheDriveLeadNowhere) {
  ScriptedHost h;
  test::TempDir outside;
  outside.write("MY.LIB", "library");
  outside.write("SECRET.TXT", "secret");
  std::filesystem::create_directory_symlink(outside.path(), h.drive().path() / "OUT");
  std::filesystem::create_symlink(outside.path() / "SECRET.TXT", h.drive().path() / "SECRET.TXT");
  write_script(h, "BIN/CAT.EXE", "cat\n");
  h.drive().write("ML.BAT",
                  "@ECHO OFF\r\nDEL C:\\OUT\\MY.LIB\r\nECHO x > C:\\OUT\\R.TXT\r\nECHO y >> SECRET.TXT\r\n"
                  "C:\\BIN\\CAT.EXE < SECRET.TXT > GOT.TXT\r\nC:\\BIN\\CAT.EXE < C:\\OUT\\MY.LIB\r\n");
  EXPECT_EQ(run_batch_file("ML.BAT"), 1);  // redirections that could not be made
  EXPECT_EQ(h.con().child_text, "File not found\r\nFile creation error\r\nFile creation error\r\n"
                                "File not found\r\nFile not found\r\n");
  EXPECT_EQ(outside.read("MY.LIB"), "library");
  EXPECT_EQ(outside.read("SECRET.TXT"), "secret");
  EXPECT_FALSE(outside.exists("R.TXT"));
  EXPECT_EQ(h.drive().read("GOT.TXT"), "");
}

// Whether a process has ended, within a few seconds (a zombie nobody waits
// for counts as ended).
bool process_gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::string stat = test::read_host_file("/proc/" + std::to_string(pid) + "/stat");
    auto paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z')) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A child of a tool's script, in the tool's process group: its pid in
// SLEEPER once it runs (a signal before that could meet the shell between
// its fork and its exec, and be lost).
const std::string kChildOfTheTool =
    "sh -c 'echo $$ > SLEEPER; exec sleep 30' &\nwhile [ ! -s SLEEPER ]; do sleep 0.01; done\n";

// SIGTERM or SIGHUP sent to TALMOREX while a tool runs: the tool's whole
// process group gets it (the tool's own child too), the interpreter waits for
// the tool, runs no further line, deletes the batch file and ends the
// program. The tool here sends the signal itself, to its parent.
TEST(BatchInterpreter, TerminatingSignalsReachTheToolsGroupThenTheProgramEnds) {
  struct Case {
    int signal;
    bool comspec;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
  // The program passes on, and the tool's shell traps, only signals that
  // were not ignored when they started.
  const test::DefaultSignals defaults({SIGTERM, SIGHUP});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.comspec ? ", COMSPEC" : ""));
    ScriptedHost h;
    const std::string sig = std::to_string(c.signal);
    write_script(h, "BIN/TOOL.EXE",
                 "trap 'echo got > TRAPPED; exit 7' " + sig + "\n" + kChildOfTheTool + "kill -" + sig + " $PPID\nwait\n");
    h.drive().write("WORK/ML.BAT", "@ECHO OFF\r\nC:\\BIN\\TOOL.EXE\r\nECHO after > AFTER.TXT\r\n");
    if (c.comspec) {
      h.env["COMSPEC"] = (h.drive().path() / "BIN/TOOL.EXE").string();
      h.reset();
    }
    int status = -1;
    try {
      (void)run_batch_file("C:\\WORK\\ML.BAT");  // not reached: the program ends
    } catch (const EndSignal& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 128 + c.signal);
    EXPECT_EQ(h.drive().read("TRAPPED"), "got\n");
    EXPECT_TRUE(process_gone(static_cast<pid_t>(std::stol(h.drive().read("SLEEPER")))));
    EXPECT_FALSE(h.drive().exists("AFTER.TXT"));
    EXPECT_FALSE(h.drive().exists("WORK/ML.BAT"));
    EXPECT_EQ(h.con().abandons, 1);
  }
}

}  // namespace
}  // namespace tx
