// One command run on a server over a fresh command channel of an authenticated session.
#pragma once

#include <string>

#include <libssh2.h>

#include "common/result.h"

namespace tc {

// The command's standard output, as it came; its error output is discarded unread and its
// standard input is closed at once.
Result<std::string> run_remote_command(LIBSSH2_SESSION* session, const std::string& cmd);

}  // namespace tc
