// GETDIRS: every directory of the current drive as a path, breadth first
// from the root.
#include "util/util.h"

namespace tx {
namespace {

std::string join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

}  // namespace

void GETDIRS(TextList& list, int& count, std::vector<std::string>* crowded) {
  const int cap = capacity(list);
  if (cap < 1) {
    count = -1;
    return;
  }
  list[1] = "\\";
  count = 1;
  TextList work = make_list(255);
  for (int q = 1; q <= count; ++q) {
    std::string dir = list[static_cast<std::size_t>(q)];
    if (dir.empty() || dir[0] != '\\') dir = "\\" + dir;
    int found = 0;
    GETMATCH(work, found, join(dir, "????????"), "???", 16);
    // A directory with more subdirectories than the work list holds adds none.
    if (found < 0 && crowded != nullptr) crowded->push_back(dir);
    for (int w = 1; w <= found; ++w) {
      std::string name = work[static_cast<std::size_t>(w)];
      TRIMSTRG(name);
      if (name == "." || name == "..") continue;
      ++count;
      if (count > cap) {
        count = -count;
        return;
      }
      list[static_cast<std::size_t>(count)] = join(dir, name);
    }
  }
}

std::vector<std::string> crowded_directories_message(const std::vector<std::string>& crowded) {
  return first_of_many_message(crowded, {"holds more than 255 directories: none of them is in the list"},
                               "directory", "directories");
}

}  // namespace tx
