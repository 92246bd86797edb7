// GETMATCH: directory entries matching name.extension and a mask, as the raw
// 13-character buffers of the directory search.
#include "util/util.h"

namespace tx {

void GETMATCH(TextList& list, int& count, const std::string& name_part,
              const std::string& extension_part, int mask) {
  const int cap = capacity(list);
  count = 0;
  std::string buffer(13, ' ');
  if (DIRFIRST(name_part + "." + extension_part, mask, buffer) != doserr::kOk) return;
  // Even the first match needs a place.
  if (cap < 1) {
    count = -(cap + 1);
    return;
  }
  count = 1;
  list[1] = buffer;
  while (DIRNEXT(buffer) == doserr::kOk) {
    ++count;
    if (count > cap) {
      count = -(cap + 1);
      return;
    }
    list[static_cast<std::size_t>(count)] = buffer;
  }
}

}  // namespace tx
