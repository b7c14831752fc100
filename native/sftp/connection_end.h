// The end of one SFTP connection as the page learns it: "sftp-disconnected", once. A connection
// ends when it is found dead, or else when the last of its workers (the one for browsing and the
// one for queued transfers) has finished what it was given; each holds a share of this object.
#pragma once

#include <atomic>
#include <utility>

#include "common/page.h"
#include "sftp/sftp_events.h"

namespace tc {

class ConnectionEnd {
  public:
    ConnectionEnd(SftpEventSink events, SessionKey id) : events_(std::move(events)), id_(id) {}
    ConnectionEnd(const ConnectionEnd&) = delete;
    ConnectionEnd& operator=(const ConnectionEnd&) = delete;
    ~ConnectionEnd() { tell(); }

    // Tells the page now, unless it has been told already.
    void tell() {
        if (!told_.exchange(true)) emit_sftp_disconnected(events_, id_);
    }

  private:
    SftpEventSink events_;
    SessionKey id_;
    std::atomic<bool> told_{false};
};

}  // namespace tc
