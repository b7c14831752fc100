/*
 * Keeps the map from session id to terminal, child and control, and routes each call to its entry
 * under one lock. connect() builds the parts without that lock, registers them, then hands shares
 * to the session threads. Every path that removes or replaces an entry silences it first.
 */
#include "ssh/conn_state.h"

#include <optional>

#include "ssh/ssh_command_line.h"

namespace tc {
namespace {

// The page let go of the session: no event afterwards, the child is hung up.
void end_silently(const ConnEntry& entry) {
    // Discard comes first, so that the child's end finds the session already silenced.
    entry.control->discard();
    entry.child->hang_up();
}

}  // namespace

ConnState::~ConnState() {
    std::lock_guard lock(m_);
    for (const auto& [id, entry] : entries_) end_silently(entry);
}

Status ConnState::connect(SessionKey id, const ConnectionSettings& settings, std::uint16_t cols,
                          std::uint16_t rows) {
    // The old session ends before anything is built, so a failure below leaves the id with no
    // session.
    disconnect(id);

    auto program = terminal_program(id.id, settings);
    if (!program) return std::move(program).error();
    auto control = SessionControl::create();
    if (!control) return std::move(control).error();
    auto pty = PtyMaster::open(cols, rows);
    if (!pty) return std::move(pty).error();
    auto child = (*pty)->spawn(*program);
    if (!child) return std::move(child).error();

    ConnEntry entry{*pty, *child, *control};
    // Declared outside the locked block, so the displaced shares are released after the lock.
    std::optional<ConnEntry> displaced;
    {
        std::lock_guard lock(m_);
        // The lock was free while the parts were built, so another connect() may have registered
        // the same id meanwhile; the later one wins.
        if (auto it = entries_.find(id); it != entries_.end()) {
            displaced = std::move(it->second);
            it->second = entry;
        } else {
            entries_.emplace(id, entry);
        }
        if (displaced) end_silently(*displaced);
    }
    // The entry holds its own shares, so these can be moved away.
    start_session_threads(id, std::move(*pty), std::move(*child), std::move(*control),
                          PromptWatcher(terminal_passwords(settings)), events_);
    return {};
}

Status ConnState::write(SessionKey id, std::string_view data) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return {};
    return it->second.pty->write_all(data, &it->second.control->credit());
}

Status ConnState::resize(SessionKey id, std::uint16_t cols, std::uint16_t rows) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return {};
    return it->second.pty->resize(cols, rows);
}

void ConnState::disconnect(SessionKey id) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    end_silently(it->second);
    entries_.erase(it);
}

void ConnState::end_page(PageId page) {
    std::lock_guard lock(m_);
    // The predicate also ends the session, just before its entry is erased.
    std::erase_if(entries_, [page](const auto& item) {
        if (item.first.page != page) return false;
        end_silently(item.second);
        return true;
    });
}

void ConnState::acknowledge(SessionKey id, std::uint64_t units) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    it->second.control->credit().acknowledge(units);
}

}  // namespace tc
