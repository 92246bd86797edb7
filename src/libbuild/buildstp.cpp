// The build step that ends both library-building choices: the batch file,
// the response files, then the batch file run through the command
// interpreter, deleted, and the restart.
#include "libbuild/libbuild.h"

namespace tx {

void build_step(const std::string& lib_name, const std::string& qlb_name,
                const std::vector<int>& module_flags, int module_count,
                const DefaultsRecord& defaults) {
  TMCRTBAT(lib_name, qlb_name, defaults);
  if (!lib_name.empty()) {
    TMMKLIST(ResponseFile::Library, lib_name, module_flags, module_count, defaults);
  }
  if (!qlb_name.empty()) {
    TMMKLIST(ResponseFile::QuickLibrary, qlb_name, module_flags, module_count, defaults);
  }
  CLS();
  const std::string batch = work_prefix(defaults) + kBatchFile;
  run_batch_file(batch);
  DOSKILL(batch);  // a failure is of no consequence
  restart_program();
}

}  // namespace tx
