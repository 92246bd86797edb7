// TMPRSPTH: the search path split at its semicolons.
#include "defaults/defaults.h"
#include "util/util.h"

namespace tx {

void TMPRSPTH(std::vector<std::string>& dirs, int& count) {
  std::string s = dos_getenv("PATH");
  const int bound = capacity(dirs);
  count = 0;
  // Entries are taken as they stand: two semicolons in a row give an empty
  // one, a trailing semicolon none.
  for (std::size_t k = s.find(';'); k != std::string::npos; k = s.find(';')) {
    if (++count > bound) {
      count = -1;
      return;
    }
    dirs[static_cast<std::size_t>(count)] = s.substr(0, k);
    s.erase(0, k + 1);
  }
  if (!s.empty()) {
    if (++count > bound) {
      count = -1;
      return;
    }
    dirs[static_cast<std::size_t>(count)] = s;
  }
}

}  // namespace tx
