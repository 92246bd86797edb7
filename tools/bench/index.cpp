// The keyed index at its largest: 32766 inserts of 64-byte keys in ascending
// order (a chain of right links as deep as the index: the worst case) and
// in random order, 32766 finds on each, a full KEYFNEXT walk, and the open
// of a full index. For comparison, finds on the chain record by record.
// Then the same chain with one wrong parent link, which fails the check at
// the open: finds of every key (as choice 1 over all routines makes them)
// and walks both ways.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "xrefdb/keyfnode.h"  // to drop the key order and time the finds without it
#include "platform/scriptcon.h"
#include "xrefdb/xrefdb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<std::string> names(int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "routine_%05d", i);
    out.emplace_back(name);
  }
  return out;
}

void report(const char* what, int count, double seconds) {
  std::printf("%-44s %6d in %8.3f s  (%8.2f us each)\n", what, count, seconds, seconds * 1e6 / count);
}

void run(const char* order, const std::vector<std::string>& keys) {
  tx::IndexTable table{};
  int h = tx::FREEFILE();
  tx::KEYFCRET(h, tx::kIndexBase, tx::kIndexKeyLength);
  tx::KEYFOPEN(h, tx::kIndexBase, table);
  std::string label = std::string("KEYFINST, ") + order;
  auto start = Clock::now();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (tx::KEYFINST(h, table, keys[i], static_cast<int>(i % 500) + 1) != 1) std::printf("insert failed\n");
  }
  report(label.c_str(), static_cast<int>(keys.size()), since(start));

  std::vector<std::string> probes = keys;
  std::shuffle(probes.begin(), probes.end(), std::mt19937(5));
  label = std::string("KEYFFIND, ") + order;
  start = Clock::now();
  for (auto key : probes) {
    int data = 0, position = 0;
    tx::KEYFFIND(h, table, key, data, position);
    if (data < 1) std::printf("not found\n");
  }
  report(label.c_str(), static_cast<int>(probes.size()), since(start));

  label = std::string("KEYFNEXT walk, ") + order;
  start = Clock::now();
  std::string key;
  int data = 0, position = 0, steps = 1;
  tx::KEYFFIRS(h, table, key, data, position);
  for (;;) {
    std::string k = key;
    int d = data, p = position;
    tx::KEYFNEXT(h, table, key, data, position);
    if (key == k && data == d && position == p) break;
    ++steps;
  }
  report(label.c_str(), steps, since(start));
  if (tx::KEYFCLOS(h, table) != tx::doserr::kOk) std::fprintf(stderr, "the index could not be written\n");

  label = std::string("KEYFOPEN of the full index, ") + order;
  start = Clock::now();
  tx::KEYFOPEN(h, tx::kIndexBase, table);
  report(label.c_str(), 1, since(start));

  // The same finds without the key order: every one walks the tree.
  tx::keyf::drop_order(table[static_cast<std::size_t>(h)]);
  int sample = 2000;
  label = std::string("KEYFFIND record by record, ") + order;
  start = Clock::now();
  for (int i = 0; i < sample; ++i) {
    std::string k = probes[static_cast<std::size_t>(i)];
    tx::KEYFFIND(h, table, k, data, position);
  }
  report(label.c_str(), sample, since(start));
  tx::close_file(h);
}

// The ascending chain again, with the parent link of the middle record
// pointing at the root instead of the record before it.
void run_damaged(const std::vector<std::string>& keys) {
  tx::IndexTable table{};
  int h = tx::FREEFILE();
  tx::KEYFCRET(h, tx::kIndexBase, tx::kIndexKeyLength);
  tx::KEYFOPEN(h, tx::kIndexBase, table);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (tx::KEYFINST(h, table, keys[i], static_cast<int>(i % 500) + 1) != tx::keyins::kInserted) {
      std::fprintf(stderr, "the index took no more keys\n");
      return;
    }
  }
  if (tx::KEYFCLOS(h, table) != tx::doserr::kOk) std::fprintf(stderr, "the index could not be written\n");
  const int length = tx::kIndexKeyLength + tx::keynode::kFixedLength;
  const long middle = static_cast<long>(keys.size() / 2);
  if (tx::open_random(h, "TALMOREX.idx", length, tx::kMaxIndexRecords) != tx::doserr::kOk) return;
  std::vector<std::uint8_t> rec;
  tx::get_record(h, middle, rec);
  rec[tx::kIndexKeyLength + tx::keynode::kParent] = 1;
  rec[tx::kIndexKeyLength + tx::keynode::kParent + 1] = 0;
  const int damaged = tx::put_record(h, middle, rec);
  tx::close_file(h);
  if (damaged != tx::doserr::kOk) return;

  auto start = Clock::now();
  tx::KEYFOPEN(h, tx::kIndexBase, table);
  report("KEYFOPEN, damaged chain", 1, since(start));
  std::vector<std::string> probes = keys;
  std::shuffle(probes.begin(), probes.end(), std::mt19937(5));
  start = Clock::now();
  int missing = 0;
  for (auto key : probes) {
    int data = 0, position = 0;
    tx::KEYFFIND(h, table, key, data, position);
    if (data < 1) ++missing;
  }
  report("KEYFFIND, damaged chain", static_cast<int>(probes.size()), since(start));
  if (missing != 0) std::printf("%d not found\n", missing);
  for (bool forward : {true, false}) {
    start = Clock::now();
    std::string key;
    int data = 0, position = 0, steps = 1;
    if (forward) {
      tx::KEYFFIRS(h, table, key, data, position);
    } else {
      tx::KEYFLAST(h, table, key, data, position);
    }
    for (;;) {
      std::string k = key;
      int d = data, p = position;
      if (forward) {
        tx::KEYFNEXT(h, table, key, data, position);
      } else {
        tx::KEYFPREV(h, table, key, data, position);
      }
      if ((key == k && data == d && position == p) || position == 0) break;
      ++steps;
    }
    report(forward ? "KEYFNEXT walk, damaged chain" : "KEYFPREV walk, damaged chain", steps, since(start));
  }
  tx::close_file(h);
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "talmorex-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  {
    tx::HostConfig config;
    config.drives = "C=" + tmpl;
    config.start_dir = tmpl;
    tx::HostScope scope(config, std::make_unique<tx::ScriptConsole>());
    auto keys = names(tx::kMaxIndexKeys);
    run("ascending", keys);
    run_damaged(keys);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    run("random", keys);
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return 0;
}
