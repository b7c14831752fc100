// Helpers for the desktop tests: a scratch folder and a way to act as an unprivileged user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "native/temp_dir.h"

namespace tc::test {

// A temporary folder other users can reach into: tests run as another user need to.
class ScratchDir : public TempDir {
  public:
    ScratchDir() { chmod(path().c_str(), 0755); }
    std::string operator/(const std::string& rel) const { return (path() / rel).string(); }
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The numeric id of "nobody": root passes every permission check, so permission failures are
// tested in a child process that has given its privileges up.
inline constexpr uid_t kNobody = 65534;

// Runs `fn` as the user nobody (in a forked child when we are root, else as we are) and returns
// the text it produced.
inline std::string as_unprivileged(const std::function<std::string()>& fn) {
    if (geteuid() != 0) return fn();
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        std::string out = "could not drop privileges";
        if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) out = fn();
        const char* p = out.data();
        for (size_t left = out.size(); left > 0;) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

}  // namespace tc::test
