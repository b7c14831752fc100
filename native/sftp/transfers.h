// Transfers between the local disk (or memory) and a server over one SFTP channel each, in
// pieces of 64 KiB with a progress report after every piece.
//
// Pieces are what the source is read in and what progress counts; how they reach the wire is
// tuned separately: uploads keep a window of pieces in flight and downloads let libssh2 read far
// ahead, so a distant server is not paid one round trip per piece.
#pragma once

#include <cstddef>
#include <string>

#include <libssh2.h>

#include "common/result.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"

namespace tc {

inline constexpr std::size_t kPieceSize = 64 * 1024;

// The whole remote file in memory.
Result<ByteList> sftp_download_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                                     const TransferReport& report);
// The remote file into a local file, created or truncated.
Status sftp_download_file(LIBSSH2_SESSION* session, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report);
// `data` into the remote file, created or truncated with mode 0644. No progress.
Status sftp_upload_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                         const ByteList& data);
// The local file into the remote file, created or truncated with mode 0644.
Status sftp_upload_local_file(LIBSSH2_SESSION* session, const std::string& local_path,
                              const std::string& remote_path, const TransferReport& report);

}  // namespace tc
