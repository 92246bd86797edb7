// Directory listing speed: DIRFIRST/DIRNEXT over a directory of [files]
// entries, read afresh each run (the program's listings are dropped), once
// with 8.3 names and once with long names that all get DOSBox aliases of one
// beginning (VERYLO~1.OBJ ... VERY~100.OBJ ...), the worst case of the alias
// numbering. Also the alias rule alone on the same names in memory.
//   bench_listing [runs] [files]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One directory search over the whole directory, read afresh; the number of
// names it gave.
int list_all(const std::string& dir) {
  tx::reset_platform_state();  // the listings kept so far go
  int names = 0;
  std::string buf;
  for (int err = tx::DIRFIRST(dir + "\\*.*", 0, buf); err == 0; err = tx::DIRNEXT(buf)) ++names;
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;

  tx::test::ScriptedHost host;
  std::vector<std::string> long_names;
  for (int i = 0; i < files; ++i) {
    char short_name[16];
    std::snprintf(short_name, sizeof short_name, "S%06d.OBJ", i);
    host.drive().write(std::string("SHORT/") + short_name, "");
    long_names.push_back("verylongname of module " + std::to_string(i) + ".obj");
    host.drive().write("LONG/" + long_names.back(), "");
  }

  for (const char* dir : {"\\SHORT", "\\LONG"}) {
    std::vector<double> times;
    int names = 0;
    for (int r = 0; r < runs; ++r) {
      const auto start = Clock::now();
      names = list_all(dir);
      times.push_back(seconds_since(start));
    }
    std::printf("%-6s %d entries, %d listed: %.2f ms (median of %d runs)\n", dir, files, names,
                median(times) * 1000, runs);
  }
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    const auto shown = tx::dosbox_short_names(long_names);
    times.push_back(seconds_since(start));
    if (shown.size() != long_names.size()) return 1;
  }
  std::printf("alias rule alone on %d long names: %.2f ms\n", files, median(times) * 1000);
  return 0;
}
