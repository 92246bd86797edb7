// GETFILES: the trimmed names of the plain files matching a pattern.
#include "util/util.h"

namespace tx {

void GETFILES(TextList& list, int& count, const std::string& pattern) {
  const int cap = capacity(list);
  count = 0;
  std::string buffer(13, ' ');
  int err = DIRFIRST(pattern, 0, buffer);
  while (err == doserr::kOk) {
    if (count >= cap) {
      count = -(cap + 1);
      return;
    }
    TRIMSTRG(buffer);
    list[static_cast<std::size_t>(++count)] = buffer;
    err = DIRNEXT(buffer);
  }
}

}  // namespace tx
