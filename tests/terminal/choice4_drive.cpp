#include "terminal/choice4_drive.h"

#include <sys/stat.h>

#include <stdexcept>

#include "libbuild/libbuild_fixture.h"
#include "support/omf.h"

namespace tx::test {

void write_choice_four_drive(const TempDir& dir, const std::string& librarian_script) {
  dir.write("APP/APP.OBJ", omf::make_module({"MAIN"}, {"ALPHA"}));
  dir.write("LIBS/ALPHA.OBJ", omf::make_module({"ALPHA"}, {}));  // the module of the database
  dir.mkdir("OUT");
  dir.mkdir("WORK");
  dir.write("BIN/LIB.EXE", "#!/bin/sh\n" + librarian_script);
  chmod((dir.path() / "BIN/LIB.EXE").c_str(), 0755);
  on_drive(dir, [] {
    write_database({{"\\LIBS\\ALPHA.OBJ", {"alpha"}, {0}}});
    if (write_defaults_file(make_defaults({})) != doserr::kOk) throw std::runtime_error("TALMOREX.DEF could not be written");
  });
}

bool choice_four_to_the_batch_run(const Tmux& t) {
  t.type("4");
  if (!t.wait_for_text("SELECT A OBJECT FILE")) return false;
  t.keys({"Enter"});  // into \APP
  if (!t.wait_for_text("app.obj")) return false;
  t.keys({"Down", "Enter"});
  if (!t.wait_for_text("Would you like to create a LIB?")) return false;
  t.keys({"Enter", "M-d"});
  t.type("C:\\OUT\\MY");
  t.keys({"Enter"});
  if (!t.wait_for_text("Would you like to create a QUICKLIB?")) return false;
  t.type("N");
  t.keys({"Enter"});
  if (!t.wait_for_text("Would you like to use the DEFAULTS?")) return false;
  t.keys({"Enter"});
  return true;
}

}  // namespace tx::test
