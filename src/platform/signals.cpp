// The restart and the end of the program: the only non-local exits.
#include "platform/platform.h"

namespace tx {

void restart_program() { throw RestartSignal{}; }

void end_program(int status) { throw EndSignal{status}; }

void fatal_line(std::string_view line) {
  print_line(line);
  throw EndSignal{1};
}

}  // namespace tx
