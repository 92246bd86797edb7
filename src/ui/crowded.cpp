// The alert about the crowded directories that GETDIRS left out.
#include "ui/ui.h"

namespace tx {

void tell_crowded_directories(const std::vector<std::string>& crowded) {
  if (!crowded.empty()) alert_message(crowded_directories_message(crowded));
}

}  // namespace tx
