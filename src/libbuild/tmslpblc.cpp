// TMSLPBLC: the SELECT ROUTINES screen. The user marks routines in the
// tagging list; only the marked names stay in the list.
#include <algorithm>

#include "libbuild/libbuild.h"
#include "ui/ui.h"

namespace tx {

void TMSLPBLC(TextList& names, int& count, std::vector<int>& flags) {
  SHOWSCRN(SELROUT());
  // The frame's instructions speak of pages of 11 files.
  if (count < 11) {
    VIDTEXT("PG DOWN - Down" + basic_str(count) + " files", 18, 10, attr::kTitle);
    VIDTEXT("PG UP     - Up " + basic_str(count) + "files", 18, 48, attr::kTitle);
  }
  int mark = 15;
  int choice = 0;
  int error = 0;
  TMTGSCBX(names, flags, mark, ListWindow{.width = 64, .rows = 11, .left = 7, .top = 2}, count, choice,
           error);
  const int last = std::min({count, capacity(names), static_cast<int>(flags.size()) - 1});
  int n = 0;
  for (int i = 1; i <= last; ++i) {
    if (flags[static_cast<std::size_t>(i)] != 0) {
      ++n;
      names[static_cast<std::size_t>(n)] = names[static_cast<std::size_t>(i)];
    }
  }
  count = n;
}

}  // namespace tx
