// The main module: start-up checks, the animated main menu, dispatch, the
// farewell screen, and the cycle that a restart begins again.
#include <cstdio>
#include <string>
#include <vector>

#include "libbuild/libbuild.h"
#include "shell/shell.h"
#include "xrefview/xrefview.h"

namespace tx {
namespace {

constexpr int kAltF5 = 35;  // CHKFUNC's number of the key

// A real number as the BASIC number conversion writes it, with ".0" added to
// a whole number: " 2.11", " 2.0".
std::string version_text(double v) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.7g", v);
  std::string text = digits;
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return v < 0 ? text : " " + text;
}

// Shows lines 1..count of the state's message lines in the program's alert box.
void show_messages(ProgramState& state, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size() && i + 1 < state.messages.size(); ++i) {
    state.messages[i + 1] = lines[i];
  }
  alert_message(lines);
}

void check_dos_version(ProgramState& state) {
  const double v = DOSVERSN() / 100.0;
  if (v >= 3.0) return;
  show_messages(state, {"Sorry but this program will not work reliably",
                        "with any versions of DOS earlier than 3.0    ",
                        "",
                        "Press any key to return to DOS" + version_text(v)});
  end_program(0);
}

void check_index(ProgramState& state) {
  if (FILEEXST(kIndexNodeFile)) return;
  TMTITLE("BUILD X-REFERENCE", kNoFooter);
  show_messages(state, {"The cross reference database file was not found",
                        "in your directory. You will be taken immediately",
                        "to complete this task.",
                        "",
                        "You may change these at anytime by choosing the",
                        "CROSS REFERENCE DATABASE option from the MAIN MENU",
                        "",
                        "Press any key to continue to the default screen"});
  // A directory that cannot take the database would bring the same build
  // back at every start; after that message the menu comes instead, with no
  // database (choice 6 leaves, choice 5 tries again).
  try {
    run_database_builder(state);
  } catch (const RestartSignal&) {
    if (!database_not_written()) throw;
    // As a restart would: nothing of the abandoned build stays open.
    close_all_files();
    state.index_table = IndexTable{};
  }
}

void check_defaults(ProgramState& state) {
  if (FILEEXST(kDefaultsFileName)) return;
  TMTITLE("DEFAULTS", kNoFooter);
  show_messages(state, {"The default file was not found in your directory",
                        "You will be taken immediately to complete this",
                        "information.",
                        "",
                        "You may change these at anytime by choosing the",
                        "UPDATE DEFAULTS option from the MAIN MENU",
                        "",
                        "Press any key to continue to the default screen"});
  // Esc would restart into this same screen while TALMOREX.DEF is still
  // missing, so a drive without the tools could never be left. Here it goes
  // on to the main menu with the record as a restart leaves it; nothing is
  // written, so the next start asks again. Esc is the editor's only restart.
  try {
    run_defaults_editor(state);
  } catch (const RestartSignal&) {
    state.defaults = DefaultsRecord{};
  }
}

void start_up(ProgramState& state) {
  CLS();
  check_dos_version(state);
  // A build that died while its files took their places is finished (or
  // undone) before anything of the database is looked at.
  settle_database();
  check_index(state);
  read_pointer_file(state);
  check_defaults(state);
}

void show_banner() { VIDTEXT(banner_line(), 25, 1, attr::kTitle); }

// The two halves start crossed over the centre and slide apart.
void animate_menu() {
  for (int a = 38, b = 1; a >= 0; a -= 2, b += 2) {
    SHOWAT(MENULEFT(), 0, a);
    SHOWAT(MENURGHT(), 0, b);
    SHOWAT(DESCBOX(), 12, a);
    SHOWAT(PUBBOX(), 12, b);
    console().frame();
  }
}

int main_menu() {
  CLS();
  animate_menu();
  show_banner();
  CLEARKBD();
  const std::string k = WAITCHAR("123456" + key::kEsc);
  return static_cast<unsigned char>(k[0]) - 48;
}

void choice_database(ProgramState& state) {
  SHOWSCRN(DBWARN());
  show_banner();
  const std::string k = console().getkey();
  if (k.size() == 2 && k[0] == '\0' && CHKFUNC(static_cast<unsigned char>(k[1])) == kAltF5) {
    run_database_builder(state);
  }
}

[[noreturn]] void farewell() {
  CLS();
  SHOWAT(PUBPANEL(), 1, 1);
  VIDTEXT("Thank you for using TALMOREX 3.0", 13, 5, attr::kPrompt);
  LOCATE(17, 5);
  end_program(0);
}

// One cycle: start-up, menu, one choice. Every choice but the exit restarts.
[[noreturn]] void run_cycle(ProgramState& state) {
  start_up(state);
  switch (main_menu()) {
    case 1: choice_create_library(state); break;
    case 2: choice_cross_reference(state); break;
    case 3: choice_defaults(state); break;
    case 4: choice_object_library(state); break;
    case 5: choice_database(state); break;
    default: farewell();  // 6 or ESC
  }
  restart_program();
}

}  // namespace

void read_pointer_file(ProgramState& state) {
  PointerRecord ptr;
  // A file too short for its two counts sizes no list from half a number;
  // the reader has already made negative counts zero.
  if (read_pointer_file(ptr) != doserr::kOk || !ptr.whole) ptr = PointerRecord{};
  state.N = ptr.module_count;
  state.P = ptr.public_count;
  state.module_flags.assign(static_cast<std::size_t>(state.N) + 1, 0);
  state.names = make_list(state.P);
  state.name_flags.assign(static_cast<std::size_t>(state.P) + 1, 0);
}

int TALMOREX() {
  for (;;) {
    try {
      reset_platform_state();
      ProgramState state;
      run_cycle(state);
    } catch (const RestartSignal&) {
      continue;
    } catch (const EndSignal& end) {
      close_all_files();
      console().finish();
      return end.status;
    }
  }
}

// ---- The choices and the other subsystems' screens --------------------------
// Each returns to its caller, which restarts (or, at start-up, goes on).

// The database builder (start-up with no index, choice 5 after Alt-F5).
void run_database_builder(ProgramState& state) { TMLBMAKE(state.index_table); }

// The defaults editor on the working defaults record, then the write of the
// record as record 1 of TALMOREX.DEF (start-up with no defaults file, choice 3).
void run_defaults_editor(ProgramState& state) {
  TMDEFLTS(state.defaults);
  // What the user just typed must not vanish unnoticed.
  if (const int err = write_defaults_file(state.defaults); err != doserr::kOk) {
    alert_message({"Unable to write TALMOREX.DEF", write_error_reason(kDefaultsFileName, err), "",
                   "Press any key to continue"});
  }
}

// Choice 1: a library from picked routines.
void choice_create_library(ProgramState& state) {
  TMTITLE("WORKING", kNoFooter);
  // Without a routine there is nothing to pick and no list to hold one.
  if (state.P < 1) {
    alert_message({"The cross reference database holds no routines.",
                   "Build it with the CREATE CROSS REFERENCE DATABASE", "option of the MAIN MENU.",
                   "", "Press any key to return to the MAIN MENU."});
    restart_program();
  }
  VIDTEXT("Checking for saved list of files", 12, 23, attr::kWorking);
  int files = 0;
  GETFILES(state.names, files, "*.TLX");
  std::string answer = "N";
  if (files > 0) {  // more files than the list holds count as none
    TMTITLE("SELECT SAVED FILE", kWithFooter);
    do {
      VIDTEXT("Would you like to use a saved file?", 3, 3, attr::kPrompt);
      answer = TMTEXTIN("N", 1, 3, 39);
    } while (answer != "Y" && answer != "N");
  }
  if (answer == "Y") {
    load_saved_list(state.names, files, state.P, state.name_flags, state.lib_name, state.qlb_name,
                    state.defaults, state.index_table, state.exit_keys);
  } else {
    TMBLDLST(state.names, state.index_table);
  }
  TMGTNAME(state.lib_name, state.qlb_name, state.lib_name);
  if (state.lib_name.empty() && state.qlb_name.empty()) {
    alert_message({"You did not request any work to be done.", "",
                   "Press any key to return to the MAIN MENU."});
    restart_program();
  }
  TMWTDEFT(state.defaults);
  TMSLPBLC(state.names, state.P, state.name_flags);
  if (state.P == 0) restart_program();
  offer_save_list(state.names, state.P, state.lib_name, state.qlb_name, state.defaults);
  TMTITLE("WORKING", kNoFooter);
  VIDTEXT("Locating all external calls", 12, 26, attr::kWorking);
  TMEXTRNL(state.names, state.P, state.module_flags, state.N, state.index_table);
  VIDTEXT("      Preparing files      ", 12, 26, attr::kWorking);
  build_step(state.lib_name, state.qlb_name, state.module_flags, state.N, state.defaults);
}

// Choice 2: the cross-reference display, given the key select box record, P,
// N and the index state table.
void choice_cross_reference(ProgramState& state) {
  TMLBLSTR(state.key_select, state.P, state.N, state.index_table);
}

// Choice 3: load TALMOREX.DEF when it exists, then edit and write it.
void choice_defaults(ProgramState& state) {
  // One that cannot be read leaves the record all zero, as the editor then shows it.
  if (FILEEXST(kDefaultsFileName)) (void)read_defaults_file(state.defaults);
  run_defaults_editor(state);
}

// Choice 4: a library for one object file.
void choice_object_library(ProgramState& state) {
  TMTITLE("SELECT A OBJECT FILE", kNoFooter);
  VIDTEXT("Use the arrows keys to hilight a file and press ENTER to select", 23, 9, attr::kTitle);
  std::string file;
  SelectFile("*", "OBJ", ListColours{}, file);
  if (file.empty()) restart_program();
  const std::string stem = file.substr(0, file.find('.'));
  TMGTNAME(state.lib_name, state.qlb_name, stem);
  TMWTDEFT(state.defaults);
  const int count = collect_externals(file, state.names);
  TMEXTRNL(state.names, count, state.module_flags, state.N, state.index_table);
  build_step(state.lib_name, state.qlb_name, state.module_flags, state.N, state.defaults);
}

}  // namespace tx
