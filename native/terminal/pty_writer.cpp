/*
 * Input goes straight to the terminal until it takes less than it is given; the remainder then
 * starts a detached thread running drain(). While draining_ is set, write() only queues, which
 * keeps the byte order. m_ guards the queue and counters, but drain() releases it around its own
 * write and wait.
 */
#include "terminal/pty_writer.h"

#include <cerrno>

#include "common/detached_thread.h"
#include "terminal/terminal_texts.h"

namespace tc {

Status PtyWriter::write(std::string_view bytes) {
    std::lock_guard lock(m_);
    // Checked before any byte is sent, so a refused call leaves nothing half written.
    if (waiting_bytes_ + bytes.size() > kMaxWaitingBytes) {
        return fail(terminal_texts::input_queue_full(kMaxWaitingBytes));
    }
    if (!draining_) {
        auto written = pty_->write_some(bytes);
        if (!written) return {};
        bytes.remove_prefix(*written);
        if (bytes.empty()) return {};
    }
    waiting_.emplace_back(bytes);
    waiting_bytes_ += bytes.size();
    if (!draining_) {
        draining_ = true;
        control_->credit().writer_blocked();
        // The captured self keeps this writer alive until the thread ends.
        start_detached_thread("tc-pty-writer", [self = shared_from_this()] { self->drain(); });
    }
    return {};
}

void PtyWriter::stop_draining_locked() {
    waiting_.clear();
    waiting_bytes_ = 0;
    written_of_front_ = 0;
    draining_ = false;
    control_->credit().writer_unblocked();
}

void PtyWriter::drain() {
    for (;;) {
        std::string_view rest;
        {
            std::lock_guard lock(m_);
            // Tested under the lock that write() takes, so no bytes can be queued for a thread
            // already leaving.
            if (waiting_.empty()) {
                stop_draining_locked();
                return;
            }
            // Elements of a deque stay where they are while others are added at the back.
            rest = std::string_view(waiting_.front()).substr(written_of_front_);
        }
        auto written = pty_->write_some(rest);
        if (written && *written == 0 && pty_->wait_writable(control_->stop_fd())) continue;
        std::lock_guard lock(m_);
        if (!written || *written == 0) {
            // The terminal hung up, or the page let go of the session.
            stop_draining_locked();
            return;
        }
        // If 4 bytes of "abcdef" are taken, the next round offers "ef".
        written_of_front_ += *written;
        waiting_bytes_ -= *written;
        if (written_of_front_ == waiting_.front().size()) {
            waiting_.pop_front();
            written_of_front_ = 0;
        }
    }
}

}  // namespace tc
