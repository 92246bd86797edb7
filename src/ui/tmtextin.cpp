// The program's standard text entry: upper case, black on grey; Enter
// accepts, Esc abandons the whole action by restarting the program.
#include "ui/ui.h"

namespace tx {

std::string TMTEXTIN(const std::string& text, int length, int row, int col) {
  std::string field = text;
  int exit_code = 0;
  TXTINPUT(0, 0, 0, 0, 1, 0, 1, length, field, col, row, 0, 7, 1, exit_code);
  if (exit_code == 7) {
    CLS();
    restart_program();
  }
  return field;
}

}  // namespace tx
