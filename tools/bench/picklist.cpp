// Keys per second of the tagging list on a long list: every movement key
// must cost the visible rows, not the list. Runs the same key stream over a
// short list for comparison.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scriptcon.h"
#include "ui/ui.h"

namespace {

constexpr int kKeys = 100000;

std::vector<std::string> key_stream() {
  // Mostly single steps, with paging, jumps to both ends and tagging.
  static const char* const kCycle[] = {"Down", "Down",  "Down", "PgDn", "Space", "Down", "Up",
                                       "Up",   "PgUp",  "Space", "PgDn", "PgDn", "End",  "Up",
                                       "Space", "PgUp", "Home", "Down", "Enter", "PgDn"};
  std::vector<std::string> keys;
  keys.reserve(kKeys + 1);
  for (int i = 0; i < kKeys; ++i) keys.emplace_back(kCycle[i % (sizeof kCycle / sizeof *kCycle)]);
  keys.emplace_back("Esc");
  return keys;
}

double run(int count, int rows) {
  auto console = std::make_unique<tx::ScriptConsole>(key_stream());
  // Keep the console's per-key screen copies from piling up.
  console->on_key = [](std::size_t, tx::ScriptConsole& con) {
    con.snapshots.clear();
    con.cursors.clear();
  };
  tx::HostScope scope(tx::HostConfig{}, std::move(console));
  tx::TextList items = tx::make_list(count);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "routine_%05d", i);
    items[static_cast<std::size_t>(i)] = name;
  }
  std::vector<int> tags(static_cast<std::size_t>(count) + 1, 0);
  int mark = 0, choice = 1, error = 0;
  tx::reset_tag_direction();
  auto start = std::chrono::steady_clock::now();
  tx::TMTGSCBX(items, tags, mark, 30, rows, 20, 2, 7, 7, 1, 3, 0, 1, count, choice, error);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (error != 0 || choice != -41) std::printf("unexpected end: error %d choice %d\n", error, choice);
  return (kKeys + 1) / seconds;
}

}  // namespace

int main() {
  struct Case {
    int count, rows;
  } cases[] = {{32766, 20}, {100, 20}, {32766, 5}};
  for (const auto& c : cases) {
    std::printf("TMTGSCBX %5d items, %2d rows: %10.0f keys/s\n", c.count, c.rows, run(c.count, c.rows));
  }
  return 0;
}
