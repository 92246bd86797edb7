// A default extension for a file name that has no period anywhere.
#include "util/util.h"

namespace tx {

std::string TMADDEXT(std::string& name, const std::string& extension) {
  TRIMFIXD(name);
  if (name.find('.') == std::string::npos) return name + extension;
  return name;
}

}  // namespace tx
