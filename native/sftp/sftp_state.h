// The SFTP connections of every page, by page and connection id (the server's catalogue id).
//
// A connection is a browsing worker and a transfer lane. The browsing worker is one thread: it
// makes the session and then carries out the operations the commands send it. The lane opens a
// second session of its own for the queued transfers (see transfer_lane.h). The registry keeps
// only the sending end of the browsing worker's queue and the lane; dropping them is how a
// connection is told to end, once everything already queued has been carried out.
//
// Nothing here waits for a worker: operations carry the sender of their command's reply, and a
// send into a queue never waits. A browsing worker that finds its server silent or its link
// broken answers everything queued with sftp_texts::link_dead, leaves the registry and tells the
// page "sftp-disconnected" at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "common/result.h"
#include "sftp/channel.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "sftp/sftp_worker.h"
#include "sftp/transfer_lane.h"
#include "ssh/connection_settings.h"

namespace tc {

class SftpState {
  public:
    // `askpass_program` is this program's file: the transfer connections' SSH clients start it
    // as their password helper.
    SftpState(SftpEventSink events, const std::string& askpass_program, LinkTimings timings = {});
    SftpState(const SftpState&) = delete;
    SftpState& operator=(const SftpState&) = delete;
    // Drops every connection: the workers drain their queues and end.
    ~SftpState();

    // Makes the session on a new connection thread and waits for it (at most the connect
    // time-outs). Registered under `id`, the connection replaces (and so ends) an older one
    // under the same id.
    Status connect(SessionKey id, const ConnectionSettings& settings);
    // Drops the connection, if there is one; its workers drain their queues and end.
    void disconnect(SessionKey id);
    // Drops every connection of a page that is gone.
    void end_page(PageId page);

    // Hands the operation to the connection's browsing worker and returns at once; the worker
    // answers through the operation's reply. Without a connection it is answered at once.
    void send(SessionKey id, SftpOp op);
    // Queues a transfer on the connection's transfer lane and returns at once; its outcome
    // arrives as events (and through its reply, if it has one). Without a connection its reply
    // is answered at once, and so is the caller.
    Status queue_transfer(SessionKey id, TransferOp op);

  private:
    struct Entry {
        QueueSender<SftpOp> browse;
        std::shared_ptr<TransferLane> transfers;
        std::uint64_t generation;
    };
    // Shared with the connection threads, which may outlive this object.
    struct Registry {
        std::mutex m;
        std::map<SessionKey, Entry> entries;
        std::uint64_t next_generation = 1;
        SftpEventSink events;
        LinkTimings timings;
        LaneAskpass askpass;
    };

    static void run_connection(std::shared_ptr<Registry> registry, SessionKey id,
                               std::uint64_t generation, const ConnectionSettings& settings,
                               QueueSender<SftpOp> browse, QueueReceiver<SftpOp> queue,
                               SlotSender<Status> made);

    std::shared_ptr<Registry> registry_;
};

}  // namespace tc
