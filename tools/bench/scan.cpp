// Object module scanning speed: PROCOBJ over a set of generated modules of
// about 20 MB in all (large LEDATA records with their FIXUPPs, EXTDEF and
// PUBDEF lists), against cat reading the same files to /dev/null in the same
// run. Also the parts of PROCOBJ's time: the resolution of the DOS paths by
// the platform layer, and the walk alone on bytes already in memory. The files
// lie in directories of [per_dir] files each.
//   bench_scan [runs] [files] [per_dir]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "objscan/objscan.h"
#include "support/omf.h"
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

std::string module_file_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "M%04d.OBJ", i);
  return name;
}

// The file's place below the drive root: D<n>/M<i>.OBJ.
std::string module_dir(int i, int per_dir) { return "D" + std::to_string(i / per_dir); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const int per_dir = argc > 3 ? std::max(1, std::atoi(argv[3])) : files;

  tx::test::ScriptedHost host;
  std::vector<tx::test::omf::Bytes> modules;
  std::vector<std::string> dos_paths;
  std::size_t total = 0;
  for (int i = 0; i < files; ++i) {
    tx::test::omf::ModuleParts parts;
    parts.name = "C:\\SRC\\" + module_file_name(i);
    for (int k = 0; k < 20; ++k) parts.publics.push_back("SUB" + std::to_string(i) + "_" + std::to_string(k));
    for (int k = 0; k < 40; ++k) parts.externals.push_back("B$RT" + std::to_string(k));
    for (int k = 0; k < 20; ++k) parts.externals.push_back("SUB" + std::to_string((i + 1) % files) + "_" + std::to_string(k));
    parts.data_bytes = 90000 + static_cast<std::size_t>(i % 7) * 3000;
    parts.data_record = 1024;
    modules.push_back(tx::test::omf::make_module(parts));
    total += modules.back().size();
    host.drive().write(module_dir(i, per_dir) + "/" + module_file_name(i), modules.back());
    dos_paths.push_back("C:\\" + module_dir(i, per_dir) + "\\" + module_file_name(i));
  }
  const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
  const std::string cat = "cat '" + host.drive().path().string() + "'/D*/*.OBJ > /dev/null";
  if (std::system(cat.c_str()) != 0) return 1;  // warms the page cache

  tx::NameList publics(61), externals(61);
  long names = 0;
  std::vector<double> t_cat, t_scan, t_resolve, t_walk;
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    if (std::system(cat.c_str()) != 0) return 1;
    t_cat.push_back(seconds_since(start));

    start = Clock::now();
    names = 0;
    for (int i = 0; i < files; ++i) {
      int pc = 0, ec = 0, err = 0;
      tx::PROCOBJ(dos_paths[static_cast<std::size_t>(i)], publics, pc, externals, ec, err);
      if (err != 0) std::fprintf(stderr, "error %d on file %d\n", err, i);
      names += pc + ec;
    }
    t_scan.push_back(seconds_since(start));

    start = Clock::now();
    std::string host_path;
    for (const auto& p : dos_paths) {
      if (tx::resolve_dos_path(p, host_path) != tx::doserr::kOk) return 1;
    }
    t_resolve.push_back(seconds_since(start));

    start = Clock::now();
    for (const auto& m : modules) {
      int pc = 0, ec = 0, err = 0;
      tx::scan_object_bytes(m, publics, pc, externals, ec, err);
    }
    t_walk.push_back(seconds_since(start));
  }
  const double cat_s = median(t_cat), scan_s = median(t_scan), walk_s = median(t_walk);
  const double resolve_s = median(t_resolve);
  std::printf("%d files (%d a directory), %.1f MB, %ld names per pass, median of %d runs\n", files, per_dir, mb,
              names, runs);
  std::printf("cat to /dev/null:     %8.2f ms  %8.0f MB/s\n", cat_s * 1e3, mb / cat_s);
  std::printf("PROCOBJ on each file: %8.2f ms  %8.0f MB/s  (%.2fx cat)\n", scan_s * 1e3, mb / scan_s, scan_s / cat_s);
  std::printf("  of which DOS paths:  %8.2f ms\n", resolve_s * 1e3);
  std::printf("walk of bytes only:   %8.2f ms  %8.0f MB/s\n", walk_s * 1e3, mb / walk_s);
  return 0;
}
