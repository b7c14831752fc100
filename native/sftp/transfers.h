// Transfers between the local disk (or memory) and a server over the transfer connection, with
// a progress report for every 64 KiB piece.
//
// Pieces are what progress counts; the wire carries requests as large as the server takes,
// many at once, so that neither a distant server nor the per-request cost holds a transfer back.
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

#include "common/result.h"
#include "sftp/piped_sftp.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "sftp/transfer_cancels.h"

namespace tc {

inline constexpr std::size_t kPieceSize = 64 * 1024;

// The remote file into a local file, with the remote permission bits (less the umask) and
// modification time. `cancel` (may be empty) is checked before the first request and between
// replies; a cancelled transfer fails with the cancel text.
Status sftp_download_file(PipedSftp& link, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report,
                          const CancelFlag& cancel);
// `data` into the remote file, with mode 0644 less the umask. No progress.
Status sftp_upload_bytes(PipedSftp& link, std::int64_t server, const std::string& remote_path,
                         const ByteList& data);
// The local file into the remote file, with the local permission bits (less the umask) and
// modification time. `cancel` as for downloads.
Status sftp_upload_local_file(PipedSftp& link, std::int64_t server, const std::string& local_path,
                              const std::string& remote_path, const TransferReport& report,
                              const CancelFlag& cancel);

}  // namespace tc
