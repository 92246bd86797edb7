// TMCRTBAT: the batch file ML.BAT that runs the librarian and the linker on
// their response files. The tool names come from the defaults, where the
// editor stored programs it had located, and the library names passed the
// name check; the command interpreter never hands a line to a shell.
#include <string>

#include "libbuild/libbuild.h"
#include "libbuild/stepstop.h"
#include "ui/ui.h"

namespace tx {
namespace {

// The QLB name's file name without its extension: the map the linker writes.
std::string map_base(const std::string& qlb_name) {
  const auto slash = qlb_name.rfind('\\');
  const std::string name = slash == std::string::npos ? qlb_name : qlb_name.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

}  // namespace

BatchFileResult write_batch_file(const std::string& lib_name, const std::string& qlb_name,
                                 const DefaultsRecord& defaults) {
  const std::string prefix = work_prefix(defaults);
  const std::string batch = prefix + kBatchFile;
  BatchFileResult result;
  int err = doserr::kOk;
  {
    const int number = FREEFILE();
    FileGuard guard(number);
    if (const int open_err = open_output(number, batch); open_err != doserr::kOk) {
      result.create_error = open_err;
      return result;
    }
    // Every line is checked; once one fails the others are not written.
    auto line = [&err, number](const std::string& text) {
      if (err == doserr::kOk) err = write_line(number, text);
    };
    for (const char* heading :
         {"ECHO OFF", "ECHO Doing the actual creation of the LIB or QLB or both",
          "ECHO Please wait this may take a while",
          "ECHO ---------------------------------------------------",
          "ECHO Check the file LIBLIB.ERS, in your default directory, for lib errors",
          "ECHO Check the file LIBLINK.ERS, in your default directory, for link errors"}) {
      line(heading);
    }
    if (!lib_name.empty()) {
      if (FILEEXST(lib_name)) line("DEL " + lib_name);
      const std::string librarian = defaults.trimmed(deffield::kLibrarian);
      if (!FILEEXST(librarian)) result.missing_tool = librarian;
      line(librarian + " < " + prefix + kLibraryResponse + " > LIBLIB.ERS");
      line("DEL " + prefix + kLibraryResponse + " > LIBLIB.RES");
    }
    if (!qlb_name.empty()) {
      const std::string linker = defaults.trimmed(deffield::kLinker);
      // Only one message is shown; the linker's wins.
      if (!FILEEXST(linker)) result.missing_tool = linker;
      line(linker + " < " + prefix + kQuickResponse + " > LIBLINK.ERS");
      line("DEL " + prefix + kQuickResponse);
      if (defaults.trimmed(deffield::kCreateMap) == "N") {
        line("DEL " + prefix + map_base(qlb_name) + ".MAP");
      }
    }
    const int closed = close_output(number);
    if (err == doserr::kOk) err = closed;
  }
  // A batch file that is not whole is not left to be run.
  if (err != doserr::kOk) {
    (void)DOSKILL(batch);  // the write error is what is told
    result.write_error = err;
    result.missing_tool.clear();
  }
  return result;
}

void refuse_batch_file(const std::string& batch, int create_error) {
  // Without the batch file nothing can be built: say so rather than run
  // a file that is not there.
  alert_message({batch,
                 create_error == doserr::kPathNotFound ? "cannot be created: the directory does not exist"
                                                       : "cannot be created: access is denied.",
                 "", "Press any key to return to the MAIN MENU"});
  CLS();
  restart_program();
}

void refuse_missing_tool(const std::string& tool) {
  alert_message({tool, "Not found.  You need to update your defaults!"});
  CLS();
  restart_program();
}

int TMCRTBAT(const std::string& lib_name, const std::string& qlb_name,
             const DefaultsRecord& defaults) {
  const BatchFileResult result = write_batch_file(lib_name, qlb_name, defaults);
  if (result.create_error != doserr::kOk) {
    refuse_batch_file(work_prefix(defaults) + kBatchFile, result.create_error);
  }
  if (result.write_error != doserr::kOk) return result.write_error;
  if (!result.missing_tool.empty()) refuse_missing_tool(result.missing_tool);
  return doserr::kOk;
}

}  // namespace tx
