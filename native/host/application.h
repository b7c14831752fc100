// The whole program run: options, shell, managed state, set-up, main loop.
#pragma once

#include <vector>

#include "host/command.h"

namespace tc {

// Runs the program with the given command table (the real one, or one with additions for
// benchmarks) and returns only when it ends with an error before the main loop.
int run_application(const std::vector<Command>& table, int argc, char** argv);

}  // namespace tc
