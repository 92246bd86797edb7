// The main module: start-up, main menu, dispatch and the library-building
// choices; and the database builder's screens.
#pragma once

#include <string>
#include <vector>

#include "defaults/defaults.h"
#include "platform/platform.h"
#include "ui/ui.h"
#include "xrefdb/xrefdb.h"
#include "xrefview/xrefview.h"

namespace tx {

// Everything the program keeps between one start-up and the next restart.
// A fresh one is built for every cycle, so nothing survives a restart.
struct ProgramState {
  int N = 0;                     // module count: first field of the pointer file
  int P = 0;                     // public count: second field; after routine selection the picked names
  TextList names;                // entries 0..P (0 unused)
  std::vector<int> name_flags;   // entries 0..P, 1 = picked
  std::vector<int> module_flags; // entries 0..N, 1 = goes into the library
  std::string lib_name;          // with path and extension; empty when not wanted
  std::string qlb_name;
  TextList messages = make_list(8);            // lines 1..8 of the start-up messages
  std::vector<int> exit_keys = std::vector<int>(kEscSlot + 1, 0);  // 1..40 function keys, 41 Esc

  // What the other folders keep for the cycle.
  DefaultsRecord defaults;       // the working defaults record, all zero at start
  IndexTable index_table{};      // the per-index state of the keyed index
  KeySelectParams key_select;    // the key select box parameter record, filled by choice 2
};

// Runs the program on the current host until it ends; returns the exit status.
int TALMOREX();

// The database builder (choice 5, and the start-up without an index): the
// build of the database through its screens. It returns with the database
// complete, or restarts the program with the old database untouched.
void TMLBMAKE(IndexTable& table);

// Reads the two counts of TALMOREX.PTR into the state and sizes the lists
// from them (start-up step 4). A missing or short file gives zero counts; a
// negative count counts as zero.
void read_pointer_file(ProgramState& state);

// The places where other subsystems take over. Each returns to the caller,
// which restarts (or, at start-up, goes on).
void run_database_builder(ProgramState& state);   // database builder
void run_defaults_editor(ProgramState& state);    // defaults editor, then the write of the record
void choice_create_library(ProgramState& state);  // choice 1
void choice_cross_reference(ProgramState& state); // choice 2
void choice_defaults(ProgramState& state);        // choice 3
void choice_object_library(ProgramState& state);  // choice 4

}  // namespace tx
