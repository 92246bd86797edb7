// GLOBALFF: the full path of every file matching a pattern in any directory
// of the current drive.
#include "util/util.h"

namespace tx {

void GLOBALFF(TextList& list, int& count, const std::string& pattern) {
  const int cap = capacity(list);
  TextList dirs = make_list(256);
  int dir_count = 0;
  GETDIRS(dirs, dir_count);
  if (dir_count < 0) {
    count = -2;
    return;
  }
  count = 0;
  TextList files = make_list(256);
  for (int d = 1; d <= dir_count; ++d) {
    std::string dir = dirs[static_cast<std::size_t>(d)];
    if (dir.empty() || dir.front() != '\\') dir = "\\" + dir;
    if (dir.back() != '\\') dir += '\\';
    int file_count = 0;
    GETFILES(files, file_count, dir + pattern);
    if (file_count < 0) {
      count = -1;
      return;
    }
    for (int f = 1; f <= file_count; ++f) {
      ++count;
      if (count > cap) {
        count = -count;
        return;
      }
      list[static_cast<std::size_t>(count)] = dir + files[static_cast<std::size_t>(f)];
    }
  }
}

}  // namespace tx
