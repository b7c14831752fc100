// How the SSH client's password helper and the running program talk.
//
// The client runs SSH_ASKPASS with the prompt as its one argument and reads the answer from its
// standard output. Ours is this program itself, started through a link named kLinkName; it finds
// the program's socket and the session's secret in the environment the session's client was
// given, and the role in the jump client's ProxyCommand.
//
//   request   secret NUL role NUL prompt, then the helper ends its writing side
//   reply     "+" and the answer, or the connection closed with nothing: no answer
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace tc::askpass {

inline constexpr std::string_view kLinkName = "tidecrest-askpass";
inline constexpr const char* kSocketEnv = "TIDECREST_ASKPASS_SOCKET";
inline constexpr const char* kSecretEnv = "TIDECREST_ASKPASS_SECRET";
inline constexpr const char* kRoleEnv = "TIDECREST_ASKPASS_ROLE";
inline constexpr std::string_view kJumpRole = "jump";

// Secrets are this many random bytes, in hexadecimal.
inline constexpr std::size_t kSecretBytes = 16;
// A prompt is a line or two; anything longer is not from the SSH client.
inline constexpr std::size_t kMaxRequestBytes = 8192;

// Sends every byte on a connection whose other side may be gone (no SIGPIPE); false when it is.
inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace tc::askpass
