// The second connection of a server connection, which carries its transfers, so that a long
// transfer never stands between the page and a listing, a rename or a folder change.
//
// It is the system SSH client speaking SFTP (PipedSftp), started with the same settings as the
// browsing connection when the first transfer comes, and closed once it has had nothing to do
// for LinkTimings::transfer_idle; the next transfer starts it again. When the lane itself is
// dropped (disconnect, a replacing connect, the page's end, the browsing connection found dead),
// its worker finishes what is queued and ends.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/page.h"
#include "sftp/channel.h"
#include "sftp/connection_end.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "sftp/sftp_worker.h"
#include "ssh/connection_settings.h"
#include "terminal/askpass_service.h"

namespace tc {

// The password helper the transfer connections' clients ask, or why there is none.
struct LaneAskpass {
    std::shared_ptr<AskpassService> service;
    std::string missing;  // the error text when `service` is null
};

class TransferLane {
  public:
    TransferLane(SessionKey id, ConnectionSettings settings, SftpEventSink events,
                 LinkTimings timings, LaneAskpass askpass, std::shared_ptr<ConnectionEnd> end);
    TransferLane(const TransferLane&) = delete;
    TransferLane& operator=(const TransferLane&) = delete;

    // Queues a transfer and returns at once, starting the worker when none runs. A transfer
    // that cannot be carried out says so through its reply or its finished event.
    void queue(TransferOp op);

  private:
    QueueSender<TransferOp> start_worker();

    const SessionKey id_;
    const ConnectionSettings settings_;
    const SftpEventSink events_;
    const LinkTimings timings_;
    const LaneAskpass askpass_;
    const std::shared_ptr<ConnectionEnd> end_;
    std::mutex m_;
    std::optional<QueueSender<TransferOp>> worker_;
};

// Answers a transfer's reply, if it has one, with `text`; no event.
void refuse_transfer_reply(TransferOp& op, const std::string& text);

}  // namespace tc
