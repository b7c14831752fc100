// The worker of one connection: the only code that touches its session.
#pragma once

#include <chrono>
#include <string>

#include "sftp/channel.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "ssh/libssh2_handles.h"
#include "ssh/ssh_session.h"

namespace tc {

// How a connection's link is watched. Tests shorten these so that a dead server is found in
// seconds.
struct LinkTimings {
    SessionTimeouts session;
    // Idleness after which the browsing worker checks that the server still answers.
    std::chrono::milliseconds keepalive{15'000};
    // The check waits this many intervals for the answer before the link counts as dead.
    int missed_answers = 3;
    // Idleness after which the transfer worker closes its connection.
    std::chrono::milliseconds transfer_idle{30'000};
};

enum class WorkerEnd {
    drained,  // every sender is gone and everything queued was carried out
    dead,     // the server stopped answering or the link broke; the queue may still hold work
};

// Carries out the queued operations in order. Errors end only the operation they happen in,
// unless the link itself failed: that operation is then told so (sftp_texts::link_dead_during)
// and the worker returns at once, leaving the rest of the queue to the caller. Idle for
// `timings.keepalive`, it checks that the server still answers.
WorkerEnd run_sftp_actor(const SshSession& session, QueueReceiver<SftpOp>& queue,
                         const SftpEventSink& events, const LinkTimings& timings);

// Answers an operation that will not be carried out with `text`: its reply, and for a queued
// transfer its finished event.
void fail_sftp_op(SftpOp& op, const std::string& text, const SftpEventSink& events);

// Every operation still queued, answered with `text`; later sends are refused.
void fail_queued_ops(QueueReceiver<SftpOp>& queue, const std::string& text,
                     const SftpEventSink& events);

}  // namespace tc
