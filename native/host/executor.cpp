/*
 * Runs queued tasks on detached worker threads that share one mutex-guarded queue. submit appends
 * a task, adds a thread when the idle ones cannot cover the backlog, and wakes one worker. Workers
 * take tasks from the front, so tasks start in the order they were queued, and run them with the
 * lock released.
 */
#include "host/executor.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "common/thread_name.h"

namespace tc {

// A max_threads below threads is raised to it: 4 and 0 give a cap of 4.
Executor::Executor(unsigned threads, std::size_t max_queued, unsigned max_threads)
    : queue_(std::make_shared<Queue>()),
      max_queued_(max_queued),
      max_threads_(std::max(threads, max_threads)) {
    std::lock_guard lock(queue_->m);
    for (unsigned i = 0; i < threads; ++i) start_thread(queue_);
}

// Called with the queue's lock held. A thread the system refuses is not fatal: the tasks wait
// for the threads there are.
void Executor::start_thread(const std::shared_ptr<Queue>& q) try {
    const unsigned number = q->threads;
    std::thread([q, number] {
        name_this_thread("tc-async-" + std::to_string(number));
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(q->m);
                ++q->idle;
                q->cv.wait(lock, [&] { return !q->tasks.empty(); });
                --q->idle;
                task = std::move(q->tasks.front());
                q->tasks.pop_front();
            }
            try {
                task();
            } catch (...) {
                std::fputs("tidecrest: async task threw\n", stderr);
            }
        }
    }).detach();
    // Counted only once the thread exists, so after a refusal a later submit can try again.
    ++q->threads;
} catch (const std::system_error&) {
    std::fputs("tidecrest: cannot start another async thread\n", stderr);
}

bool Executor::submit(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->m);
        if (queue_->tasks.size() >= max_queued_) return false;
        queue_->tasks.push_back(std::move(task));
        // Tasks already waiting will take the idle threads first.
        if (queue_->idle < queue_->tasks.size() && queue_->threads < max_threads_) {
            // With one idle thread and one task still queued, a second task gives 1 < 2 and lands
            // here.
            start_thread(queue_);
        }
    }
    queue_->cv.notify_one();
    return true;
}

}  // namespace tc
