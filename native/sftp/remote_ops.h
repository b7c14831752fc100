// The remote file operations of a connection's worker: listing with owner names, directories,
// recursive delete, rename, reading a file into memory and one-off commands. Each opens what it
// needs on the session (a fresh SFTP channel, or a command channel) and closes it before it
// returns.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <libssh2.h>

#include "common/result.h"
#include "files/file_entry.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"

namespace tc {

Result<std::vector<FileEntry>> sftp_list_dir(LIBSSH2_SESSION* session, const std::string& path);
Status sftp_make_dir(LIBSSH2_SESSION* session, const std::string& path);
// Every prefix of `path`, shortest first; fails only when no SFTP channel can be opened.
Status sftp_make_dir_all(LIBSSH2_SESSION* session, const std::string& path);
// Depth first in the server's order; stops at the first entry that cannot be removed. A link is
// removed itself, also with `is_dir`, and never followed.
Status sftp_delete_recursive(LIBSSH2_SESSION* session, const std::string& path, bool is_dir);
Status sftp_rename_path(LIBSSH2_SESSION* session, const std::string& old_path,
                        const std::string& new_path);
// The command's standard output, trimmed; its error output is discarded unread.
// The whole remote file in memory, with a progress report for every 64 KiB.
Result<ByteList> sftp_download_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                                     const TransferReport& report);
Result<std::string> sftp_exec(LIBSSH2_SESSION* session, const std::string& cmd);

// The shell command that names the owners of `uids` in one channel, and the reading of its
// output ("<uid>:<name>" lines; lines that do not fit are ignored, a later line wins).
std::string owner_lookup_command(const std::vector<std::uint32_t>& uids);
std::map<std::uint32_t, std::string> parse_owner_lines(std::string_view output);

}  // namespace tc
