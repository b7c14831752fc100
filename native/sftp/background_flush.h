// A download's bytes made durable while they arrive.
//
// A download is put in place only after an fsync, and on a virtual disk the host writes its own
// cache out only when asked by a flush: one fsync after 512 MiB took a second, a second in which
// the link stood idle. Here an fdatasync runs on a thread of its own after every few MiB, while
// the link goes on, so the last fsync finds little left to write.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "common/result.h"

namespace tc {

class BackgroundFlush {
  public:
    explicit BackgroundFlush(int fd);
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;
    // Waits for a flush under way.
    ~BackgroundFlush();

    // `bytes` more were written to the file, by any thread.
    void wrote(std::uint64_t bytes);
    // Waits for the flush asked last and stops; the file may be closed after it. Gives the first
    // failure of a flush: Linux reports a failed write-back once per open file, so a failure
    // seen here would not come back from the fsync that puts the download in place.
    Status finish();

  private:
    void run();
    // Ends the thread, after the flush asked last if `flush_asked`.
    void stop(bool flush_asked);

    const int fd_;
    std::mutex m_;
    std::condition_variable wanted_or_done_;
    std::uint64_t unflushed_ = 0;
    bool wanted_ = false;
    bool done_ = false;
    std::optional<Error> failed_;
    std::thread thread_;
};

}  // namespace tc
