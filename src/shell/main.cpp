// Program entry: the terminal console on the host's drives.
#include <cstdio>
#include <cstdlib>

#include "shell/shell.h"

int main() {
  tx::HostConfig config;
  if (const char* drives = std::getenv("TALMOREX_DRIVES")) config.drives = drives;
  auto console = tx::make_terminal_console();
  if (!console) {
    std::fprintf(stderr, "talmorex: needs a terminal\n");
    return 2;
  }
  tx::HostScope scope(config, std::move(console));
  return tx::TALMOREX();
}
