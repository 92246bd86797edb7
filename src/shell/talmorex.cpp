// Placeholder main module.
#include "shell/shell.h"

namespace tx {
int TALMOREX() { return 0; }
void TMTITLE(const std::string&, int) {}
}  // namespace tx
