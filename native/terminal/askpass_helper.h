// The password helper's side: this program started by the SSH client as its SSH_ASKPASS.
#pragma once

namespace tc {

// True when the program was started through the helper's link.
bool is_askpass_helper(const char* argv0);

// Asks the running program for the answer to argv[1] and prints it. Exit status 0 with an
// answer, 1 without (the client then fails that prompt).
int run_askpass_helper(int argc, char** argv);

}  // namespace tc
