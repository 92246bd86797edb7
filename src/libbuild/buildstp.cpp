// The build step that ends both library-building choices: the batch file,
// the response files, then the batch file run through the command
// interpreter, deleted, and the restart.
#include "libbuild/libbuild.h"
#include "libbuild/stepstop.h"
#include "ui/ui.h"

namespace tx {

namespace {

// A file of the build could not be written whole: it is gone already, the
// ones written before it go too, and nothing is run.
[[noreturn]] void abandon(const std::vector<std::string>& written, const std::string& failed, int err) {
  const std::string reason = write_error_reason(failed, err);
  for (const auto& name : written) (void)DOSKILL(name);  // the write error is what is told
  alert_message({failed, reason, "", "Press any key to return to the MAIN MENU"});
  CLS();
  restart_program();
}

}  // namespace

BuildFiles write_build_files(const std::string& lib_name, const std::string& qlb_name,
                             const std::vector<int>& module_flags, int module_count,
                             const DefaultsRecord& defaults) {
  const std::string prefix = work_prefix(defaults);
  BuildFiles files;
  const BatchFileResult batch = write_batch_file(lib_name, qlb_name, defaults);
  if (batch.create_error != doserr::kOk || batch.write_error != doserr::kOk) {
    files.failed = prefix + kBatchFile;
    files.not_created = batch.create_error != doserr::kOk;
    files.error = files.not_created ? batch.create_error : batch.write_error;
    return files;
  }
  files.written.push_back(prefix + kBatchFile);
  if (!batch.missing_tool.empty()) {
    files.missing_tool = batch.missing_tool;
    return files;
  }
  const struct {
    ResponseFile kind;
    const std::string& library;
    const char* file;
  } responses[] = {{ResponseFile::Library, lib_name, kLibraryResponse},
                   {ResponseFile::QuickLibrary, qlb_name, kQuickResponse}};
  for (const auto& r : responses) {
    if (r.library.empty()) continue;
    const int err =
        write_response_file(r.kind, r.library, module_flags, module_count, defaults, files.missing_library);
    if (err != doserr::kOk) {
      files.failed = prefix + r.file;
      files.error = err;
      return files;
    }
    files.written.push_back(prefix + r.file);
    if (!files.missing_library.empty()) return files;
  }
  return files;
}

void build_step(const std::string& lib_name, const std::string& qlb_name,
                const std::vector<int>& module_flags, int module_count,
                const DefaultsRecord& defaults) {
  check_module_paths(module_flags, module_count);
  const BuildFiles files = write_build_files(lib_name, qlb_name, module_flags, module_count, defaults);
  if (files.not_created) refuse_batch_file(files.failed, files.error);
  if (files.error != doserr::kOk) abandon(files.written, files.failed, files.error);
  if (!files.missing_tool.empty()) refuse_missing_tool(files.missing_tool);
  if (!files.missing_library.empty()) refuse_missing_library(files.missing_library);
  CLS();
  // What the programs of the batch file said was on the screen; the menu
  // comes back whether each could be run or not.
  (void)run_build_batch(defaults);
  restart_program();
}

int run_build_batch(const DefaultsRecord& defaults) {
  const std::string batch = work_prefix(defaults) + kBatchFile;
  const int answer = run_batch_file(batch);
  (void)DOSKILL(batch);  // a failure is of no consequence
  return answer;
}

}  // namespace tx
