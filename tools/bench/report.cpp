// The All-mode cross-reference report to a file (choice 2, F, A) over a
// database of 500 modules and 30000 PUBLIC names, against cat writing a file
// of the same size in the same run, and the peak memory of the process.
//   bench_report [runs]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/scriptcon.h"
#include "support/support.h"
#include "xrefview/xrefview.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kModules = 500;
constexpr int kPublics = 30000;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Names in random order (the tree's depth is that of a random insertion
// order), 60 to a module; each module needs up to 40 others.
bool write_database() {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> length(5, 16);
  std::uniform_int_distribution<int> module(1, kModules);
  std::uniform_int_distribution<int> needs(0, 40);

  tx::IndexTable table{};
  tx::KEYFCRET(1, tx::kIndexBase, tx::kIndexKeyLength);
  tx::KEYFOPEN(1, tx::kIndexBase, table);
  for (int i = 0; i < kPublics; ++i) {
    std::string name;
    for (int n = length(rng); n > 0; --n) name += static_cast<char>(letter(rng));
    if (tx::KEYFINST(1, table, name, i / (kPublics / kModules) + 1) != tx::keyins::kInserted) return false;
  }
  if (tx::KEYFCLOS(1, table) != tx::doserr::kOk) return false;

  const int odb = tx::FREEFILE();
  if (tx::open_module_file(odb, kModules) != tx::doserr::kOk) return false;
  for (int m = 1; m <= kModules; ++m) {
    tx::ModuleRecord rec = tx::empty_module(kModules);
    char path[64];
    std::snprintf(path, sizeof path, "\\LIB\\DIR%02d\\MODULE%03d.OBJ", m % 17, m);
    rec.set_path(path);
    rec.flag = tx::odbrec::kFlagResolved;
    for (int n = needs(rng); n > 0; --n) {
      const int j = module(rng);
      if (j != m) rec.needed[static_cast<std::size_t>(j) - 1] = 1;
    }
    if (tx::write_module(odb, kModules, m, rec) != tx::doserr::kOk) return false;
  }
  tx::close_file(odb);
  return tx::write_pointer_file({kModules, kPublics}) == tx::doserr::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  tx::test::ScriptedHost host;
  host.con().on_key = [](std::size_t, tx::ScriptConsole& con) {
    con.snapshots.clear();
    con.cursors.clear();
  };
  auto start = Clock::now();
  if (!write_database()) {
    std::fprintf(stderr, "could not write the database\n");
    return 1;
  }
  const double build_s = seconds_since(start);

  const std::string dir = host.drive().path().string();
  const std::string cat = "cat '" + dir + "/REPORT.TXT' > '" + dir + "/COPY.TXT'";
  std::vector<double> t_report, t_cat;
  std::size_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    host.con().add_keys({"F", "Enter", "REPORT.TXT", "Enter", "A", "Enter"});
    tx::KeySelectParams rec;
    tx::IndexTable table{};
    start = Clock::now();
    tx::TMLBLSTR(rec, kPublics, kModules, table);
    t_report.push_back(seconds_since(start));
    tx::close_all_files();
    bytes = static_cast<std::size_t>(std::filesystem::file_size(host.drive().path() / "REPORT.TXT"));

    start = Clock::now();
    if (std::system(cat.c_str()) != 0) return 1;
    t_cat.push_back(seconds_since(start));
  }
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double report_s = median(t_report), cat_s = median(t_cat);
  std::printf("%d modules, %d PUBLIC names (database written in %.2f s); report %.1f MB, median of %d runs\n",
              kModules, kPublics, build_s, mb, runs);
  std::printf("TMLBLSTR All mode to a file: %8.1f ms  %7.0f MB/s  (%.1fx cat)\n", report_s * 1e3, mb / report_s,
              report_s / cat_s);
  std::printf("cat of the report to a file: %8.1f ms  %7.0f MB/s\n", cat_s * 1e3, mb / cat_s);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
