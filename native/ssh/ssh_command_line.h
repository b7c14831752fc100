// What a terminal session runs: the system SSH client with its argument list, or the user's own
// shell for the local machine; and which stored passwords it answers prompts with.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "common/result.h"
#include "ssh/connection_settings.h"
#include "ssh/pty.h"

namespace tc {

// One word for a POSIX shell command line: unchanged when empty or made only of ASCII letters,
// digits and "-._/:@"; otherwise between single quotes, each quote inside written '\''.
std::string shell_quote(std::string_view word);

// Host exactly "127.0.0.1" or "localhost" (in other letter case it is a remote host).
bool is_local_host(const std::string& host);

// The remote start command: records the login shell's process id in ~/.tidecrest_<id>.pid,
// prints the message of the day, then becomes the user's login shell.
std::string remote_start_command(std::int64_t id);

// The argument list of "ssh" for a remote session, or the jump-host settings' error text.
Result<std::vector<std::string>> ssh_arguments(std::int64_t id, const ConnectionSettings& settings);

// The program a session runs: the user's shell (interactive, not a login shell) for the local
// machine, else "ssh" with ssh_arguments.
Result<TerminalProgram> terminal_program(std::int64_t id, const ConnectionSettings& settings);

// The passwords typed into the terminal's prompts, in the order the prompts come.
std::deque<std::string> terminal_passwords(const ConnectionSettings& settings);

}  // namespace tc
