// Events from the native side to the page.
//
// Any thread may emit. Events are serialised at once, queued, and flushed on the main loop a few
// milliseconds later as one JSON array per flush (capped in size), so a burst of terminal output
// costs one delivery to the page instead of thousands. One queue keeps the order of each thread.
//
// Terminal output ("pty-output") is most of what goes through, and is kept as text while it
// waits: what one terminal prints in a row is merged, so a flood reaches the page in large
// pieces, not in the few kilobytes each read of a terminal gives. A shell whose transport
// carries bytes (browser mode's socket) takes it as binary batches, which spares escaping it
// here and parsing it in the page.
//
// An event goes to every page, or to one: what a terminal or SFTP connection reports goes only
// to the page it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/page.h"

namespace tc {

class EventBus {
  public:
    // One delivery: the text of a JSON array of {"event": name, "payload": value} objects, or
    // (binary output only) terminal output, as pieces one after the other, each the terminal's
    // id (signed, 64 bits), the text's length in UTF-16 code units (what the page acknowledges)
    // and in bytes (unsigned, 32 bits each), all little-endian, then the text's UTF-8 bytes.
    struct Batch {
        std::string data;
        bool binary = false;
        std::optional<PageId> page;  // none: for every page
    };
    static constexpr std::size_t kOutputHeaderBytes = 16;
    // Receives one batch. It calls `done` (on the main loop) once the page has taken the batch;
    // the next flush waits for it, so a slow page holds the queue here instead of in the shell.
    using Sink = std::function<void(Batch batch, std::function<void()> done)>;

    // A batch's size: JSON batches are evaluated by the window's page as one script; binary
    // ones go to the page's socket worker unparsed, and under a flood each batch costs a frame,
    // a wake-up of the worker and an acknowledgement, so they are larger.
    static constexpr std::size_t kFlushBytes = 256 << 10;
    static constexpr std::size_t kBinaryFlushBytes = 1 << 20;
    static constexpr std::size_t kMaxQueuedBytes = 256u << 20;
    // The queue gathers this long after its first item, and again after each batch unless a
    // whole batch is already waiting: a flood goes in a few large batches, not in one per
    // read of the terminal.
    static constexpr unsigned kFlushDelayMs = 4;

    // Main loop only. With no sink (no page listening) events are dropped.
    void set_sink(Sink sink);
    // Set once, before the first sink, by a shell that takes binary batches.
    void set_binary_output(bool on) { binary_output_ = on; }

    // Any thread. To every page:
    void emit(std::string_view name, const json& payload);
    // To one page:
    void emit_to(PageId page, std::string_view name, const json& payload);
    // "pty-output" with {"id": terminal, "data": text} to the terminal's page; `units` is the
    // text's length in UTF-16 code units.
    void emit_output(PageId page, std::int64_t terminal, std::string_view text, std::size_t units);

  private:
    // A serialised event, or a terminal's output text. Output that travels binary is kept as
    // its piece: room for the header (filled in at flush), then the text, so that a batch of one
    // piece takes the text over without copying it.
    struct Queued {
        std::string data;
        std::optional<std::int64_t> terminal;
        std::size_t units = 0;
        std::optional<PageId> page;
    };
    void emit_for(std::optional<PageId> page, std::string_view name, const json& payload);
    bool travels_binary(const Queued& item) const {
        return binary_output_ && item.terminal.has_value();
    }
    std::size_t flush_bytes() const { return binary_output_ ? kBinaryFlushBytes : kFlushBytes; }
    void enqueue_locked(Queued item);
    void schedule_flush_locked(unsigned delay_ms);
    void flush();

    std::mutex m_;
    std::deque<Queued> queue_;
    std::size_t queued_bytes_ = 0;
    bool warned_full_ = false;  // the first dropped event is reported, not every one
    bool flush_scheduled_ = false;
    bool has_sink_ = false;
    bool binary_output_ = false;
    bool in_flight_ = false;  // main loop only
    Sink sink_;               // main loop only
};

}  // namespace tc
