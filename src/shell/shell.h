// The main module: start-up, main menu, dispatch, the library-building
// choices, and the title frame of full screens.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tx {

// Runs the program on the current host until it ends; returns the exit status.
int TALMOREX();

// The title frame; the footer only when the flag is 1.
void TMTITLE(const std::string& title, int footer);

}  // namespace tx
