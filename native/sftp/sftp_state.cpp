/*
 * Keeps one entry per session key and routes operations to the workers behind it. connect() starts
 * a thread and waits until that thread has made its session and registered a queue sender and a
 * transfer lane; send() and queue_transfer() then find them by key. The threads share ownership of
 * the registry, so it can outlive SftpState. One mutex guards the entries and the generation
 * counter, and it is not held while an operation is handed over or a session is made.
 */
#include "sftp/sftp_state.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/detached_thread.h"
#include "sftp/sftp_texts.h"
#include "ssh/ssh_session.h"

namespace tc {

SftpState::SftpState(SftpEventSink events, const std::string& askpass_program, LinkTimings timings)
    : registry_(std::make_shared<Registry>()) {
    registry_->events = std::move(events);
    registry_->timings = timings;
    // A failed start does not fail the constructor: its message is kept and passed on to each
    // transfer lane with the askpass data.
    if (auto service = AskpassService::start(askpass_program)) {
        registry_->askpass.service = std::move(*service);
    } else {
        registry_->askpass.missing = service.error().message();
    }
}

SftpState::~SftpState() {
    // Declared before the guard and so destroyed after it: the entries are torn down once the
    // mutex is free. end_page() and disconnect() rely on the same order.
    std::map<SessionKey, Entry> dropped;
    std::lock_guard lock(registry_->m);
    dropped.swap(registry_->entries);
}

Status SftpState::connect(SessionKey id, const ConnectionSettings& settings) {
    auto [sender, receiver] = make_queue<SftpOp>();
    auto [result, made] = make_slot<Status>();
    std::uint64_t generation;
    {
        std::lock_guard lock(registry_->m);
        // Tells apart two connections made under the same id; run_connection() compares it before
        // it removes an entry.
        generation = registry_->next_generation++;
    }
    // The lambda captures the registry and not `this`, since the detached thread may still run
    // after SftpState is gone.
    start_detached_thread(
        "tc-sftp-" + std::to_string(id.id),
        [registry = registry_, id, generation, settings, sender = std::move(sender),
         receiver = std::move(receiver), result = std::move(result)]() mutable {
            run_connection(std::move(registry), id, generation, settings, std::move(sender),
                           std::move(receiver), std::move(result));
        });
    auto outcome = made.wait();
    // An empty outcome means the slot closed without a status; a failed connection instead sends a
    // status that holds its error.
    if (!outcome) return fail(sftp_texts::connect_closed);
    return std::move(*outcome);
}

// The browsing connection's thread: the session, the registration, the worker, and the end.
void SftpState::run_connection(std::shared_ptr<Registry> registry, SessionKey id,
                               std::uint64_t generation, const ConnectionSettings& settings,
                               QueueSender<SftpOp> browse, QueueReceiver<SftpOp> queue,
                               SlotSender<Status> made) {
    auto session = make_ssh_session_with_optional_tunnel(settings, registry->timings.session);
    if (!session) {
        // Nothing is registered yet, so an older connection under this id stays in place when the
        // new one fails.
        std::move(made).send(std::move(session).error());
        return;
    }
    auto end = std::make_shared<ConnectionEnd>(registry->events, id);
    {
        Entry entry{std::move(browse),
                    std::make_shared<TransferLane>(id, settings, registry->events,
                                                   registry->timings, registry->askpass, end),
                    generation};
        std::optional<Entry> replaced;
        {
            std::lock_guard lock(registry->m);
            // try_emplace leaves `entry` unmoved when the key exists, which is why it can still be
            // moved from below.
            auto [it, inserted] = registry->entries.try_emplace(id, std::move(entry));
            if (!inserted) {
                replaced.emplace(std::move(it->second));
                it->second = std::move(entry);
            }
        }
        // The older connection is dropped here, outside the lock, and its workers start to
        // drain.
    }
    // Sent only after the registration, so an operation issued right after connect() returns finds
    // the entry.
    std::move(made).send(Status{});

    const WorkerEnd how = run_sftp_actor(*session, queue, registry->events, registry->timings);

    // Only our own entry: a newer connection may have been registered under this id.
    std::optional<Entry> ours;
    {
        std::lock_guard lock(registry->m);
        auto it = registry->entries.find(id);
        // If generation 4 was replaced by 5, the thread of 4 finds 5 here and leaves it
        // registered.
        if (it != registry->entries.end() && it->second.generation == generation) {
            ours.emplace(std::move(it->second));
            registry->entries.erase(it);
        }
    }
    if (how == WorkerEnd::dead) {
        // The entry is already out of the map, so later calls get "not connected" while operations
        // still queued here get the dead-link text.
        fail_queued_ops(queue, sftp_texts::link_dead, registry->events);
        end->tell();
    }
}

void SftpState::end_page(PageId page) {
    std::vector<Entry> dropped;
    std::lock_guard lock(registry_->m);
    for (auto it = registry_->entries.begin(); it != registry_->entries.end();) {
        if (it->first.page == page) {
            dropped.push_back(std::move(it->second));
            // erase() returns the next position; the erased iterator must not be incremented.
            it = registry_->entries.erase(it);
        } else {
            ++it;
        }
    }
}

void SftpState::disconnect(SessionKey id) {
    std::optional<Entry> dropped;
    std::lock_guard lock(registry_->m);
    auto it = registry_->entries.find(id);
    if (it == registry_->entries.end()) return;
    dropped.emplace(std::move(it->second));
    registry_->entries.erase(it);
}

void SftpState::send(SessionKey id, SftpOp op) {
    std::optional<QueueSender<SftpOp>> browse;
    {
        std::lock_guard lock(registry_->m);
        if (auto it = registry_->entries.find(id); it != registry_->entries.end()) {
            // A copy, so the entry keeps its own sender and the send below runs without the lock.
            browse = it->second.browse;
        }
    }
    if (!browse) {
        fail_sftp_op(op, sftp_texts::not_connected, registry_->events);
        return;
    }
    // Only a worker that found its link dead refuses while its sender is still registered.
    if (auto refused = browse->send(std::move(op))) {
        // `op` has been moved from; a refusing queue gives the operation back, and with it the
        // reply to answer.
        fail_sftp_op(*refused, sftp_texts::link_dead, registry_->events);
    }
}

Status SftpState::queue_transfer(SessionKey id, TransferOp op) {
    std::shared_ptr<TransferLane> lane;
    {
        std::lock_guard lock(registry_->m);
        if (auto it = registry_->entries.find(id); it != registry_->entries.end()) {
            lane = it->second.transfers;
        }
    }
    if (!lane) {
        // Told twice on purpose: forms with a reply get it there, while the numbered forms learn
        // it from the returned status.
        refuse_transfer_reply(op, sftp_texts::not_connected);
        return fail(sftp_texts::not_connected);
    }
    // The shared pointer keeps the lane alive even if the entry is dropped meanwhile. Success
    // below means handed over, not transferred.
    lane->queue(std::move(op));
    return {};
}

}  // namespace tc
