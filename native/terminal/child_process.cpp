#include "terminal/child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace tc {

ChildProcess::~ChildProcess() {
    {
        std::lock_guard lock(m_);
        if (reaped_) return;
    }
    hang_up();
    wait();
}

void ChildProcess::hang_up() {
    std::lock_guard lock(m_);
    if (!reaped_) kill(pid_, SIGHUP);
}

int ChildProcess::wait() {
    {
        std::lock_guard lock(m_);
        if (reaped_) return status_;
    }
    // Wait without reaping, so the process id stays ours until the lock is held.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(m_);
    if (reaped_) return status_;
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status_;
}

}  // namespace tc
