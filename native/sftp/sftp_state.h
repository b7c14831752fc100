// The SFTP connections of every page, by page and connection id (the server's catalogue id).
//
// A connection is one thread: it makes the session and then is the connection's worker. The
// registry keeps only the sending end of each worker's queue (`SftpActor`); dropping it is how a
// connection is told to end, once everything already queued has been carried out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.h"
#include "sftp/channel.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "sftp/sftp_texts.h"
#include "ssh/connection_settings.h"

namespace tc {

struct SftpActor {
    QueueSender<SftpOp> queue;
};

class SftpState {
  public:
    // Operations waiting per connection before a send waits for the worker.
    static constexpr std::size_t kQueueCapacity = 32;

    explicit SftpState(SftpEventSink events);
    SftpState(const SftpState&) = delete;
    SftpState& operator=(const SftpState&) = delete;
    // Drops every actor: the workers drain their queues and end.
    ~SftpState();

    // Makes the session on a new connection thread and waits for it. Registered under `id`, the
    // connection replaces (and so ends) an older one under the same id.
    Status connect(SessionKey id, const ConnectionSettings& settings);
    // Drops the connection's actor, if there is one; its worker drains its queue and ends.
    void disconnect(SessionKey id);
    // Drops every connection of a page that is gone.
    void end_page(PageId page);

    // Sends the operation that `make` builds around its reply slot and waits for the answer.
    template <class V, class Make>
    Result<V> round_trip(SessionKey id, Make make) {
        auto [reply, answer] = make_slot<Result<V>>();
        {
            auto queue = actor_queue(id);
            if (!queue) return std::move(queue).error();
            if (!queue->send(make(std::move(reply)))) return fail(sftp_texts::send_closed);
        }
        auto result = answer.wait();
        if (!result) return fail(sftp_texts::receive_closed);
        return std::move(*result);
    }

    // Queues the operation and returns at once; its outcome arrives as events.
    Status queue(SessionKey id, SftpOp op);

  private:
    struct Entry {
        SftpActor actor;
        std::uint64_t generation;
    };
    // Shared with the connection threads, which may outlive this object.
    struct Registry {
        std::mutex m;
        std::map<SessionKey, Entry> entries;
        std::uint64_t next_generation = 1;
        SftpEventSink events;
    };

    // A copy of the actor's sending end, taken under the lock. The send itself happens after the
    // lock is released, so a full queue on one connection holds up only the commands of that
    // connection.
    Result<QueueSender<SftpOp>> actor_queue(SessionKey id);

    std::shared_ptr<Registry> registry_;
};

}  // namespace tc
