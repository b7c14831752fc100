// The worker of one connection: the only code that touches its session.
#pragma once

#include <cstdint>

#include "sftp/channel.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "ssh/libssh2_handles.h"

namespace tc {

// Carries out the queued operations in order until every sending end is gone and the queue is
// empty, then releases the session (closing the SSH connection) and returns. Errors end only
// the operation they happen in.
void run_sftp_actor(SshSession session, QueueReceiver<SftpOp> queue, const SftpEventSink& events);

}  // namespace tc
