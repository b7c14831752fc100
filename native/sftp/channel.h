// The two channel kinds between the SFTP commands and a connection's worker: the operation
// queue (many senders, one receiver) and the one-shot slot an answer comes back in.
//
// Both report a vanished far end instead of waiting for it forever: a send into a queue whose
// receiver is gone fails at once, a receive from a queue whose every sender is gone ends once
// the queue is empty, and a slot whose sender is gone without a value reports that. A send never
// waits: the queue holds whatever it is given, so a command never holds its thread behind a busy
// worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tc {

namespace detail {

template <class T>
struct QueueCore {
    std::mutex m;
    std::condition_variable can_receive;
    std::deque<T> items;
    std::size_t senders = 1;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class QueueSender {
  public:
    explicit QueueSender(std::shared_ptr<detail::QueueCore<T>> core) : core_(std::move(core)) {}
    QueueSender(const QueueSender& o) : core_(o.core_) {
        if (core_) {
            std::lock_guard lock(core_->m);
            ++core_->senders;
        }
    }
    QueueSender(QueueSender&& o) noexcept = default;
    QueueSender& operator=(QueueSender o) noexcept {
        std::swap(core_, o.core_);
        return *this;
    }
    ~QueueSender() { release(); }

    bool same_queue(const QueueSender& o) const { return core_ == o.core_; }

    // Nothing once queued; the item itself, untouched, when the receiver is gone.
    [[nodiscard]] std::optional<T> send(T item) {
        {
            std::lock_guard lock(core_->m);
            if (!core_->receiver_alive) return item;
            core_->items.push_back(std::move(item));
        }
        core_->can_receive.notify_one();
        return std::nullopt;
    }

  private:
    void release() noexcept {
        if (!core_) return;
        {
            std::lock_guard lock(core_->m);
            if (--core_->senders == 0) core_->can_receive.notify_all();
        }
        core_.reset();
    }

    std::shared_ptr<detail::QueueCore<T>> core_;
};

template <class T>
class QueueReceiver {
  public:
    // What a receive with a time limit found.
    struct Received {
        std::optional<T> item;
        bool ended = false;  // every sender is gone and the queue is empty
    };

    explicit QueueReceiver(std::shared_ptr<detail::QueueCore<T>> core) : core_(std::move(core)) {}
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&&) noexcept = delete;
    QueueReceiver(const QueueReceiver&) = delete;
    QueueReceiver& operator=(const QueueReceiver&) = delete;
    // What is still queued is dropped; later sends are refused.
    ~QueueReceiver() { close(); }

    // The next item, waiting for one at most `limit`: no item and not ended when the time is up.
    Received receive_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(core_->m);
        core_->can_receive.wait_for(lock, limit,
                                    [&] { return !core_->items.empty() || core_->senders == 0; });
        if (core_->items.empty()) return {std::nullopt, core_->senders == 0};
        T item = std::move(core_->items.front());
        core_->items.pop_front();
        return {std::move(item), false};
    }

    // Refuses every later send and hands back what was queued, oldest first.
    std::deque<T> close() {
        std::deque<T> left;
        if (!core_) return left;
        std::lock_guard lock(core_->m);
        core_->receiver_alive = false;
        left.swap(core_->items);
        return left;
    }

    // Closes the queue only when nothing waits in it; true when it did.
    bool close_if_empty() {
        std::lock_guard lock(core_->m);
        if (!core_->items.empty()) return false;
        core_->receiver_alive = false;
        return true;
    }

  private:
    std::shared_ptr<detail::QueueCore<T>> core_;
};

template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_queue() {
    auto core = std::make_shared<detail::QueueCore<T>>();
    return {QueueSender<T>(core), QueueReceiver<T>(core)};
}

namespace detail {

template <class T>
struct SlotCore {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool closed = false;
};

}  // namespace detail

// The sending side of a one-shot slot. Dropped without a value, it closes the slot.
template <class T>
class SlotSender {
  public:
    explicit SlotSender(std::shared_ptr<detail::SlotCore<T>> core) : core_(std::move(core)) {}
    SlotSender(SlotSender&&) noexcept = default;
    SlotSender& operator=(SlotSender&& o) noexcept {
        if (this != &o) {
            close();
            core_ = std::move(o.core_);
        }
        return *this;
    }
    SlotSender(const SlotSender&) = delete;
    SlotSender& operator=(const SlotSender&) = delete;
    ~SlotSender() { close(); }

    // A value nobody waits for any more is dropped.
    void send(T value) && {
        {
            std::lock_guard lock(core_->m);
            core_->value = std::move(value);
            core_->closed = true;
        }
        core_->cv.notify_all();
        core_.reset();
    }

  private:
    void close() noexcept {
        if (!core_) return;
        {
            std::lock_guard lock(core_->m);
            core_->closed = true;
        }
        core_->cv.notify_all();
        core_.reset();
    }

    std::shared_ptr<detail::SlotCore<T>> core_;
};

template <class T>
class SlotReceiver {
  public:
    explicit SlotReceiver(std::shared_ptr<detail::SlotCore<T>> core) : core_(std::move(core)) {}

    // The value, waiting with no time limit; nothing when the sender went away without one.
    std::optional<T> wait() {
        std::unique_lock lock(core_->m);
        core_->cv.wait(lock, [&] { return core_->closed; });
        return std::move(core_->value);
    }

  private:
    std::shared_ptr<detail::SlotCore<T>> core_;
};

template <class T>
std::pair<SlotSender<T>, SlotReceiver<T>> make_slot() {
    auto core = std::make_shared<detail::SlotCore<T>>();
    return {SlotSender<T>(core), SlotReceiver<T>(core)};
}

}  // namespace tc
