// The librarian's speed beside outside programs, in one run, each a process
// of its own with its output thrown away:
// - `talmorex lib --list` and `objconv -ds` (which also looks every PUBLIC
//   up in the dictionary) on one library of 9000 PUBLIC names;
// - `talmorex lib` writing a new library of 500 modules and `cat` reading
//   the same 500 object files (the disk synced before each write, so that
//   the librarian's own flush of its file is timed, not one of other
//   writes).
// objconv is built from ../shared/peers into the build tree when missing;
// without it that row is left out.
// With --drive the files are written below DIR and nothing is timed (for
// timing or profiling one part by hand).
//   bench_librarian [runs]
//   bench_librarian --drive DIR
#include <fcntl.h>
#include <spawn.h>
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
#include "support/peers.h"
#include "support/support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace omf = tx::test::omf;
using Clock = std::chrono::steady_clock;

constexpr int kListModules = 90;
constexpr int kListNames = 100;  // a module: 9000 in all
constexpr int kWriteModules = 500;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the program in dir with this environment, stdin, stdout and stderr
// on /dev/null; the exit status, -1 when it could not start.
int run_quietly(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir) {
  std::vector<char*> argv;
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e = env;
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double timed(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir) {
  const auto start = Clock::now();
  const int status = run_quietly(args, env, dir);
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != 0) {
    std::fprintf(stderr, "%s exited with %d\n", args[0].c_str(), status);
    std::exit(1);
  }
  return s;
}

// objconv from the build tree, built there from ../shared/peers when missing.
std::string objconv() {
  std::string why;
  return tx::test::peer("objconv", why);
}

std::string module_name(const char* prefix, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%04d", prefix, i);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const bool drive_only = argc > 2 && std::string(argv[1]) == "--drive";
  const int runs = argc > 1 && !drive_only ? std::max(1, std::atoi(argv[1])) : 9;
  tx::test::TempDir temp;
  const fs::path root = drive_only ? fs::absolute(argv[2]) : temp.path();
  fs::create_directories(root);
  auto write_file = [&root](const std::string& rel, const omf::Bytes& bytes) {
    fs::create_directories((root / rel).parent_path());
    std::FILE* f = std::fopen((root / rel).c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::exit(1);
  };
  const std::vector<std::string> env = {"TALMOREX_DRIVES=C=" + root.string(), "PATH=/usr/bin:/bin"};
  const std::string talmorex = TALMOREX_BINARY;

  // The library of 9000 names, written by the librarian under test.
  std::vector<std::string> make = {talmorex, "lib", "BIG"};
  for (int m = 0; m < kListModules; ++m) {
    omf::ModuleParts parts;
    parts.name = module_name("L", m) + ".ASM";
    parts.data_bytes = 1600;
    for (int k = 0; k < kListNames; ++k) parts.publics.push_back("P" + std::to_string(m * kListNames + k));
    write_file("LIST/" + module_name("L", m) + ".OBJ", omf::make_module(parts));
    make.push_back("+LIST\\" + module_name("L", m));
  }
  make.back() += ";";
  timed(make, env, root);

  // 500 object files of about 4 KB and 10 PUBLIC names each.
  std::vector<std::string> write = {talmorex, "lib", "NEW"};
  std::vector<std::string> cat = {"/bin/cat"};
  std::uintmax_t bytes = 0;
  for (int m = 0; m < kWriteModules; ++m) {
    omf::ModuleParts parts;
    parts.name = "C:\\SRC\\" + module_name("W", m) + ".BAS";
    parts.data_bytes = 4000;
    for (int k = 0; k < 10; ++k) parts.publics.push_back("W" + std::to_string(m) + "_" + std::to_string(k));
    parts.externals = {"B$PRNT", "B$CEND"};
    const auto obj = omf::make_module(parts);
    bytes += obj.size();
    write_file("OBJ/" + module_name("W", m) + ".OBJ", obj);
    write.push_back("+OBJ\\" + module_name("W", m));
    cat.push_back("OBJ/" + module_name("W", m) + ".OBJ");
  }
  write.back() += ";";
  if (drive_only) {
    std::printf("%s: BIG.LIB, OBJ\\W0000.OBJ to W%04d.OBJ\n", root.c_str(), kWriteModules - 1);
    return 0;
  }

  const std::string dumper = objconv();
  std::vector<double> t_list, t_objconv, t_write, t_cat;
  for (int r = 0; r < runs; ++r) {
    t_list.push_back(timed({talmorex, "lib", "--list", "BIG.LIB"}, env, root));
    if (!dumper.empty()) t_objconv.push_back(timed({dumper, "-ds", "BIG.LIB"}, env, root));
    fs::remove(root / "NEW.LIB");
    // The librarian makes its library durable before it renames it; the
    // disk is to hold nothing else unwritten meanwhile (the object files
    // just made, the last library), which that would be charged with.
    ::sync();
    t_write.push_back(timed(write, env, root));
    t_cat.push_back(timed(cat, env, root));
  }
  std::printf("median of %d runs\n", runs);
  const double list = median(t_list);
  std::printf("lib --list, %d names in %d modules:  %8.2f ms", kListModules * kListNames, kListModules, list * 1e3);
  if (!t_objconv.empty()) {
    const double o = median(t_objconv);
    std::printf("   objconv -ds: %8.2f ms   (%.2fx objconv)\n", o * 1e3, list / o);
  } else {
    std::printf("   objconv -ds: not built (no ../shared/peers)\n");
  }
  const double w = median(t_write), c = median(t_cat);
  std::printf("lib writing %d modules (%.1f MB):  %8.2f ms   cat of the files: %8.2f ms   (%.2fx cat)\n", kWriteModules,
              static_cast<double>(bytes) / (1024.0 * 1024.0), w * 1e3, c * 1e3, w / c);
  return 0;
}
