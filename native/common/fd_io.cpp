#include "common/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace tc {

int read_all(int fd, std::string& out, std::size_t limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        // Files that grow while read, and devices without an end, stop at the same limit.
        if (static_cast<std::size_t>(n) > limit - out.size()) return EFBIG;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace tc
