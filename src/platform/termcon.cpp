// Terminal backend placeholder until the ncursesw console lands.
#include "platform/platform.h"

namespace tx {
std::unique_ptr<Console> make_terminal_console() { return nullptr; }
}  // namespace tx
