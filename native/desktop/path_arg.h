// Checks on a path the page sends before it reaches a system call.
#pragma once

#include <cerrno>
#include <string_view>

#include "common/error_text.h"
#include "common/result.h"

namespace tc {

// A path with a NUL byte in it would be cut short at the NUL by every system call and so name
// another file than the one sent: refuse it as the system refuses an invalid argument.
inline Status usable_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
    return {};
}

}  // namespace tc
