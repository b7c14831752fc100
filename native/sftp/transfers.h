// Transfers between the local disk (or memory) and a server over one SFTP channel each, in
// pieces of 64 KiB with a progress report after every piece.
//
// Pieces are what the source is read in and what progress counts; how they reach the wire is
// tuned separately: uploads keep a window of pieces in flight and downloads let libssh2 read far
// ahead, so a distant server is not paid one round trip per piece.
//
// A file target is never written in place: the bytes go to a hidden temporary beside it,
// ".<name>.<8 hex digits>.tidecrest-part", which replaces the target only once it is whole. A
// failure or a cancel removes the temporary and leaves the target as it was. A remote temporary
// whose connection died before it could be removed is removed by the next upload to the same
// server (`server`: the catalogue id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <libssh2.h>

#include "common/result.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "sftp/spare_link.h"
#include "sftp/transfer_cancels.h"

namespace tc {

inline constexpr std::size_t kPieceSize = 64 * 1024;

// The whole remote file in memory.
Result<ByteList> sftp_download_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                                     const TransferReport& report);
// The remote file into a local file, with the remote permission bits (less the umask) and
// modification time. `cancel` (may be empty) is checked before the first piece and between
// pieces; a cancelled transfer fails with the cancel text. With a `spare` link (may be null), a
// large file comes as two ranges at once, the second over the spare's connection.
Status sftp_download_file(LIBSSH2_SESSION* session, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report,
                          const CancelFlag& cancel, SpareLink* spare);
// `data` into the remote file, with mode 0644 less the umask. No progress.
Status sftp_upload_bytes(LIBSSH2_SESSION* session, std::int64_t server,
                         const std::string& remote_path, const ByteList& data);
// The local file into the remote file, with the local permission bits (less the umask) and
// modification time. `cancel` as for downloads.
Status sftp_upload_local_file(LIBSSH2_SESSION* session, std::int64_t server,
                              const std::string& local_path, const std::string& remote_path,
                              const TransferReport& report, const CancelFlag& cancel);

}  // namespace tc
