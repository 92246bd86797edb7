// TMWTDEFT: the defaults for this build, loaded from TALMOREX.DEF and, when
// the user wants, changed for this build only (never written back).
#include "libbuild/libbuild.h"
#include "ui/ui.h"

namespace tx {

void TMWTDEFT(DefaultsRecord& record) {
  std::string answer;
  do {
    VIDTEXT("Would you like to use the DEFAULTS?", 13, 3, attr::kPrompt);
    answer = TMTEXTIN("Y", 1, 13, 40);
  } while (answer != "Y" && answer != "N");
  // A missing file leaves the record all zero; there is nothing to say.
  (void)read_defaults_file(record);
  if (answer == "N") TMDEFLTS(record);
}

}  // namespace tx
