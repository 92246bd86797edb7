// Database build speed: 500 object files of 60 PUBLIC names each, most with
// 60 EXTERNAL names that are the PUBLIC names of the next module of its chain
// (ten chains 50 modules deep), about 30000 names in all. The whole build
// (TMLBMAKE through the scripted console: F10 tags every directory, Esc
// starts) is timed beside reading the same files twice with cat (one cat
// for all files, and one per file), and the peak memory of the process is
// reported. So is `talmorex build` run as a process of its own on the same
// files, start-up and exit included. With --drive the object files are
// written below DIR and nothing is timed (for timing the same build by hand,
// or in a terminal: tools/bench/build_tmux.sh).
//   bench_build [runs]
//   bench_build --drive DIR
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "support/omf.h"
#include "support/support.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace omf = tx::test::omf;

constexpr int kModules = 500;
constexpr int kChain = 50;
constexpr int kNames = 60;
constexpr int kPerDirectory = 250;  // a directory may hold 256 object files

std::string public_name(int module, int j) { return "M" + std::to_string(module) + "P" + std::to_string(j); }

std::string relative_path(int module) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "LIB%d/MOD%03d.OBJ", module / kPerDirectory, module);
  return buf;
}

// Makes the object files and hands each, with its path below the drive
// root, to write.
template <typename Write>
void write_modules(const Write& write, std::vector<std::string>& relative_paths) {
  for (int m = 0; m < kModules; ++m) {
    omf::ModuleParts parts;
    parts.name = "MOD" + std::to_string(m) + ".BAS";
    parts.data_bytes = 2048;
    for (int j = 0; j < kNames; ++j) parts.publics.push_back(public_name(m, j));
    if (m % kChain != kChain - 1) {
      for (int j = 0; j < kNames; ++j) parts.externals.push_back(public_name(m + 1, j));
    }
    write(relative_path(m), omf::make_module(parts));
    relative_paths.push_back(relative_path(m));
  }
}

void write_drive(const tx::test::TempDir& drive, std::vector<std::string>& host_paths) {
  std::vector<std::string> relative;
  write_modules([&](const std::string& r, const omf::Bytes& b) { drive.write(r, b); }, relative);
  for (const auto& r : relative) host_paths.push_back((drive.path() / r).string());
}

// The same files below a directory of the caller's.
int write_drive_at(const std::filesystem::path& root) {
  std::vector<std::string> relative;
  bool ok = true;
  write_modules(
      [&](const std::string& r, const omf::Bytes& b) {
        const auto path = root / r;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        ok = ok && out.good();
      },
      relative);
  return ok ? 0 : 1;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double time_cat_twice(const std::vector<std::string>& paths) {
  std::string command = "cat";
  for (const auto& p : paths) command += " '" + p + "'";
  command += " > /dev/null";
  const auto start = Clock::now();
  for (int pass = 0; pass < 2; ++pass) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
  }
  return seconds_since(start);
}

// The same with one cat per file, as a script reading them one by one would.
double time_cat_each_twice(const std::vector<std::string>& paths) {
  std::string command = "for f in";
  for (const auto& p : paths) command += " '" + p + "'";
  command += "; do cat \"$f\"; done > /dev/null";
  const auto start = Clock::now();
  for (int pass = 0; pass < 2; ++pass) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
  }
  return seconds_since(start);
}

double time_build(int& n, int& p) {
  tx::test::ScriptedHost host({"F10", "Esc"});
  std::vector<std::string> paths;
  write_drive(host.drive(), paths);
  // A drive's directories have not changed in the last moment: the platform
  // keeps the listing of a directory only once its last change lies 50 ms
  // back, and a build straight after writing the files would read the
  // listings anew for every file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tx::reset_tag_direction();
  tx::IndexTable table{};
  const auto start = Clock::now();
  tx::TMLBMAKE(table);
  const double t = seconds_since(start);
  tx::close_all_files();
  tx::PointerRecord ptr;
  if (tx::read_pointer_file(ptr) != tx::doserr::kOk) std::fprintf(stderr, "TALMOREX.PTR could not be read\n");
  n = ptr.module_count;
  p = ptr.public_count;
  return t;
}

// `talmorex build` in the drive's directory, its output thrown away; the
// peak memory of that process comes back in kib.
double time_command_build(int& n, int& p, long& kib) {
  tx::test::TempDir drive;
  std::vector<std::string> paths;
  write_drive(drive, paths);
  // As above: directories that have just changed are listed afresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string mapping = "TALMOREX_DRIVES=C=" + drive.path().string();
  char* const environment[] = {mapping.data(), nullptr};
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (chdir(drive.path().c_str()) != 0) _exit(126);
    execle(TALMOREX_BINARY, TALMOREX_BINARY, "build", static_cast<char*>(nullptr), environment);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double t = seconds_since(start);
  kib = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "talmorex build failed\n");
  const std::string ptr = tx::test::read_host_file(drive.path() / "TALMOREX.PTR");
  n = ptr.size() == 4 ? static_cast<unsigned char>(ptr[0]) | (static_cast<unsigned char>(ptr[1]) << 8) : 0;
  p = ptr.size() == 4 ? static_cast<unsigned char>(ptr[2]) | (static_cast<unsigned char>(ptr[3]) << 8) : 0;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--drive") return write_drive_at(argv[2]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  double best_build = 1e9;
  double best_cat = 1e9;
  double best_cat_each = 1e9;
  int n = 0;
  int p = 0;
  for (int r = 0; r < runs; ++r) {
    best_build = std::min(best_build, time_build(n, p));
    // The same files on a drive of their own, read twice by cat.
    tx::test::TempDir drive;
    std::vector<std::string> paths;
    write_drive(drive, paths);
    best_cat = std::min(best_cat, time_cat_twice(paths));
    best_cat_each = std::min(best_cat_each, time_cat_each_twice(paths));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("modules %d, public names %d (best of %d runs)\n", n, p, runs);
  std::printf("build:            %8.1f ms\n", best_build * 1000);
  std::printf("cat twice:        %8.1f ms\n", best_cat * 1000);
  std::printf("ratio:            %8.2f\n", best_build / best_cat);
  std::printf("cat each, twice:  %8.1f ms (one cat per file)\n", best_cat_each * 1000);
  std::printf("peak memory:      %8ld KiB\n", usage.ru_maxrss);
  bool whole = n == kModules && p == kModules * kNames;
  double best_command = 1e9;
  long command_kib = 0;
  int cn = 0;
  int cp = 0;
  for (int r = 0; r < runs; ++r) best_command = std::min(best_command, time_command_build(cn, cp, command_kib));
  std::printf("talmorex build:   %8.1f ms (the program as a process)\n", best_command * 1000);
  std::printf("ratio to cat:     %8.2f\n", best_command / best_cat);
  std::printf("its peak memory:  %8ld KiB\n", command_kib);
  whole = whole && cn == kModules && cp == kModules * kNames;
  return whole ? 0 : 1;
}
