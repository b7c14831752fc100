/*
 * Fetches the answer to one SSH prompt from the running program over a Unix socket and prints it
 * for the SSH client. The socket path, secret and role come from the environment, the prompt from
 * the command line. One request goes out, one reply is read to its end, and the exit status tells
 * the client whether an answer was printed.
 */
#include "terminal/askpass_helper.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/fd_io.h"
#include "common/unique_fd.h"
#include "terminal/askpass_protocol.h"

namespace tc {
namespace {

// Goes to stderr because the client takes stdout as the answer.
int refuse(const char* why) {
    std::fprintf(stderr, "%s: %s\n", askpass::kLinkName.data(), why);
    return 1;
}

}  // namespace

bool is_askpass_helper(const char* argv0) {
    if (!argv0) return false;
    const char* slash = std::strrchr(argv0, '/');
    return std::string_view(slash ? slash + 1 : argv0) == askpass::kLinkName;
}

int run_askpass_helper(int argc, char** argv) {
    const char* socket_path = std::getenv(askpass::kSocketEnv);
    const char* secret = std::getenv(askpass::kSecretEnv);
    const char* role = std::getenv(askpass::kRoleEnv);
    if (!socket_path || !secret) return refuse("not started by a Tidecrest terminal");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With >= the terminating NUL still fits: a path as long as sun_path is already refused.
    if (std::strlen(socket_path) >= sizeof address.sun_path) return refuse("socket path too long");
    std::strcpy(address.sun_path, socket_path);
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return refuse(std::strerror(errno));

    std::string request = secret;
    request.push_back('\0');
    request += role ? role : "";
    request.push_back('\0');
    request += argc > 1 ? argv[1] : "";
    // The request has no length field, so ending the writing side marks where the prompt stops;
    // the reply can still be read.
    if (!askpass::send_all(fd.get(), request) || shutdown(fd.get(), SHUT_WR) != 0)
        return refuse(std::strerror(errno));

    // A reply cut short by an error is judged by what arrived of it.
    std::string reply;
    (void)read_all(fd.get(), reply);
    // "+" alone is an empty answer, printed as a bare newline with status 0; no bytes at all means
    // no answer.
    if (reply.empty() || reply.front() != '+') return 1;
    reply.erase(0, 1);
    reply.push_back('\n');
    // Output is buffered, so a failed write may show only at the flush.
    return std::fwrite(reply.data(), 1, reply.size(), stdout) == reply.size() &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}

}  // namespace tc
