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
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "sftp/piped_sftp.h"
#include "sftp/sftp_events.h"
#include "sftp/sftp_op.h"
#include "sftp/transfer_cancels.h"

namespace tc {

inline constexpr std::size_t kPieceSize = 64 * 1024;

// The transfer lane's second link, made the first time a large file asks for one and kept for
// the next while the lane lives. A large file moves as two ranges at once, one per link.
class SpareLink {
  public:
    using Maker = std::function<Result<std::unique_ptr<PipedSftp>>()>;

    explicit SpareLink(Maker make) : make_(std::move(make)) {}

    // The link, made now when there is none; null when it cannot be made. That is not an error
    // of the transfer: it then runs over the one link.
    PipedSftp* get() {
        if (!link_) {
            auto made = make_();
            if (made) link_ = std::move(*made);
        }
        return link_.get();
    }
    // The link if there is one, without making it.
    PipedSftp* held() const { return link_.get(); }
    // Forgets a link that failed; the next get() makes a new one.
    void drop() { link_.reset(); }

  private:
    Maker make_;
    std::unique_ptr<PipedSftp> link_;
};

// The remote file into a local file, with the remote permission bits (less the umask) and
// modification time. `cancel` (may be empty) is checked before the first request and between
// replies; a cancelled transfer fails with the cancel text.
Status sftp_download_file(PipedSftp& link, SpareLink& spare, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report,
                          const CancelFlag& cancel);
// `data` into the remote file, with mode 0644 less the umask. No progress.
Status sftp_upload_bytes(PipedSftp& link, SpareLink& spare, std::int64_t server,
                         const std::string& remote_path, const ByteList& data);
// The local file into the remote file, with the local permission bits (less the umask) and
// modification time. `cancel` as for downloads.
Status sftp_upload_local_file(PipedSftp& link, SpareLink& spare, std::int64_t server,
                              const std::string& local_path, const std::string& remote_path,
                              const TransferReport& report, const CancelFlag& cancel);

}  // namespace tc
