// Flow control of one terminal's output.
//
// The page renders far slower than a pseudo-terminal can print (xterm.js draws about 5 MB/s in
// our web view and drops what is queued beyond 50 MB), so it acknowledges the text it has
// written into the terminal, counted in UTF-16 code units as JavaScript counts string length.
// The reader stops reading while more than kHigh units are unacknowledged and goes on once
// fewer than kLow are: the pseudo-terminal then holds the program back, as a real terminal
// does, so Ctrl-C does not wait behind a backlog and nothing is lost.
//
// The page acknowledges its writes piece by piece once parsed, and under a flood a piece is up
// to a megabyte, so the window holds several of them: while one is parsed the next is on its
// way, and the page does not sit idle for an acknowledgement's round trip. The low mark is close
// to the high one for the same reason. The backlog a Ctrl-C waits behind is at most kHigh units
// (a quarter of a second of drawing in Chromium).
//
// A page that never acknowledges (one older than this protocol) must not stall its sessions, so
// flow control starts with a session's first acknowledgement; until then output is not held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tc {

class OutputCredit {
  public:
    static constexpr std::uint64_t kHigh = 1u << 22;
    static constexpr std::uint64_t kLow = kHigh - (1u << 19);

    // Reader: `units` more were sent to the page.
    void produced(std::uint64_t units) { sent_.fetch_add(units, std::memory_order_relaxed); }
    // Page: `units` were written into the terminal since its last acknowledgement.
    void acknowledge(std::uint64_t units);

    // Reader, before each read: waits while the page is too far behind. False once stopped.
    bool wait_for_room();

    // Keystrokes the terminal does not take in at the moment. While a write waits, the reader
    // reads regardless of credit: the program may be blocked printing, and would never read
    // its input while we do not read its output.
    void writer_blocked();
    void writer_unblocked();

    // The session is being ended: wakes the reader for good.
    void stop();

  private:
    bool may_read_locked() const;

    // The reader's check before every read takes no lock unless the page is far behind; the
    // rest changes under the lock.
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> acknowledged_{0};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> stopped_{false};
    // Unacknowledged went above kHigh and has not yet come below kLow.
    std::atomic<bool> holding_{false};
    std::mutex m_;
    std::condition_variable cv_;
    int blocked_writers_ = 0;
};

}  // namespace tc
