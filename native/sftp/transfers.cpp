#include "sftp/transfers.h"

#include <fcntl.h>
#include <libssh2_sftp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "common/error_text.h"
#include "common/unique_fd.h"
#include "sftp/sftp_handles.h"
#include "sftp/sftp_texts.h"

namespace tc {
namespace {

// Bytes of write requests kept in flight. OpenSSH's own client keeps about 2 MiB; the server's
// channel window (2 MiB for OpenSSH) caps what really travels, the rest waits in libssh2.
constexpr std::size_t kWriteWindow = 4u << 20;
// libssh2 reads ahead four times the buffer it is given: 1 MiB keeps 4 MiB of requests out, which
// fills a 25 ms round trip at well over 100 MB/s.
constexpr std::size_t kReadCall = 1u << 20;

Result<SftpFile> open_remote(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const std::string& path,
                             unsigned long flags, long mode) {
    SftpFile file(libssh2_sftp_open_ex(sftp, path.data(), static_cast<unsigned>(path.size()), flags,
                                       mode, LIBSSH2_SFTP_OPENFILE));
    if (!file) return fail(sftp_texts::library_error(session, sftp));
    return file;
}

Result<SftpFile> create_remote(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp,
                               const std::string& path) {
    return open_remote(session, sftp, path,
                       LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC, 0644);
}

// The size the server reports for an open file; 0 when it reports none.
std::uint64_t remote_size(LIBSSH2_SFTP_HANDLE* file) {
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (libssh2_sftp_fstat_ex(file, &attrs, 0) != 0) return 0;
    return (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE) ? attrs.filesize : 0;
}

// Hands out a remote file in pieces of up to 64 KiB. libssh2 returns at most one request's data
// per call, however large the buffer, but sizes its read-ahead by that buffer: the large staging
// buffer is what keeps requests in flight.
class PieceReader {
  public:
    PieceReader(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, LIBSSH2_SFTP_HANDLE* file)
        : session_(session), sftp_(sftp), file_(file), stage_(kReadCall) {}

    // Fills `piece` (kPieceSize bytes); gives how much, 0 at the end of the file.
    Result<std::size_t> next(std::uint8_t* piece) {
        std::size_t filled = 0;
        while (filled < kPieceSize) {
            if (begin_ == end_) {
                const ssize_t n = libssh2_sftp_read(file_, stage_.data(), stage_.size());
                if (n < 0) return fail(sftp_texts::library_error(session_, sftp_));
                if (n == 0) break;
                begin_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const std::size_t take = std::min(kPieceSize - filled, end_ - begin_);
            std::memcpy(piece + filled, stage_.data() + begin_, take);
            filled += take;
            begin_ += take;
        }
        return filled;
    }

  private:
    LIBSSH2_SESSION* session_;
    LIBSSH2_SFTP* sftp_;
    LIBSSH2_SFTP_HANDLE* file_;
    std::vector<char> stage_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Writes pieces with up to kWriteWindow bytes of requests unacknowledged.
//
// libssh2_sftp_write makes requests of everything it is given beyond what it already sent, and
// returns once the oldest request is acknowledged; it skips the head of the buffer it has already
// turned into requests without reading it. So each new piece goes into the buffer right after
// the bytes still in flight, and the call is given the buffer from its start.
class WindowedWriter {
  public:
    // `acked` learns each time the server has confirmed everything up to the end of a piece.
    WindowedWriter(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, LIBSSH2_SFTP_HANDLE* file,
                   std::function<void(std::uint64_t)> acked)
        : session_(session),
          sftp_(sftp),
          file_(file),
          acked_(std::move(acked)),
          buf_(kWriteWindow + kPieceSize) {}

    // Where the next piece goes: kPieceSize bytes.
    std::uint8_t* room() { return buf_.data() + in_flight_; }

    // Sends the `len` bytes just put into room().
    Status commit(std::size_t len) {
        queued_ += len;
        piece_ends_.push_back(queued_);
        if (auto sent = call(in_flight_ + len, len); !sent) return sent;
        while (in_flight_ > kWriteWindow) {
            if (auto sent = call(in_flight_, 0); !sent) return sent;
        }
        return {};
    }

    // Waits until the server has confirmed every piece.
    Status finish() {
        while (in_flight_ > 0) {
            if (auto sent = call(in_flight_, 0); !sent) return sent;
        }
        return {};
    }

  private:
    Status call(std::size_t count, std::size_t fresh) {
        const ssize_t n =
            libssh2_sftp_write(file_, reinterpret_cast<const char*>(buf_.data()), count);
        if (n < 0) return fail(sftp_texts::library_error(session_, sftp_));
        in_flight_ = in_flight_ + fresh - static_cast<std::size_t>(n);
        confirmed_ += static_cast<std::uint64_t>(n);
        while (!piece_ends_.empty() && piece_ends_.front() <= confirmed_) {
            acked_(piece_ends_.front());
            piece_ends_.pop_front();
        }
        return {};
    }

    LIBSSH2_SESSION* session_;
    LIBSSH2_SFTP* sftp_;
    LIBSSH2_SFTP_HANDLE* file_;
    std::function<void(std::uint64_t)> acked_;
    std::vector<std::uint8_t> buf_;
    std::size_t in_flight_ = 0;
    std::uint64_t queued_ = 0;
    std::uint64_t confirmed_ = 0;
    std::deque<std::uint64_t> piece_ends_;
};

// Reads up to kPieceSize bytes, fewer only at the end of the file.
Result<std::size_t> read_piece(int fd, std::uint8_t* piece) {
    std::size_t filled = 0;
    while (filled < kPieceSize) {
        const ssize_t n = ::read(fd, piece + filled, kPieceSize - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

Status write_all(int fd, const std::uint8_t* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        data += n;
        len -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

Result<ByteList> sftp_download_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                                     const TransferReport& report) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    auto file = open_remote(session, sftp->get(), remote_path, LIBSSH2_FXF_READ, 0);
    if (!file) return std::move(file).error();
    const std::uint64_t total = remote_size(file->get());
    PieceReader reader(session, sftp->get(), file->get());
    ByteList out;
    std::vector<std::uint8_t> piece(kPieceSize);
    for (;;) {
        auto n = reader.next(piece.data());
        if (!n) return std::move(n).error();
        if (*n == 0) break;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*n));
        report.progress(out.size(), total);
    }
    return out;
}

Status sftp_download_file(LIBSSH2_SESSION* session, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    auto file = open_remote(session, sftp->get(), remote_path, LIBSSH2_FXF_READ, 0);
    if (!file) return std::move(file).error();
    const std::uint64_t total = remote_size(file->get());
    UniqueFd local(::open(local_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!local) return fail(os_error_text(errno));
    PieceReader reader(session, sftp->get(), file->get());
    std::vector<std::uint8_t> piece(kPieceSize);
    std::uint64_t moved = 0;
    for (;;) {
        auto n = reader.next(piece.data());
        if (!n) return std::move(n).error();
        if (*n == 0) break;
        if (auto written = write_all(local.get(), piece.data(), *n); !written) return written;
        moved += *n;
        report.progress(moved, total);
    }
    if (::close(local.release()) != 0) return fail(os_error_text(errno));
    return {};
}

Status sftp_upload_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                         const ByteList& data) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    auto file = create_remote(session, sftp->get(), remote_path);
    if (!file) return std::move(file).error();
    WindowedWriter writer(session, sftp->get(), file->get(), [](std::uint64_t) {});
    for (std::size_t at = 0; at < data.size(); at += kPieceSize) {
        const std::size_t len = std::min(kPieceSize, data.size() - at);
        std::memcpy(writer.room(), data.data() + at, len);
        if (auto sent = writer.commit(len); !sent) return sent;
    }
    return writer.finish();
}

Status sftp_upload_local_file(LIBSSH2_SESSION* session, const std::string& local_path,
                              const std::string& remote_path, const TransferReport& report) {
    UniqueFd local(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!local) return fail(sftp_texts::upload_source_failed(errno));
    struct stat st {};
    if (::fstat(local.get(), &st) != 0) return fail(os_error_text(errno));
    const auto total = static_cast<std::uint64_t>(st.st_size);

    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    auto file = create_remote(session, sftp->get(), remote_path);
    if (!file) return std::move(file).error();
    WindowedWriter writer(session, sftp->get(), file->get(),
                          [&](std::uint64_t confirmed) { report.progress(confirmed, total); });
    for (;;) {
        auto n = read_piece(local.get(), writer.room());
        if (!n) return std::move(n).error();
        if (*n == 0) break;
        if (auto sent = writer.commit(*n); !sent) return sent;
    }
    return writer.finish();
}

}  // namespace tc
