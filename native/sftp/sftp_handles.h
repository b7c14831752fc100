// Owners of the SFTP handles of libssh2. Sessions stay in blocking mode, so closing never stops
// half-way with "try again".
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <memory>

#include "common/result.h"

namespace tc {

struct SftpShutdown {
    void operator()(LIBSSH2_SFTP* s) const noexcept { libssh2_sftp_shutdown(s); }
};
struct SftpClose {
    void operator()(LIBSSH2_SFTP_HANDLE* h) const noexcept { libssh2_sftp_close_handle(h); }
};

// One SFTP subsystem channel; every operation opens its own and closes it when done.
using SftpChannel = std::unique_ptr<LIBSSH2_SFTP, SftpShutdown>;
// An open remote file or directory.
using SftpFile = std::unique_ptr<LIBSSH2_SFTP_HANDLE, SftpClose>;

// Opens a fresh SFTP subsystem channel on the session.
Result<SftpChannel> open_sftp_channel(LIBSSH2_SESSION* session);

}  // namespace tc
