// What a terminal session runs: the system SSH client with its argument list, or the user's own
// shell for the local machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "ssh/connection_settings.h"
#include "terminal/pty.h"

namespace tc {

// One word for a POSIX shell command line: unchanged when empty or made only of ASCII letters,
// digits and "-._/:@"; otherwise between single quotes, each quote inside written '\''.
std::string shell_quote(std::string_view word);

// The user's own machine, reached without SSH: host exactly "127.0.0.1" or "localhost" (in other
// letter case it is a remote host), port 22, no jump host. Any other port is a real server
// listening there.
bool is_local_session(const ConnectionSettings& settings);

// Printed by the remote start command once the login has succeeded (an OSC sequence the terminal
// ignores), so that a connection lost later can be told from one that never worked.
inline constexpr std::string_view kLoggedInMark = "\x1b]5379;logged-in\x07";

// The remote folder of the login shells' process-id files, below the remote home.
inline constexpr std::string_view kRemotePidFolder = ".cache/tidecrest";

// The remote start command, run by /bin/sh whatever the login shell is: prints kLoggedInMark,
// records the login shell's process id in ~/.cache/tidecrest/<pid_name>.pid (the folder 0700,
// the file 0600), prints the message of the day, runs the user's login shell with the user's
// own umask, and removes the file when the shell ends.
std::string remote_start_command(std::string_view pid_name);

// The options of "ssh" that log in with `settings` (port, host-key policy, jump host, key), without
// the destination: shared by terminals, transfer connections and port forwards. A `ciphers`
// setting ("Ciphers=...") is given to the client and to the jump host's.
Result<std::vector<std::string>> ssh_login_options(const ConnectionSettings& settings,
                                                   const std::string& ciphers = "");

// The argument list of "ssh" for a remote session, or the jump-host settings' error text. A jump
// host is reached by a ProxyCommand whose client tells the password helper it is the jump's.
Result<std::vector<std::string>> ssh_arguments(std::string_view pid_name,
                                               const ConnectionSettings& settings);

// The argument list of "ssh" for the server's SFTP subsystem over the client's standard input
// and output, with the same login as ssh_arguments and the client's own keep-alives: a server
// that leaves `alive_count` of them unanswered, `alive_seconds` apart, ends the client. With
// `prefer_aes_gcm` (a processor with AES instructions), AES-GCM comes first among the ciphers.
Result<std::vector<std::string>> sftp_subsystem_arguments(const ConnectionSettings& settings,
                                                          int alive_seconds, int alive_count,
                                                          bool prefer_aes_gcm);

// The program a session runs: the user's shell (interactive, not a login shell) for a local
// session, else "ssh" with ssh_arguments.
Result<TerminalProgram> terminal_program(std::string_view pid_name,
                                         const ConnectionSettings& settings);

}  // namespace tc
