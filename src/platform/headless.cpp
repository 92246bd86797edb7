// The headless console of the command-line commands: a cell buffer that is
// never shown and a keyboard that has no keys, and the standard error stream
// for the few texts a user must read. Nothing on such a run should ask for a
// key; if something does, the program ends instead of waiting.
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/platform.h"

namespace tx {
namespace {

// What cannot reach the standard error stream has nowhere else to go.
void write_stderr(std::string_view text) { (void)write_all(STDERR_FILENO, text); }

class HeadlessConsole : public Console {
 public:
  void flush() override {}
  std::string getkey() override {
    write_stderr("talmorex: this needs an answer at the keyboard; run talmorex without arguments\n");
    end_program(1);
  }
  void discard_typeahead() override {}
  void bell() override {}
  void child_output(std::string_view text) override { write_stderr(text); }
  void fatal_text(std::string_view line) override {
    write_stderr(line);
    write_stderr("\n");
  }
};

}  // namespace

std::unique_ptr<Console> make_headless_console() { return std::make_unique<HeadlessConsole>(); }

int stderr_terminal_columns() {
  if (isatty(STDERR_FILENO) == 0) return 0;
  winsize size{};
  // A terminal that does not tell its size is taken as the usual 80 columns.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

}  // namespace tx
