// The two channel kinds between the SFTP commands and a connection's worker: the bounded
// operation queue (many senders, one receiver) and the one-shot slot an answer comes back in.
//
// Both report a vanished far end instead of waiting for it forever: a send into a queue whose
// receiver is gone fails at once, a receive from a queue whose every sender is gone ends once
// the queue is empty, and a slot whose sender is gone without a value reports that.
#pragma once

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
    explicit QueueCore(std::size_t cap) : capacity(cap) {}
    std::mutex m;
    std::condition_variable can_send;
    std::condition_variable can_receive;
    std::deque<T> items;
    const std::size_t capacity;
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

    // Blocks while the queue is full. False, with `item` dropped, once the receiver is gone.
    bool send(T item) {
        std::unique_lock lock(core_->m);
        core_->can_send.wait(
            lock, [&] { return !core_->receiver_alive || core_->items.size() < core_->capacity; });
        if (!core_->receiver_alive) return false;
        core_->items.push_back(std::move(item));
        core_->can_receive.notify_one();
        return true;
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
    explicit QueueReceiver(std::shared_ptr<detail::QueueCore<T>> core) : core_(std::move(core)) {}
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&&) noexcept = delete;
    QueueReceiver(const QueueReceiver&) = delete;
    QueueReceiver& operator=(const QueueReceiver&) = delete;
    // What is still queued is dropped; blocked senders learn the receiver is gone.
    ~QueueReceiver() {
        if (!core_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->m);
            core_->receiver_alive = false;
            dropped.swap(core_->items);
        }
        core_->can_send.notify_all();
    }

    // The next item, waiting for one; nothing once the queue is empty and every sender is gone.
    std::optional<T> receive() {
        std::unique_lock lock(core_->m);
        core_->can_receive.wait(lock, [&] { return !core_->items.empty() || core_->senders == 0; });
        if (core_->items.empty()) return std::nullopt;
        T item = std::move(core_->items.front());
        core_->items.pop_front();
        core_->can_send.notify_one();
        return item;
    }

  private:
    std::shared_ptr<detail::QueueCore<T>> core_;
};

template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> make_bounded_queue(std::size_t capacity) {
    auto core = std::make_shared<detail::QueueCore<T>>(capacity);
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
