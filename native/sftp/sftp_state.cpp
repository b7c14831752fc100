#include "sftp/sftp_state.h"

#include <string>
#include <utility>
#include <vector>

#include "common/detached_thread.h"
#include "sftp/sftp_worker.h"
#include "ssh/ssh_session.h"

namespace tc {

SftpState::SftpState(SftpEventSink events) : registry_(std::make_shared<Registry>()) {
    registry_->events = std::move(events);
}

SftpState::~SftpState() {
    std::map<SessionKey, Entry> dropped;
    std::lock_guard lock(registry_->m);
    dropped.swap(registry_->entries);
}

Status SftpState::connect(SessionKey id, const ConnectionSettings& settings) {
    auto [sender, receiver] = make_bounded_queue<SftpOp>(kQueueCapacity);
    auto [result, made] = make_slot<Status>();
    std::uint64_t generation;
    {
        std::lock_guard lock(registry_->m);
        generation = registry_->next_generation++;
    }

    start_detached_thread(
        "tc-sftp-" + std::to_string(id.id),
        [registry = registry_, id, generation, settings, receiver = std::move(receiver),
         result = std::move(result)]() mutable {
            auto session = make_ssh_session_with_optional_tunnel(settings);
            if (!session) {
                std::move(result).send(std::move(session).error());
                return;
            }
            std::move(result).send(Status{});
            run_sftp_actor(std::move(*session), std::move(receiver), registry->events);

            // Only our own entry: a newer connection may have been registered under this id.
            std::optional<Entry> ours;
            {
                std::lock_guard lock(registry->m);
                auto it = registry->entries.find(id);
                if (it != registry->entries.end() && it->second.generation == generation) {
                    ours.emplace(std::move(it->second));
                    registry->entries.erase(it);
                }
            }
            emit_sftp_disconnected(registry->events, id);
        });

    auto outcome = made.wait();
    if (!outcome) return fail(sftp_texts::connect_closed);
    if (!*outcome) return std::move(*outcome);

    std::optional<Entry> replaced;
    {
        std::lock_guard lock(registry_->m);
        auto [it, inserted] =
            registry_->entries.try_emplace(id, Entry{SftpActor{sender}, generation});
        if (!inserted) {
            replaced.emplace(std::move(it->second));
            it->second = Entry{SftpActor{sender}, generation};
        }
    }
    // The older actor is dropped here, outside the lock, and its worker starts to drain.
    return {};
}

void SftpState::end_page(PageId page) {
    std::vector<Entry> dropped;
    std::lock_guard lock(registry_->m);
    for (auto it = registry_->entries.begin(); it != registry_->entries.end();) {
        if (it->first.page == page) {
            dropped.push_back(std::move(it->second));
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

Result<QueueSender<SftpOp>> SftpState::actor_queue(SessionKey id) {
    std::lock_guard lock(registry_->m);
    auto it = registry_->entries.find(id);
    if (it == registry_->entries.end()) return fail(sftp_texts::not_connected);
    return it->second.actor.queue;
}

Status SftpState::queue(SessionKey id, SftpOp op) {
    auto queue = actor_queue(id);
    if (!queue) return std::move(queue).error();
    if (!queue->send(std::move(op))) return fail(sftp_texts::send_closed);
    return {};
}

}  // namespace tc
