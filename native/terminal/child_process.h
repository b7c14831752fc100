// A child process of ours: one owner reaps it, others may signal it meanwhile.
#pragma once

#include <sys/types.h>

#include <mutex>

namespace tc {

// Signals go through the same lock as the reaping, so a hang-up never reaches a process id that
// the system has handed to another process after the reap.
class ChildProcess {
  public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child nobody waited for is hung up and reaped here, so it never stays a zombie.
    ~ChildProcess();

    // Sends SIGHUP, unless the child has been reaped already.
    void hang_up();

    // Blocks until the child has ended, reaps it, and gives its wait status.
    int wait();

  private:
    const pid_t pid_;
    std::mutex m_;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace tc
