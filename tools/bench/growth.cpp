// How the database build grows with the number of modules: N = 125, 250 and
// 500 modules on dense dependency graphs (each module needs 20 to 50 others
// picked at random, so requirements run in cycles, and now and then one of
// its own names), 10 PUBLIC names a module. The whole build (TMLBMAKE through
// the scripted console) is timed and shown per module: a cost per module
// that more than doubles from one N to the next grows faster than N squared
// in all. The peak memory of the process comes last.
//   bench_growth [runs]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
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

constexpr int kNames = 10;
constexpr int kPerDirectory = 250;  // a directory may hold 256 object files

std::string public_name(int module, int j) { return "M" + std::to_string(module) + "P" + std::to_string(j); }

void write_drive(const tx::test::TempDir& drive, int modules) {
  std::mt19937 rng(static_cast<unsigned>(modules));
  std::uniform_int_distribution<int> needs(20, 50);
  std::uniform_int_distribution<int> any_module(0, modules - 1);
  std::uniform_int_distribution<int> any_name(0, kNames - 1);
  for (int m = 0; m < modules; ++m) {
    omf::ModuleParts parts;
    parts.name = "MOD" + std::to_string(m) + ".BAS";
    for (int j = 0; j < kNames; ++j) parts.publics.push_back(public_name(m, j));
    std::vector<int> others;
    for (int count = needs(rng); static_cast<int>(others.size()) < count;) {
      const int other = any_module(rng);
      if (std::find(others.begin(), others.end(), other) == others.end()) others.push_back(other);
    }
    for (int other : others) parts.externals.push_back(public_name(other, any_name(rng)));
    char path[32];
    std::snprintf(path, sizeof path, "LIB%d/MOD%03d.OBJ", m / kPerDirectory, m);
    drive.write(path, omf::make_module(parts));
  }
}

double time_build(int modules) {
  tx::test::ScriptedHost host({"F10", "Esc"});
  write_drive(host.drive(), modules);
  // As a drive has them, the directories have not changed in the last
  // moment (the platform keeps a listing once its last change lies 50 ms back).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tx::reset_tag_direction();
  tx::IndexTable table{};
  const auto start = Clock::now();
  tx::TMLBMAKE(table);
  const double t = std::chrono::duration<double>(Clock::now() - start).count();
  tx::close_all_files();
  tx::PointerRecord ptr;
  if (tx::read_pointer_file(ptr) != tx::doserr::kOk) std::fprintf(stderr, "TALMOREX.PTR could not be read\n");
  if (ptr.module_count != modules) std::fprintf(stderr, "built %d modules of %d\n", ptr.module_count, modules);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("database build on dense graphs (20 to 50 modules needed by each), best of %d runs\n", runs);
  double previous = 0;
  for (int modules : {125, 250, 500}) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) best = std::min(best, time_build(modules));
    const double per_module = best * 1e6 / modules;
    std::printf("N = %3d: %8.1f ms, %8.1f us per module", modules, best * 1000, per_module);
    if (previous > 0) std::printf("  (%.2fx the smaller N)", per_module / previous);
    std::printf("\n");
    previous = per_module;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
