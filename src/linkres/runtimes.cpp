// RUNTIMES: which BASIC run-time library a module asks for. A program whose
// modules ask for two (BCOM40 and BCOM45, or BCOM45 and BRUN45) gets both
// run-times and links, if at all, into something that does not run.
#include "linkres/linkres.h"
#include "platform/platform.h"

namespace tx {

bool is_basic_translator(std::string_view translator) {
  return ascii_upper(std::string(translator)).find("BASIC") != std::string::npos;
}

std::string basic_runtime(const LinkModule& module) {
  if (!module.translator || !is_basic_translator(*module.translator) || module.default_libraries.empty()) return {};
  return ascii_upper(module_name_of(module.default_libraries.front()));
}

}  // namespace tx
