/*
 * Runs a lane's transfers one after another on a detached thread that is started on demand.
 * queue() hands each transfer to the current worker, and when that one has closed its queue, takes
 * the transfer back and tries a new worker. The worker opens its link, lets LaneDispatch carry out
 * each item, and answers whatever is still queued if it cannot go on. Only the sender in worker_
 * is shared, under m_; the thread works on its own copies, so it can outlive the lane.
 */
#include "sftp/transfer_lane.h"

#include <string>
#include <type_traits>
#include <utility>

#include "common/detached_thread.h"
#include "sftp/piped_sftp.h"
#include "sftp/sftp_texts.h"
#include "sftp/transfers.h"

namespace tc {
namespace {

using Kind = TransferReport::Kind;
using Tagged = TransferReport::Tagged;

// Carries out one transfer on the lane's link.
struct LaneDispatch {
    PipedSftp& link;
    SpareLink& spare;
    const SftpEventSink& events;

    void operator()(op::DownloadTo& o) const {
        const TransferReport report(events, Kind::download, o.id, Tagged::yes, o.download_id);
        Status done =
            sftp_download_file(link, spare, o.remote_path, o.local_path, report, o.cancel);
        // The event goes out before the reply because the reply moves `done` away. A cancel that
        // comes too late to stop the transfer leaves it a success, since only a failed one counts
        // as cancelled.
        report.finished(done, !done && is_cancelled(o.cancel));
        if (o.reply) std::move(*o.reply).send(std::move(done));
    }
    void operator()(op::UploadFile& o) const {
        const TransferReport report(events, Kind::upload, o.id, Tagged::yes, o.upload_id);
        Status done = sftp_upload_local_file(link, spare, o.id.id, o.local_path, o.remote_path,
                                             report, o.cancel);
        report.finished(done, !done && is_cancelled(o.cancel));
        if (o.reply) std::move(*o.reply).send(std::move(done));
    }
    void operator()(op::Upload& o) const {
        std::move(o.reply).send(sftp_upload_bytes(link, spare, o.id.id, o.remote_path, o.data));
    }
};

// Answers a transfer that is not carried out through the same channels as LaneDispatch: a finished
// event, never marked cancelled, and the reply if there is one. An op::Upload has only its reply.
struct Refusal {
    const std::string& text;
    const SftpEventSink& events;

    void operator()(op::DownloadTo& o) const {
        TransferReport(events, Kind::download, o.id, Tagged::yes, o.download_id)
            .finished(fail(text), false);
        if (o.reply) std::move(*o.reply).send(fail(text));
    }
    void operator()(op::UploadFile& o) const {
        TransferReport(events, Kind::upload, o.id, Tagged::yes, o.upload_id)
            .finished(fail(text), false);
        if (o.reply) std::move(*o.reply).send(fail(text));
    }
    void operator()(op::Upload& o) const { std::move(o.reply).send(fail(text)); }
};

// Answers the transfers still queued with `text`: their replies, and for queued transfers their
// finished events.
void fail_queued_transfers(QueueReceiver<TransferOp>& queue, const std::string& text,
                           const SftpEventSink& events) {
    // Closing first makes later sends fail, so a transfer arriving now goes back to queue()
    // instead of being lost.
    for (auto& op : queue.close()) std::visit(Refusal{text, events}, op);
}

}  // namespace

void refuse_transfer_reply(TransferOp& op, const std::string& text) {
    std::visit(
        [&](auto& o) {
            // The reply of an op::Upload is not optional, so it is sent without a test.
            if constexpr (std::is_same_v<std::decay_t<decltype(o)>, op::Upload>) {
                std::move(o.reply).send(fail(text));
            } else if (o.reply) {
                std::move(*o.reply).send(fail(text));
            }
        },
        op);
}

TransferLane::TransferLane(SessionKey id, ConnectionSettings settings, SftpEventSink events,
                           LinkTimings timings, LaneAskpass askpass,
                           std::shared_ptr<ConnectionEnd> end)
    : id_(id),
      settings_(std::move(settings)),
      events_(std::move(events)),
      timings_(timings),
      askpass_(std::move(askpass)),
      end_(std::move(end)) {}

void TransferLane::queue(TransferOp op) {
    for (;;) {
        std::optional<QueueSender<TransferOp>> worker;
        {
            // The lock covers starting the worker and copying its sender, so concurrent callers
            // share one worker; the send itself happens outside it.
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
        // Two callers may be refused by the same worker. The first clears it and may already have
        // started another; the comparison keeps the second from dropping that new one.
        if (worker_ && worker_->same_queue(*worker)) worker_.reset();
    }
}

// Called with m_ held. The sender returned becomes the lane's own, and once it and the copies in
// queue() are gone, the worker drains its queue and ends.
QueueSender<TransferOp> TransferLane::start_worker() {
    auto [sender, receiver] = make_queue<TransferOp>();
    start_detached_thread(
        "tc-sftp-xfer-" + std::to_string(id_.id),
        [settings = settings_, events = events_, timings = timings_, askpass = askpass_, end = end_,
         receiver = std::move(receiver)]() mutable {
            if (!askpass.service) {
                // The worker ends here, so the next transfer starts another, which answers in the
                // same way.
                fail_queued_transfers(receiver, askpass.missing, events);
                return;
            }
            auto link = PipedSftp::open(settings, *askpass.service, timings);
            if (!link) {
                fail_queued_transfers(receiver, link.error().message(), events);
                return;
            }
            // The maker refers to this closure's copies, which live as long as the loop below; it
            // opens the second link with the same settings as the first.
            SpareLink spare([&] { return PipedSftp::open(settings, *askpass.service, timings); });
            const LaneDispatch dispatch{**link, spare, events};
            for (;;) {
                auto next = receiver.receive_for(timings.transfer_idle);
                if (next.ended) return;
                if (next.item) {
                    std::visit(dispatch, *next.item);
                    // The transfer that met the dead link has already given its own outcome, so
                    // only those behind it are answered here.
                    if ((*link)->dead()) {
                        fail_queued_transfers(receiver, sftp_texts::link_dead, events);
                        return;
                    }
                } else if (receiver.close_if_empty()) {
                    // A transfer may slip in between the time-out and this point; the queue then
                    // stays open and the loop goes on to receive it.
                    return;
                }
            }
        });
    return std::move(sender);
}

}  // namespace tc
