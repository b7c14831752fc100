#include "sftp/sftp_worker.h"

#include <sys/socket.h>

#include <cerrno>

#include "sftp/remote_ops.h"
#include "sftp/sftp_texts.h"

namespace tc {
namespace {

using Kind = TransferReport::Kind;
using Tagged = TransferReport::Tagged;

// Whether the session itself is broken: the socket failed or closed, or a call waited out its
// time-out. libssh2 cannot go on with a session after any of these, so they are never stale:
// once seen, the link is dead. A server that closed the connection sometimes shows only as the
// failure of whatever the call was doing (-21 for a channel that could not start), so the
// socket is asked too: end-of-file or an error there is final as well.
bool link_broken(const SshSession& session) {
    switch (libssh2_session_last_errno(session.get())) {
        case LIBSSH2_ERROR_SOCKET_SEND:
        case LIBSSH2_ERROR_SOCKET_RECV:
        case LIBSSH2_ERROR_SOCKET_DISCONNECT:
        case LIBSSH2_ERROR_SOCKET_TIMEOUT:
        case LIBSSH2_ERROR_TIMEOUT:
        case LIBSSH2_ERROR_KEX_FAILURE:
            return true;
        default:
            break;
    }
    char byte;
    const ssize_t n = recv(session.socket(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// One round trip that changes nothing on the server: a session channel opened and closed. An
// answer of any kind, a refusal included, shows the server is there; waiting out the time-out
// shows it is not.
bool link_answers(const SshSession& session, const LinkTimings& t) {
    LIBSSH2_SESSION* s = session.get();
    libssh2_session_set_timeout(s, static_cast<long>(t.keepalive.count() * t.missed_answers));
    { ChannelHandle probe(libssh2_channel_open_session(s)); }
    libssh2_session_set_timeout(s, static_cast<long>(t.session.call.count()));
    return !link_broken(session);
}

// Carries out one operation on the connection's session.
struct Dispatch {
    const SshSession& session;
    LIBSSH2_SESSION* s;
    const SftpEventSink& events;

    // An operation's failure that came from the link says so.
    template <class V>
    Result<V> judged(Result<V> outcome) const {
        if (!outcome && link_broken(session)) {
            return fail(sftp_texts::link_dead_during(outcome.error().message()));
        }
        return outcome;
    }
    template <class V>
    void answer(Reply<V>& reply, Result<V> outcome) const {
        std::move(reply).send(judged(std::move(outcome)));
    }

    void operator()(op::List& o) const { answer(o.reply, sftp_list_dir(s, o.path)); }
    void operator()(op::Download& o) const {
        const TransferReport report(events, Kind::download, o.id, Tagged::no, std::nullopt);
        answer(o.reply, sftp_download_bytes(s, o.path, report));
    }
    void operator()(op::Delete& o) const {
        answer(o.reply, sftp_delete_recursive(s, o.path, o.is_dir));
    }
    void operator()(op::Rename& o) const {
        answer(o.reply, sftp_rename_path(s, o.old_path, o.new_path));
    }
    void operator()(op::Mkdir& o) const { answer(o.reply, sftp_make_dir(s, o.path)); }
    void operator()(op::MkdirAll& o) const { answer(o.reply, sftp_make_dir_all(s, o.path)); }
    void operator()(op::Exec& o) const { answer(o.reply, sftp_exec(s, o.cmd)); }
};

// Answers an operation that is not carried out.
struct Refusal {
    const std::string& text;
    const SftpEventSink& events;

    template <class O>
    void operator()(O& o) const {
        std::move(o.reply).send(fail(text));
    }
};

}  // namespace

WorkerEnd run_sftp_actor(const SshSession& session, QueueReceiver<SftpOp>& queue,
                         const SftpEventSink& events, const LinkTimings& timings) {
    const Dispatch dispatch{session, session.get(), events};
    for (;;) {
        auto next = queue.receive_for(timings.keepalive);
        if (next.ended) return WorkerEnd::drained;
        if (next.item) {
            std::visit(dispatch, *next.item);
            if (link_broken(session)) return WorkerEnd::dead;
        } else if (!link_answers(session, timings)) {
            return WorkerEnd::dead;
        }
    }
}

void fail_sftp_op(SftpOp& op, const std::string& text, const SftpEventSink& events) {
    std::visit(Refusal{text, events}, op);
}

void fail_queued_ops(QueueReceiver<SftpOp>& queue, const std::string& text,
                     const SftpEventSink& events) {
    for (auto& op : queue.close()) fail_sftp_op(op, text, events);
}

}  // namespace tc
