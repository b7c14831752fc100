#include "sftp/background_flush.h"

#include <unistd.h>

#include <cerrno>

#include "common/error_text.h"

namespace tc {
namespace {

// Measured on 512 MiB loopback downloads here: without these flushes the fsync at the end took
// 0.8-1.1 s; flushing every 32 MiB, 0.05-0.4 s, and the download ran at 296 MB/s instead of
// 237. Every 16 MiB was no faster, every 64 or 128 MiB slower.
constexpr std::uint64_t kFlushEvery = 32u << 20;

}  // namespace

BackgroundFlush::BackgroundFlush(int fd) : fd_(fd) {}

// A download given up is removed: the flush asked last is not worth waiting for.
BackgroundFlush::~BackgroundFlush() {
    stop(false);
}

void BackgroundFlush::stop(bool flush_asked) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(m_);
        done_ = true;
        wanted_ = wanted_ && flush_asked;
    }
    wanted_or_done_.notify_all();
    thread_.join();
}

void BackgroundFlush::wrote(std::uint64_t bytes) {
    std::lock_guard lock(m_);
    unflushed_ += bytes;
    if (unflushed_ < kFlushEvery) return;
    unflushed_ = 0;
    wanted_ = true;
    // Started on the first need: most files are done before it.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wanted_or_done_.notify_all();
}

Status BackgroundFlush::finish() {
    stop(true);
    if (failed_) return *failed_;
    return {};
}

void BackgroundFlush::run() {
    std::unique_lock lock(m_);
    for (;;) {
        wanted_or_done_.wait(lock, [&] { return done_ || wanted_; });
        if (!wanted_) return;  // done, with nothing asked
        wanted_ = false;
        lock.unlock();
        const int flushed = ::fdatasync(fd_);
        const int error = errno;
        lock.lock();
        if (flushed != 0 && !failed_) failed_ = Error::text(os_error_text(error));
    }
}

}  // namespace tc
