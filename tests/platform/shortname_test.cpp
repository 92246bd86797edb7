// DOSBox's short names for host entries: the rule as a table, and the
// listings and files of DOSBox itself beside the program's, where DOSBox is
// installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace tx {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_of(const std::vector<std::string>& host_names) {
  std::vector<std::string> names;
  for (const DosboxName& n : dosbox_short_names(host_names)) names.push_back(n.name);
  return names;
}

TEST(DosboxNames, Rule) {
  struct Case {
    const char* what;
    std::vector<std::string> host;  // in the order the host lists them
    std::vector<std::string> dos;
  } cases[] = {
      {"long names",
       {"HiTechCharles__QBasic_AppsGames", "my objects", "verylongname.obj", "Long Directory Name"},
       {"HITECH~1", "MYOBJE~1", "VERYLO~1.OBJ", "LONGDI~1"}},
      {"blanks go, and make an alias", {"a b.obj", "name.o b j", " lead", "tail "},
       {"AB~1.OBJ", "NAME~1.OBJ", "LEAD~1", "TAIL~1"}},
      {"several periods", {"a.b.c", "long.name.with.dots.obj", "x.y.", "trail.", "ab.c.d", "archive.tar.gz"},
       {"A.B.C", "LONG~1.OBJ", "X.Y", "TRAIL", "AB.C.D", "ARCHIV~1.GZ"}},
      {"8.3 names in lower case", {"readme.txt", "Makefile", "main.c"}, {"README.TXT", "MAKEFILE", "MAIN.C"}},
      {"leading periods", {".hidden", ".profile.d", "..two", ".git", ".a.b", "....."},
       {"HIDDEN~1", "PROFIL~1.D", "TWO~1", ".GIT", ".A.B", "~1"}},
      {"characters DOS does not allow stay", {"a+b.obj", "x=y", "a[1].obj", "a;b", "caf\xc3\xa9.obj"},
       {"A+B.OBJ", "X=Y", "A[1].OBJ", "A;B", "CAF\xc3\xa9.OBJ"}},
      {"long extensions", {"file.text", "abcdefgh.text", "abcdefgh.objx", "a.html"},
       {"FILE~1.TEX", "ABCDEF~1.TEX", "ABCDEF~2.OBJ", "A~1.HTM"}},
      {"names in another case", {"readme.txt", "README.TXT", "Readme.Txt"},
       {"README.TXT", "README~1.TXT", "README~2.TXT"}},
      {"numbers in the host's order, not by name", {"verylongname2.obj", "verylongname1.obj"},
       {"VERYLO~1.OBJ", "VERYLO~2.OBJ"}},
      {"an 8.3 name like an alias, after the alias", {"verylongname.obj", "VERYLO~1.OBJ"},
       {"VERYLO~1.OBJ", "VERYLO~2.OBJ"}},
      {"an 8.3 name like an alias, before it", {"VERYLO~1.OBJ", "verylongname.obj"},
       {"VERYLO~1.OBJ", "VERYLO~1.OBJ"}},
      // The search for the number meets ABCDEF~1.TEX first and stops short of AB~1.CD.
      {"the search's path decides", {"ab.c d", "abcdefgh.text", "a b.obj"}, {"AB~1.CD", "ABCDEF~1.TEX", "AB~1.OBJ"}},
      {"the directory's own entries", {".", "x", ".."}, {".", "X", ".."}},
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(c.host), c.dos) << c.what;
}

TEST(DosboxNames, NumbersPastNineTakeRoomFromTheName) {
  std::vector<std::string> host;
  for (int i = 0; i < 101; ++i) host.push_back("verylongname" + std::to_string(1000 + i) + ".obj");
  const std::vector<std::string> dos = names_of(host);
  EXPECT_EQ(dos[0], "VERYLO~1.OBJ");
  EXPECT_EQ(dos[8], "VERYLO~9.OBJ");
  EXPECT_EQ(dos[9], "VERYL~10.OBJ");
  EXPECT_EQ(dos[98], "VERYL~99.OBJ");
  EXPECT_EQ(dos[99], "VERY~100.OBJ");
  EXPECT_EQ(dos[100], "VERY~101.OBJ");
}

// After ten names of one beginning, the search compares five characters:
// its path through the neighbours VERYLP~1 and VERYLZ~1 gives three entries
// VERYL~10.OBJ, of which DOSBox reaches one (seen so in DOSBox's DIR and TYPE).
TEST(DosboxNames, OneNameForSeveralEntriesReachesOne) {
  const std::vector<std::string> host = {
      "verylongname09.obj", "verylongname10.obj", "verylongname06.obj", ".", "verylpname.obj", "verylzname.obj",
      "verylongname07.obj", "..", "verylongname02.obj", "verylongname08.obj", "verylongname00.obj",
      "verylongname11.obj", "verylongname01.obj", "verylongname04.obj", "verylongname03.obj",
      "verylongname05.obj"};
  const std::vector<DosboxName> dos = dosbox_short_names(host);
  std::map<std::string, std::vector<std::string>> by_name;
  std::vector<std::string> reached;
  for (std::size_t i = 0; i < host.size(); ++i) {
    by_name[dos[i].name].push_back(host[i]);
    if (dos[i].reached) reached.push_back(host[i]);
  }
  EXPECT_EQ(by_name["VERYLP~1.OBJ"], std::vector<std::string>{"verylpname.obj"});
  EXPECT_EQ(by_name["VERYLZ~1.OBJ"], std::vector<std::string>{"verylzname.obj"});
  EXPECT_EQ(by_name["VERYL~10.OBJ"],
            (std::vector<std::string>{"verylongname04.obj", "verylongname03.obj", "verylongname05.obj"}));
  EXPECT_EQ(reached.size(), host.size() - 2);
  EXPECT_EQ(std::count(reached.begin(), reached.end(), "verylongname04.obj"), 1);
  EXPECT_EQ(std::count(reached.begin(), reached.end(), "verylongname03.obj"), 0);
}

// ---- Beside DOSBox ---------------------------------------------------------------

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

struct DirCase {
  const char* what;
  std::vector<std::string> entries;  // "name" a file, "name/" a directory
};

std::vector<DirCase> dir_cases() {
  std::vector<DirCase> cases = {
      {"long names", {"HiTechCharles__QBasic_AppsGames/", "my objects/", "verylongname.obj", "Long Directory Name/"}},
      {"blanks", {"a b.obj", "name.o b j", " lead", "tail ", "dir with space/"}},
      {"several periods", {"a.b.c", "long.name.with.dots.obj", "x.y.", "trail.", "ab.c.d", "archive.tar.gz"}},
      {"lower case", {"readme.txt", "Makefile", "main.c", "UPPER.TXT", "src/"}},
      {"leading periods", {".hidden", ".profile.d", "..two", ".git/", ".a.b", "....."}},
      {"characters DOS does not allow", {"a+b.obj", "x=y", "a[1].obj", "a;b", "a,b", "caf\xc3\xa9.obj", "ok!#.obj"}},
      {"long extensions", {"file.text", "abcdefgh.text", "abcdefgh.objx", "a.html"}},
      {"names in another case", {"readme.txt", "README.TXT", "Readme.Txt", "Dir/", "DIR.TXT"}},
      {"8.3 names like aliases", {"VERYLO~1.OBJ", "VERYLO~2.OBJ", "verylongname.obj", "verylongfile.obj"}},
  };
  DirCase many{"names that share their first characters", {}};
  for (int i = 0; i < 24; ++i) many.entries.push_back("verylongname" + std::to_string(10 + i) + ".obj");
  many.entries.insert(many.entries.end(), {"verylzname.obj", "verylpname.obj", "verylaname.obj", "very long/"});
  cases.push_back(many);
  DirCase hundred{"more than a hundred", {}};
  for (int i = 0; i < 104; ++i) hundred.entries.push_back("verylongname" + std::to_string(1000 + i) + ".obj");
  cases.push_back(hundred);
  return cases;
}

// Every file holds its own host name; every directory a file ID that does.
void make_case(const test::TempDir& top, const std::string& dir, const DirCase& c) {
  top.mkdir(dir);
  for (const std::string& e : c.entries) {
    if (e.back() == '/') {
      const std::string name = e.substr(0, e.size() - 1);
      top.write(dir + "/" + name + "/ID", "=" + name + "\r\n");
    } else {
      top.write(dir + "/" + e, "=" + e + "\r\n");
    }
  }
}

std::vector<std::string> our_listing(const std::string& dir) {
  std::vector<std::string> names;
  std::string buf;
  for (int mask : {0, 16}) {
    for (int err = DIRFIRST(dir + "\\*.*", mask, buf); err == 0; err = DIRNEXT(buf)) {
      std::string name = buf.substr(0, buf.find('\0'));
      if (name != "." && name != "..") names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first line of a file as the program reads it, or why not.
std::string our_first_line(const std::string& name) {
  if (open_input(1, name) != 0) return "(not opened)";
  std::string line;
  if (!read_line(1, line)) line.clear();  // an empty file: an empty line
  close_file(1);
  return line;
}

TEST(DosboxNames, TheSameAsDosboxShowsAndOpens) {
  const std::string dosbox = find_on_path("dosbox");
  if (dosbox.empty()) GTEST_SKIP() << "DOSBox is not installed: the names are not compared with its own";
  test::ScriptedHost h;
  test::TempDir out;
  const std::vector<DirCase> cases = dir_cases();
  // One DOSBox run over every case: the listing, then each file the
  // program sees, read by DOSBox under the same name.
  std::string batch = "@ECHO OFF\r\n";
  std::vector<std::vector<std::string>> ours(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string dir = "T" + std::to_string(10 + i);
    make_case(h.drive(), dir, cases[i]);
    ours[i] = our_listing("\\" + dir);
    batch += "ECHO ---- " + dir + " >> D:\\OUT.TXT\r\nDIR /B C:\\" + dir + " >> D:\\OUT.TXT\r\n";
    for (const std::string& name : ours[i]) {
      std::string file = "C:\\" + dir + "\\" + name;
      if (!FILEEXST(file)) file += "\\ID";
      batch += "ECHO ---- " + file + " >> D:\\OUT.TXT\r\nTYPE " + file + " >> D:\\OUT.TXT\r\n";
    }
  }
  out.write("RUN.BAT", batch);
  out.write("DOSBOX.CNF",
            "[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n[midi]\nmpu401=none\n"
            "mididevice=none\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n[sblaster]\nsbtype=none\n"
            "oplmode=none\n[gus]\ngus=false\n");
  const test::Result r = test::run_process(
      "/usr/bin/timeout",
      {"120", dosbox, "-conf", (out.path() / "DOSBOX.CNF").string(), "-noconsole", "-c",
       "MOUNT C \"" + h.drive().path().string() + "\"", "-c", "MOUNT D \"" + out.path().string() + "\"", "-c",
       "CALL D:\\RUN.BAT", "-c", "EXIT"},
      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + out.path().string(), "PATH=/usr/bin:/bin"},
      out.path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(out.exists("OUT.TXT")) << r.out << r.err;

  // What DOSBox wrote, under each ECHO line.
  std::map<std::string, std::vector<std::string>> said;
  std::stringstream lines(out.read("OUT.TXT"));
  std::string line;
  std::string under;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("---- ", 0) == 0) {
      under = line.substr(5);
      while (!under.empty() && under.back() == ' ') under.pop_back();
      said[under];
    } else if (!line.empty()) {
      said[under].push_back(line);
    }
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string dir = "T" + std::to_string(10 + i);
    // DOSBox also lists names that DOS cannot open (A+B.OBJ, A.B.C): the
    // program does not.
    std::vector<std::string> shown;
    for (const std::string& name : said[dir]) {
      if (is_dos_name(name)) shown.push_back(name);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(ours[i], shown);
    for (const std::string& name : ours[i]) {
      std::string file = "C:\\" + dir + "\\" + name;
      if (!FILEEXST(file)) file += "\\ID";
      const std::vector<std::string>& typed = said[file];
      EXPECT_EQ(typed.empty() ? "(nothing)" : typed.front(), our_first_line(file)) << file;
    }
  }
}

}  // namespace
}  // namespace tx
