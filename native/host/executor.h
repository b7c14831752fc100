// The async runtime: a small pool of named threads for commands that must not hold the main loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tc {

class Executor {
  public:
    // Starts `threads` threads. When a task arrives while every thread is busy, another one is
    // started, up to `max_threads`: a task may wait on the network for as long as its time-outs
    // allow (an SFTP login to a silent server), and must not keep the other commands waiting
    // behind it.
    explicit Executor(unsigned threads, std::size_t max_queued = 4096, unsigned max_threads = 0);
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // False when the queue is full; the task is then dropped and the caller refuses the request.
    bool submit(std::function<void()> task);

  private:
    // Shared with the worker threads, which are never joined and may outlive the executor.
    struct Queue {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        unsigned threads = 0;
        unsigned idle = 0;
    };
    static void start_thread(const std::shared_ptr<Queue>& q);

    std::shared_ptr<Queue> queue_;
    std::size_t max_queued_;
    unsigned max_threads_;
};

}  // namespace tc
