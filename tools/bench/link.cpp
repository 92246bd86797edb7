// talmorex link beside talmorex needs, in one run, each a process of its
// own with its output thrown away: the largest BASIC program object of the
// corpus resolved against the largest run-time library of the corpus
// (BCOM45.LIB), against needs on the same object file (which reads no
// library), with the median of several runs and the peak resident size of
// each. link should take at most three times as long as needs.
// The corpus is read in place (drive D:); without it nothing is measured.
//   bench_link [runs]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/omf.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
namespace omf = tx::test::omf;
using Clock = std::chrono::steady_clock;

struct Run {
  double ms = 0;
  long kib = 0;
  int status = -1;
};

// The program in dir with this environment, stdin, stdout and stderr on
// /dev/null.
Run run(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::fflush(stdout);  // not twice, through the child
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "r", stdin) == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr || chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  Run r;
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.kib = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The median time of the runs, the largest peak, the last status.
Run measured(int runs, const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir) {
  std::vector<double> times;
  Run last;
  long kib = 0;
  for (int i = 0; i < runs; ++i) {
    last = run(args, env, dir);
    times.push_back(last.ms);
    kib = std::max(kib, last.kib);
  }
  std::sort(times.begin(), times.end());
  last.ms = times[times.size() / 2];
  last.kib = kib;
  return last;
}

void report(const char* what, const Run& r) {
  std::printf("  %-46s %8.1f ms %8ld KiB  (status %d)\n", what, r.ms, r.kib, r.status);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const fs::path corpus(TALMOREX_CORPUS_DIR);
  const fs::path runtime = corpus / "dewittn__qbasic-90s-time-capsule";
  const fs::path library = runtime / "BCOM45.LIB";
  // The BASIC program objects of the corpus (SOURCES.md): the largest.
  fs::path object;
  for (const char* dir : {"dewittn__qbasic-90s-time-capsule", "cobol5__qbasic-2", "melvinzhang__qbasic-progs",
                          "HiTechCharles__QBasic_AppsGames"}) {
    if (!fs::exists(corpus / dir)) continue;
    for (const auto& e : fs::directory_iterator(corpus / dir)) {
      if (e.path().extension() != ".OBJ") continue;
      if (object.empty() || fs::file_size(e.path()) > fs::file_size(object)) object = e.path();
    }
  }
  if (object.empty() || !fs::exists(library)) {
    std::printf("no corpus at %s: nothing measured\n", corpus.c_str());
    return 0;
  }
  // Drive C: holds a database, which needs reads (and link too); its one
  // module has more PUBLIC names than the object file has EXTERNALs, as
  // choice 4 wants. Drive D: is the object file's directory, read in place.
  tx::test::TempDir drive;
  omf::ModuleParts parts;
  parts.name = "FILLER.BAS";
  for (int i = 0; i < 500; ++i) parts.publics.push_back("FILLER" + std::to_string(i));
  drive.write("FILLER.OBJ", omf::make_module(parts));
  const std::vector<std::string> env = {"TALMOREX_DRIVES=C=" + drive.path().string() + ";D=" + object.parent_path().string() +
                                            ";E=" + runtime.string(),
                                        "PATH=/usr/bin:/bin"};
  const std::string program = TALMOREX_BINARY;
  if (run({program, "build"}, env, drive.path()).status != 0) {
    std::fprintf(stderr, "the database could not be built\n");
    return 1;
  }
  const std::string obj = "D:\\" + object.filename().string();
  std::printf("%s (%ju bytes) and E:\\BCOM45.LIB (%ju bytes), median of %d runs\n", object.filename().c_str(),
              static_cast<std::uintmax_t>(fs::file_size(object)), static_cast<std::uintmax_t>(fs::file_size(library)),
              runs);
  const Run needs = measured(runs, {program, "needs", obj}, env, drive.path());
  const Run link = measured(runs, {program, "link", obj, "E:\\BCOM45.LIB"}, env, drive.path());
  report(("talmorex needs " + obj).c_str(), needs);
  report(("talmorex link " + obj + " E:\\BCOM45.LIB").c_str(), link);
  report("  the same --json", measured(runs, {program, "link", obj, "E:\\BCOM45.LIB", "--json"}, env, drive.path()));
  report("  the same --dot", measured(runs, {program, "link", obj, "E:\\BCOM45.LIB", "--dot"}, env, drive.path()));
  const double ratio = link.ms / needs.ms;
  std::printf("link / needs: %.2f (at most 3: %s)\n", ratio, ratio <= 3.0 ? "yes" : "NO");
  return 0;
}
