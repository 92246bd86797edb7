// Start-up speed: from the call of TALMOREX to the painted main menu (the
// first key request), through the scripted console, on a drive that holds the
// index, pointer and defaults files. The key "6" then ends each run.
//   bench_startup [runs]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scriptcon.h"
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Run {
  double to_menu_us = 0;
  double total_us = 0;
};

Run one_run(const fs::path& drive) {
  tx::HostConfig config;
  config.drives = "C=" + drive.string();
  config.start_dir = drive.string();
  config.getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  auto console = std::make_unique<tx::ScriptConsole>(std::vector<std::string>{"6"});
  Clock::time_point start;
  Clock::time_point at_menu;
  console->on_key = [&](std::size_t i, tx::ScriptConsole&) {
    if (i == 0) at_menu = Clock::now();
  };
  tx::HostScope scope(config, std::move(console));
  start = Clock::now();
  int status = tx::TALMOREX();
  Clock::time_point end = Clock::now();
  if (status != 0) std::fprintf(stderr, "unexpected exit status %d\n", status);
  using us = std::chrono::duration<double, std::micro>;
  return {us(at_menu - start).count(), us(end - start).count()};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  std::string tmpl = (fs::temp_directory_path() / "talmorex-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path drive = tmpl;
  write_file(drive / "TALMOREX.IDX", std::string(64, '\0'));
  write_file(drive / "TALMOREX.PTR", std::string("\x90\x01\x10\x27", 4));  // 400 modules, 10000 publics
  write_file(drive / "TALMOREX.DEF", std::string(675, ' '));

  Run first = one_run(drive);  // builds the images
  double to_menu = 0;
  double total = 0;
  for (int i = 0; i < runs; ++i) {
    Run r = one_run(drive);
    to_menu += r.to_menu_us;
    total += r.total_us;
  }
  std::printf("first run: %.1f us to the menu, %.1f us in all\n", first.to_menu_us, first.total_us);
  std::printf("%d runs: %.1f us to the menu, %.1f us to the end (average)\n", runs, to_menu / runs,
              total / runs);
  std::error_code ec;
  fs::remove_all(drive, ec);
  return 0;
}
