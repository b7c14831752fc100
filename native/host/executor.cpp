#include "host/executor.h"

#include <cstdio>
#include <string>
#include <thread>

#include "common/thread_name.h"

namespace tc {

Executor::Executor(unsigned threads, std::size_t max_queued)
    : queue_(std::make_shared<Queue>()), max_queued_(max_queued) {
    for (unsigned i = 0; i < threads; ++i) {
        std::thread([q = queue_, i] {
            name_this_thread("tc-async-" + std::to_string(i));
            for (;;) {
                std::function<void()> task;
                {
                    std::unique_lock lock(q->m);
                    q->cv.wait(lock, [&] { return !q->tasks.empty(); });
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
    }
}

bool Executor::submit(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->m);
        if (queue_->tasks.size() >= max_queued_) return false;
        queue_->tasks.push_back(std::move(task));
    }
    queue_->cv.notify_one();
    return true;
}

}  // namespace tc
