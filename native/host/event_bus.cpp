/*
 * Gathers events from several threads into one queue guarded by `m_` and hands them to the sink in
 * batches on the main loop. Emitting either extends the last queued piece of terminal output or
 * adds an item and schedules a flush. A flush takes a run of like items from the front and marks a
 * batch as in flight; the sink's `done` clears that mark and schedules the next flush if anything
 * waits.
 */
#include "host/event_bus.h"

#include <algorithm>
#include <cstdio>

#include "host/main_loop.h"

namespace tc {
namespace {

// Before the text a flood arrives in, so that merging reads does not copy it again and again
// while it grows.
constexpr std::size_t kPieceReserve = 64 << 10;

// Shifting takes the lowest byte first whatever the machine's own byte order: 0x0102 in 4 bytes
// becomes 02 01 00 00.
void put_le(char* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A binary piece is its header's room followed by the text.
void fill_output_header(std::string& piece, std::int64_t terminal, std::size_t units) {
    put_le(piece.data(), static_cast<std::uint64_t>(terminal), 8);
    put_le(piece.data() + 8, units, 4);
    // The piece already includes its header's room, so 5 bytes of text make a piece of 21 and 5 is
    // written here.
    put_le(piece.data() + 12, piece.size() - EventBus::kOutputHeaderBytes, 4);
}

// Written straight to its JSON text: the output is most of what the bus carries.
void append_output_event(std::string& out, std::int64_t terminal, std::string_view text) {
    out += R"({"event":"pty-output","payload":{"id":)";
    out += std::to_string(terminal);
    out += R"(,"data":)";
    append_json_string(out, text);
    out += "}}";
}

}  // namespace

void EventBus::set_sink(Sink sink) {
    sink_ = std::move(sink);
    std::lock_guard lock(m_);
    // Emitting threads test this flag under the lock, since `sink_` itself belongs to the main
    // loop.
    has_sink_ = static_cast<bool>(sink_);
    if (!has_sink_) {
        queue_.clear();
        queued_bytes_ = 0;
    }
}

void EventBus::emit(std::string_view name, const json& payload) {
    emit_for(std::nullopt, name, payload);
}

void EventBus::emit_to(PageId page, std::string_view name, const json& payload) {
    emit_for(page, name, payload);
}

void EventBus::emit_for(std::optional<PageId> page, std::string_view name, const json& payload) {
    // Serialised before the lock is taken, so a large payload does not hold up other threads.
    std::string text = to_text(json{{"event", name}, {"payload", payload}});
    std::lock_guard lock(m_);
    enqueue_locked({std::move(text), std::nullopt, 0, page});
}

void EventBus::emit_output(PageId page, std::int64_t terminal, std::string_view text,
                           std::size_t units) {
    std::lock_guard lock(m_);
    if (!has_sink_) return;
    // Only the last item may grow, which keeps the order of events. With JSON output, 200 KiB
    // waiting and 100 KiB arriving exceed 256 KiB and start a new piece. Merging schedules
    // nothing: a waiting item already has a flush scheduled or a batch in flight whose `done` will
    // schedule one.
    if (!queue_.empty() && queue_.back().terminal == terminal && queue_.back().page == page &&
        queue_.back().data.size() + text.size() <= flush_bytes() &&
        queued_bytes_ + text.size() <= kMaxQueuedBytes) {
        queue_.back().data += text;
        queue_.back().units += units;
        queued_bytes_ += text.size();
        return;
    }
    const std::size_t header = binary_output_ ? kOutputHeaderBytes : 0;
    std::string data;
    data.reserve(header + std::max(text.size(), kPieceReserve));
    data.append(header, '\0');
    data += text;
    enqueue_locked({std::move(data), terminal, units, page});
}

void EventBus::enqueue_locked(Queued item) {
    if (!has_sink_) return;
    if (queued_bytes_ + item.data.size() > kMaxQueuedBytes) {
        if (!warned_full_) std::fputs("tidecrest: event queue full, dropping events\n", stderr);
        warned_full_ = true;
        return;
    }
    queued_bytes_ += item.data.size();
    queue_.push_back(std::move(item));
    schedule_flush_locked(kFlushDelayMs);
}

void EventBus::schedule_flush_locked(unsigned delay_ms) {
    // One pending flush serves every item queued before it runs.
    if (flush_scheduled_) return;
    flush_scheduled_ = true;
    if (delay_ms == 0) {
        post_to_main([this] { flush(); });
    } else {
        post_to_main_after(delay_ms, [this] { flush(); });
    }
}

// As many items from the front of the queue as fit in a batch, all of them for the same pages
// and all of them events or, with binary output, all of them output.
void EventBus::flush() {
    Batch batch;
    {
        std::lock_guard lock(m_);
        flush_scheduled_ = false;
        if (in_flight_ || !sink_ || queue_.empty()) return;
        batch.binary = travels_binary(queue_.front());
        batch.page = queue_.front().page;
        if (!batch.binary) batch.data.push_back('[');
        std::size_t taken = 0;
        while (!queue_.empty() && travels_binary(queue_.front()) == batch.binary &&
               queue_.front().page == batch.page) {
            Queued& item = queue_.front();
            // The first item goes whatever its size; otherwise one larger than a batch would block
            // the queue for good.
            if (taken > 0 && batch.data.size() + item.data.size() + 1 > flush_bytes()) break;
            // Must come before the move below, while the item still has its size.
            queued_bytes_ -= item.data.size();
            if (!batch.binary && taken > 0) batch.data += ',';
            if (batch.binary) {
                fill_output_header(item.data, *item.terminal, item.units);
                if (taken == 0) {
                    batch.data = std::move(item.data);
                } else {
                    batch.data += item.data;
                }
            } else if (item.terminal) {
                append_output_event(batch.data, *item.terminal, item.data);
            } else {
                batch.data += item.data;
            }
            queue_.pop_front();
            ++taken;
        }
        if (!batch.binary) batch.data += ']';
        in_flight_ = true;
    }
    // Called with the lock released, because `done` takes it and may run before the sink returns.
    sink_(std::move(batch), [this] {
        std::lock_guard lock(m_);
        in_flight_ = false;
        if (!queue_.empty())
            schedule_flush_locked(queued_bytes_ >= flush_bytes() ? 0 : kFlushDelayMs);
    });
}

}  // namespace tc
