// The lines of an alert about several names that share one fault: the first
// by name, the others by their number.
#include "util/util.h"

namespace tx {

std::vector<std::string> first_of_many_message(const std::vector<std::string>& names,
                                               const std::vector<std::string>& fault, const char* one,
                                               const char* many) {
  if (names.empty()) return {};
  std::vector<std::string> lines = {names.front()};
  lines.insert(lines.end(), fault.begin(), fault.end());
  if (names.size() > 1) {
    const std::size_t more = names.size() - 1;
    lines.push_back("(and " + std::to_string(more) + " more " + (more == 1 ? one : many) + " like it)");
  }
  lines.insert(lines.end(), {"", "Press any key to continue"});
  return lines;
}

}  // namespace tx
