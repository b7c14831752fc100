#include "sftp/transfer_lane.h"

#include <string>
#include <utility>

#include "common/detached_thread.h"
#include "sftp/sftp_texts.h"
#include "ssh/ssh_session.h"

namespace tc {

TransferLane::TransferLane(SessionKey id, ConnectionSettings settings, SftpEventSink events,
                           LinkTimings timings, std::shared_ptr<ConnectionEnd> end)
    : id_(id),
      settings_(std::move(settings)),
      events_(std::move(events)),
      timings_(timings),
      end_(std::move(end)) {}

void TransferLane::queue(SftpOp op) {
    for (;;) {
        std::optional<QueueSender<SftpOp>> worker;
        {
            std::lock_guard lock(m_);
            if (!worker_) worker_ = start_worker();
            worker = *worker_;
        }
        auto refused = worker->send(std::move(op));
        if (!refused) return;
        // The worker closed for idleness (or could not connect) just now: start another one,
        // unless a concurrent transfer already has.
        op = std::move(*refused);
        std::lock_guard lock(m_);
        if (worker_ && worker_->same_queue(*worker)) worker_.reset();
    }
}

QueueSender<SftpOp> TransferLane::start_worker() {
    auto [sender, receiver] = make_queue<SftpOp>();
    start_detached_thread(
        "tc-sftp-xfer-" + std::to_string(id_.id),
        [settings = settings_, events = events_, timings = timings_, end = end_,
         receiver = std::move(receiver)]() mutable {
            auto session = make_ssh_session_with_optional_tunnel(settings, timings.session);
            if (!session) {
                fail_queued_ops(receiver, session.error().message(), events);
                return;
            }
            SpareLink spare(
                [&] { return make_ssh_session_with_optional_tunnel(settings, timings.session); });
            const WorkerEnd how =
                run_sftp_actor(*session, receiver, events, timings, WhenIdle::close, &spare);
            if (how == WorkerEnd::dead) fail_queued_ops(receiver, sftp_texts::link_dead, events);
        });
    return std::move(sender);
}

}  // namespace tc
