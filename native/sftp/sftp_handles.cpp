/*
 * Opens SFTP channels that close themselves; a null from libssh2 becomes the session's error.
 */
#include "sftp/sftp_handles.h"

#include "sftp/sftp_texts.h"

namespace tc {

Result<SftpChannel> open_sftp_channel(LIBSSH2_SESSION* session) {
    SftpChannel channel(libssh2_sftp_init(session));
    if (!channel) return fail(sftp_texts::library_error(session, nullptr));
    return channel;
}

}  // namespace tc
