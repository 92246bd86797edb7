// The command interpreter: the built-in one with host programs and DOS
// programs, and COMSPEC naming a host wrapper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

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
  run_batch_file("C:\\WORK\\ML.BAT");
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
  run_batch_file("ML.BAT");
  EXPECT_EQ(h.drive().read("OUT.TXT"), "[one]\n[$(touch]\n[PWNED)]\n[`x`]\n[;rm]\n");
  EXPECT_FALSE(h.drive().exists("PWNED"));
}

TEST(BatchInterpreter, DosProgramWithoutDosbox) {
  ScriptedHost h;
  h.env["PATH"] = "/nonexistent";
  h.reset();
  h.drive().write("BIN/LINK.EXE", std::string("MZ\x90\0", 4));
  h.drive().write("ML.BAT", "ECHO OFF\r\nC:\\BIN\\LINK.EXE < QUICKLIB.MQL > LIBLINK.ERS\r\nECHO after\r\n");
  run_batch_file("ML.BAT");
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
  run_batch_file("C:\\WORK\\ML.BAT");
  EXPECT_EQ(h.drive().read("WORK/LIBLINK.ERS"), "/Q /SEG:96 +\\SRC\\ALPHA,C:\\LIB\\MY.QLB,,BQLB40.LIB;\r\n");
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
  run_batch_file("C:\\WORK\\ML.BAT");
  unsetenv("TALMOREX_TEST_OUT");
  std::string root = h.drive().path().string();
  EXPECT_EQ(test::read_host_file(out), root + "/WORK\n/C C:\\WORK\\ML.BAT\nC=" + root + "\n");
}

}  // namespace
}  // namespace tx
