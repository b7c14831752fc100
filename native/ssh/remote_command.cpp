#include "ssh/remote_command.h"

#include "ssh/libssh2_handles.h"
#include "ssh/ssh_texts.h"

namespace tc {

Result<std::string> run_remote_command(LIBSSH2_SESSION* session, const std::string& cmd) {
    ChannelHandle channel(libssh2_channel_open_session(session));
    if (!channel) return fail(ssh_texts::session_error(session));
    // The error output is never read; discarded, it cannot fill the channel's window and stall
    // the command.
    libssh2_channel_handle_extended_data2(channel.get(), LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);
    if (libssh2_channel_process_startup(channel.get(), "exec", 4, cmd.data(),
                                        static_cast<unsigned>(cmd.size())) != 0) {
        return fail(ssh_texts::session_error(session));
    }
    // Nothing is ever written to the command: a command that reads its input gets end-of-file at
    // once instead of waiting for input that never comes.
    if (libssh2_channel_send_eof(channel.get()) != 0)
        return fail(ssh_texts::session_error(session));
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = libssh2_channel_read(channel.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) return fail(ssh_texts::session_error(session));
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (libssh2_channel_close(channel.get()) != 0 ||
        libssh2_channel_wait_closed(channel.get()) != 0) {
        return fail(ssh_texts::session_error(session));
    }
    return out;
}

}  // namespace tc
