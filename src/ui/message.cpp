// The centred message box that waits for one key and puts the screen back.
#include <algorithm>

#include "ui/ui.h"

namespace tx {

void MESSAGE(TextList& lines, int count, int style, int frame_fg, int frame_bg, int text_fg,
             int text_bg) {
  if (capacity(lines) < count) return;
  std::size_t longest = 0;
  for (int i = 1; i <= count; ++i) {
    TRIMSTRG(lines[i]);
    longest = std::max(longest, lines[i].size());
  }
  int width = static_cast<int>(longest) + 4;
  int height = count + 4;
  // Taller boxes would start above the screen.
  if (width > 80 || height > 24) return;
  int top = ROUNDEVEN((24 - height) / 2.0);
  int left = ROUNDEVEN((80 - width) / 2.0);
  ScreenCells saved;
  SAVESCRN(saved);
  DRAWBOX(top, left, width, height, style, frame_fg, frame_bg, frame::kFill, text_fg, text_bg);
  int text_attr = MAKEATTR(text_fg, text_bg, 0, 0);
  for (int i = 1; i <= count; ++i) {
    int col = left + ROUNDEVEN((width - static_cast<int>(lines[i].size())) / 2.0);
    VIDTEXT(lines[i], top + i + 1, col, text_attr);
  }
  PAUSE();
  RESTSCRN(saved);
}

void alert_message(const std::vector<std::string>& lines) {
  // MESSAGE shows no box at all for a line wider than 76 characters, and
  // boxes for 75 or 76 start at column 0, off the screen; a message naming a
  // long path would then vanish or break. Such a line shows its end.
  constexpr std::size_t kWidest = 74;
  TextList list(lines.size() + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    TRIMSTRG(line);
    if (line.size() > kWidest) line = "..." + line.substr(line.size() - (kWidest - 3));
    list[i + 1] = line;
  }
  SWEEPSND(1);
  MESSAGE(list, static_cast<int>(lines.size()), frame::kSingle, colour::kGrey, colour::kBlack,
          colour::kBlack, colour::kGrey);
}

}  // namespace tx
