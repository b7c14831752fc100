/*
 * Keeps one entry for each terminal session and leads it from connect() to its end. connect()
 * prepares the program, registers a password session for a remote login, starts the child on a
 * pseudo-terminal, stores the entry and hands the same shared objects to the session threads.
 * Later calls find the entry by id under the lock; write() and answer_prompt() copy a pointer out
 * and go on without the lock. Before an entry is dropped or replaced, end_silently() stops its
 * events and prompts and hangs up the child.
 */
#include "terminal/conn_state.h"

#include <cerrno>

#include "common/random_hex.h"
#include "terminal/ssh_command_line.h"
#include "terminal/terminal_texts.h"

namespace tc {
namespace {

// The remote process-id file of one session: unguessable, so that nothing else can name it.
constexpr std::size_t kPidNameBytes = 12;

struct StartedChild {
    std::shared_ptr<PtyMaster> pty;
    std::shared_ptr<ChildProcess> child;
    std::shared_ptr<SessionControl> control;
};

// Each step returns its own error, and what the earlier steps made is released with the local
// variables, so a failure needs no undoing here.
Result<StartedChild> start_child(const TerminalProgram& program, std::uint16_t cols,
                                 std::uint16_t rows) {
    auto control = SessionControl::create();
    if (!control) return std::move(control).error();
    auto pty = PtyMaster::open(cols, rows);
    if (!pty) return std::move(pty).error();
    auto child = (*pty)->spawn(program);
    if (!child) return std::move(child).error();
    return StartedChild{std::move(*pty), std::move(*child), std::move(*control)};
}

}  // namespace

ConnState::ConnState(std::shared_ptr<TerminalEvents> events, const std::string& askpass_program)
    : events_(std::move(events)), askpass_(AskpassService::start(askpass_program)) {}

ConnState::~ConnState() {
    std::lock_guard lock(m_);
    for (const auto& [id, entry] : entries_) end_silently(entry);
}

// The page let go of the session: no event afterwards, the child is hung up.
void ConnState::end_silently(const ConnEntry& entry) {
    // Comes before the hang-up, so that the child's end, which the hang-up brings about, is not
    // reported to the page.
    entry.control->discard();
    if (entry.askpass) {
        entry.askpass->close();
        if (askpass_) (*askpass_)->forget(entry.askpass);
    }
    entry.child->hang_up();
}

Status ConnState::connect(SessionKey id, const ConnectionSettings& settings, std::uint16_t cols,
                          std::uint16_t rows) {
    // The old session ends before anything can fail, so a failed connect() leaves the id without a
    // session.
    disconnect(id);

    const bool local = is_local_session(settings);
    auto pid_name = random_hex(kPidNameBytes);
    if (!pid_name) return fail(terminal_texts::askpass_failed(errno));
    auto program = terminal_program(*pid_name, settings);
    if (!program) return std::move(program).error();
    std::shared_ptr<AskpassSession> askpass;
    if (!local) {
        if (!askpass_) return askpass_.error();
        // Enlisted before the child starts, because the socket path and the secret reach the
        // client through its environment.
        askpass = std::make_shared<AskpassSession>(id, StoredAnswers(settings), events_);
        auto env = (*askpass_)->enlist(askpass);
        if (!env) return std::move(env).error();
        program->env = std::move(*env);
    }
    auto started = start_child(*program, cols, rows);
    if (!started) {
        // No entry holds this session yet, so end_silently() would never take it out of the
        // service's map.
        if (askpass) (*askpass_)->forget(askpass);
        return std::move(started).error();
    }
    auto [pty, child, control] = std::move(*started);

    // The entry gets copies of the pointers; the originals move on to the session threads below.
    ConnEntry entry{
        pty,      std::make_shared<PtyWriter>(pty, control), child, control, askpass, settings,
        *pid_name};
    {
        std::lock_guard lock(m_);
        // The lock was free since disconnect(), so another connect() may have stored an entry
        // under this id meanwhile. That one is ended and replaced: the last to get here stays.
        if (auto it = entries_.find(id); it != entries_.end()) {
            end_silently(it->second);
            it->second = entry;
        } else {
            entries_.emplace(id, entry);
        }
    }
    // Started after the entry is stored, so that a page reacting to the first output already finds
    // the session.
    start_session_threads(id, local ? SessionKind::local_shell : SessionKind::ssh_client,
                          std::move(pty), std::move(child), std::move(control), events_);
    return {};
}

Status ConnState::write(SessionKey id, std::string_view data) {
    std::shared_ptr<PtyWriter> writer;
    {
        std::lock_guard lock(m_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return {};
        // The shared pointer keeps the writer alive if disconnect() drops the entry during the
        // write.
        writer = it->second.writer;
    }
    return writer->write(data);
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
    // std::erase_if calls the predicate once for each entry, so a matching session is ended
    // exactly once, just before its removal.
    std::erase_if(entries_, [&](const auto& item) {
        if (item.first.page != page) return false;
        end_silently(item.second);
        return true;
    });
}

void ConnState::remove_askpass_files() {
    std::lock_guard lock(m_);
    if (askpass_) askpass_->reset();
}

void ConnState::acknowledge(SessionKey id, std::uint64_t units) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    it->second.control->credit().acknowledge(units);
}

void ConnState::answer_prompt(SessionKey id, std::uint64_t request,
                              const std::optional<std::string>& answer) {
    std::shared_ptr<AskpassSession> askpass;
    {
        std::lock_guard lock(m_);
        auto it = entries_.find(id);
        if (it == entries_.end()) return;
        askpass = it->second.askpass;
    }
    if (askpass) askpass->answer(request, answer);
}

std::optional<SessionLogin> ConnState::login_of(SessionKey id) {
    std::lock_guard lock(m_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return std::nullopt;
    // A null askpass marks a local shell, as connect() makes one for every remote session. The
    // result is a copy and stays valid after the entry is gone.
    return SessionLogin{it->second.settings, it->second.askpass == nullptr, it->second.pid_name};
}

}  // namespace tc
