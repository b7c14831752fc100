#include "sftp/transfers.h"

#include <fcntl.h>
#include <libssh2_sftp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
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

// What the server reports for an open file; no flags set when it reports nothing.
LIBSSH2_SFTP_ATTRIBUTES remote_attributes(LIBSSH2_SFTP_HANDLE* file) {
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    if (libssh2_sftp_fstat_ex(file, &attrs, 0) != 0) return {};
    return attrs;
}

std::uint64_t size_of(const LIBSSH2_SFTP_ATTRIBUTES& attrs) {
    return (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE) ? attrs.filesize : 0;
}

// The process's umask, read without changing it: umask(2) can only be asked by setting it, for
// every thread at once.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// A hidden name beside `target` in the same folder: ".<name>.<8 hex digits>.<kind>". Random, so
// that two transfers to one target never share it.
std::string hidden_beside(const std::string& target, const char* kind) {
    static thread_local std::mt19937 random{std::random_device{}()};
    const auto slash = target.rfind('/');
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
    return target.substr(0, name_at) + "." + target.substr(name_at) + "." + tag + "." + kind;
}

// Remote temporaries that could not be removed because their connection died, by server (the
// catalogue id). The connection that left one is gone and the next one to that server may belong
// to another page, so they are kept for the whole process; the next upload to the server removes
// them.
class StrandedParts {
  public:
    void add(std::int64_t server, std::string path) {
        std::lock_guard lock(m_);
        paths_[server].push_back(std::move(path));
    }
    std::vector<std::string> take(std::int64_t server) {
        std::lock_guard lock(m_);
        auto found = paths_.extract(server);
        return found ? std::move(found.mapped()) : std::vector<std::string>{};
    }

  private:
    std::mutex m_;
    std::map<std::int64_t, std::vector<std::string>> paths_;
};

StrandedParts& stranded_parts() {
    static StrandedParts parts;
    return parts;
}

bool remove_remote(LIBSSH2_SFTP* sftp, const std::string& path) {
    return libssh2_sftp_unlink_ex(sftp, path.data(), static_cast<unsigned>(path.size())) == 0;
}

// Removes what earlier uploads to `server` left behind. One the server refuses to remove (gone
// already, or not ours to remove) is forgotten; one that meets a broken connection again is kept.
void remove_stranded_parts(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, std::int64_t server) {
    for (auto& path : stranded_parts().take(server)) {
        if (remove_remote(sftp, path)) continue;
        if (libssh2_session_last_errno(session) != LIBSSH2_ERROR_SFTP_PROTOCOL) {
            stranded_parts().add(server, std::move(path));
        }
    }
}

constexpr char kPartKind[] = "tidecrest-part";
constexpr char kOldKind[] = "tidecrest-old";

// A download's temporary file beside its local target, removed on destruction unless it was put
// in place.
class LocalPart {
  public:
    explicit LocalPart(std::string target) : target_(std::move(target)) {}
    LocalPart(const LocalPart&) = delete;
    LocalPart& operator=(const LocalPart&) = delete;
    ~LocalPart() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // Creates it with `mode` less the umask from the start, so it is never wider for a moment.
    Status create(mode_t mode) {
        const std::string path = hidden_beside(target_, kPartKind);
        fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd_) return fail(os_error_text(errno));
        path_ = path;
        return {};
    }
    int fd() const { return fd_.get(); }

    // Gives it the remote times, makes it durable and renames it over the target.
    Status put_in_place(const LIBSSH2_SFTP_ATTRIBUTES& remote) {
        if (remote.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) {
            const timespec times[2] = {{static_cast<time_t>(remote.atime), 0},
                                       {static_cast<time_t>(remote.mtime), 0}};
            if (::futimens(fd_.get(), times) != 0) return fail(os_error_text(errno));
        }
        if (::fsync(fd_.get()) != 0) return fail(os_error_text(errno));
        if (::close(fd_.release()) != 0) return fail(os_error_text(errno));
        if (::rename(path_.c_str(), target_.c_str()) != 0) return fail(os_error_text(errno));
        path_.clear();
        return {};
    }

  private:
    std::string target_;
    std::string path_;  // empty until created, and again once in place
    UniqueFd fd_;
};

// An upload's temporary file beside its remote target, removed on destruction unless it was put
// in place. When the connection is gone, the next upload to the same server removes it.
class RemotePart {
  public:
    RemotePart(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, std::int64_t server,
               std::string target)
        : session_(session), sftp_(sftp), server_(server), target_(std::move(target)) {}
    RemotePart(const RemotePart&) = delete;
    RemotePart& operator=(const RemotePart&) = delete;
    ~RemotePart() {
        if (path_.empty()) return;
        // The channel the transfer failed on may be what failed: then a fresh one removes it.
        if (remove_remote(sftp_, path_)) return;
        auto fresh = open_sftp_channel(session_);
        if (fresh && remove_remote(fresh->get(), path_)) return;
        stranded_parts().add(server_, path_);
    }

    // Creates it with `mode` from the start, so it is never wider for a moment.
    Result<SftpFile> create(long mode) {
        const std::string path = hidden_beside(target_, kPartKind);
        auto file = open_remote(
            session_, sftp_, path,
            LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_EXCL | LIBSSH2_FXF_TRUNC, mode);
        if (file) path_ = path;
        return file;
    }

    // SFTP version 3, which OpenSSH speaks, renames only onto a name that is free, and libssh2
    // has no call for the server's atomic-rename extension. So when the target exists it is
    // moved aside, the new file takes its name, and only then is the old one removed; should
    // the second step fail, the old file is moved back.
    Status put_in_place() {
        if (rename(path_, target_)) {
            path_.clear();
            return {};
        }
        const std::string refused = sftp_texts::library_error(session_, sftp_);
        LIBSSH2_SFTP_ATTRIBUTES existing{};
        if (libssh2_sftp_stat_ex(sftp_, target_.data(), static_cast<unsigned>(target_.size()),
                                 LIBSSH2_SFTP_LSTAT, &existing) != 0) {
            return fail(refused);
        }
        if ((existing.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) &&
            LIBSSH2_SFTP_S_ISDIR(existing.permissions)) {
            return fail(sftp_texts::upload_onto_folder(target_));
        }
        const std::string old = hidden_beside(target_, kOldKind);
        if (!rename(target_, old)) return fail(sftp_texts::library_error(session_, sftp_));
        if (!rename(path_, target_)) {
            const std::string text = sftp_texts::library_error(session_, sftp_);
            rename(old, target_);
            return fail(text);
        }
        path_.clear();
        // The new file is in place; an old copy that cannot be removed stays hidden beside it.
        remove_remote(sftp_, old);
        return {};
    }

  private:
    bool rename(const std::string& from, const std::string& to) const {
        return libssh2_sftp_rename_ex(sftp_, from.data(), static_cast<unsigned>(from.size()),
                                      to.data(), static_cast<unsigned>(to.size()),
                                      LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                                          LIBSSH2_SFTP_RENAME_NATIVE) == 0;
    }

    LIBSSH2_SESSION* session_;
    LIBSSH2_SFTP* sftp_;
    std::int64_t server_;
    std::string target_;
    std::string path_;  // empty until created, and again once in place
};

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
    const std::uint64_t total = size_of(remote_attributes(file->get()));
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

namespace {

// Files from this size on are fetched as two ranges when a second connection can be had; below
// it the second connection's handshake costs more than it saves.
constexpr std::uint64_t kSplitFrom = 64u << 20;
// How long a reused second connection may take to open its channel and the file: one that does
// not answer by then is left alone, and the download runs over the first connection.
constexpr long kSpareOpenTimeoutMs = 5'000;

Status pwrite_all(int fd, const char* data, std::size_t len, std::uint64_t at) {
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, data, len, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        data += n;
        at += static_cast<std::uint64_t>(n);
        len -= static_cast<std::size_t>(n);
    }
    return {};
}

// What the two ranges of one download share: the bytes both have written, and the first failure
// (a cancel included), which stops the other range too.
class RangeRun {
  public:
    explicit RangeRun(const CancelFlag& cancel) : cancel_(cancel) {}

    void add(std::uint64_t n) { moved_ += n; }
    std::uint64_t moved() const { return moved_; }

    bool stopped() {
        if (is_cancelled(cancel_)) failed(Error::text(sftp_texts::transfer_cancelled));
        return stop_;
    }
    void failed(Error why) {
        std::lock_guard lock(m_);
        if (!why_) why_ = std::move(why);
        stop_ = true;
    }
    Status outcome() {
        std::lock_guard lock(m_);
        if (why_) return *why_;
        return {};
    }

  private:
    const CancelFlag& cancel_;
    std::atomic<std::uint64_t> moved_{0};
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::optional<Error> why_;
};

// Copies the open remote file from `from` into the same offsets of `fd`, up to `to` or, without
// one, to the end of the file. Gives how many bytes it copied: fewer than asked when the file
// ended sooner. `on_piece` runs after every read (on this thread).
Result<std::uint64_t> fetch_range(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp,
                                  LIBSSH2_SFTP_HANDLE* file, int fd, std::uint64_t from,
                                  std::optional<std::uint64_t> to, RangeRun& run,
                                  const std::function<void()>& on_piece) {
    libssh2_sftp_seek64(file, from);
    std::vector<char> buf(kReadCall);
    std::uint64_t at = from;
    while (!to || at < *to) {
        if (run.stopped()) return Error::none();
        // libssh2 reads ahead four times what it is asked for: near the end of a bounded range
        // ask less, so that little is requested beyond it.
        std::size_t ask = buf.size();
        if (to) {
            const std::uint64_t left = *to - at;
            ask = static_cast<std::size_t>(std::clamp<std::uint64_t>(
                left / 4, std::min<std::uint64_t>(left, 32 * 1024), buf.size()));
        }
        const ssize_t n = libssh2_sftp_read(file, buf.data(), ask);
        if (n < 0) {
            Error why = Error::text(sftp_texts::library_error(session, sftp));
            run.failed(why);
            return why;
        }
        if (n == 0) break;
        if (auto written = pwrite_all(fd, buf.data(), static_cast<std::size_t>(n), at); !written) {
            run.failed(written.error());
            return std::move(written).error();
        }
        at += static_cast<std::uint64_t>(n);
        run.add(static_cast<std::uint64_t>(n));
        on_piece();
    }
    return at - from;
}

// The second range's channel and file on the spare connection. A reader whose range failed
// closes them and then has the spare forget its session, which may be what failed.
class SpareReader {
  public:
    SpareReader(SpareLink& link, LIBSSH2_SESSION* session, SftpChannel sftp, SftpFile file)
        : link_(link), session_(session), sftp_(std::move(sftp)), file_(std::move(file)) {}
    SpareReader(const SpareReader&) = delete;
    SpareReader& operator=(const SpareReader&) = delete;
    ~SpareReader() {
        file_.reset();
        sftp_.reset();
        if (failed_) link_.drop();
    }

    Result<std::uint64_t> fetch(int fd, std::uint64_t from, RangeRun& run) {
        auto fetched =
            fetch_range(session_, sftp_.get(), file_.get(), fd, from, std::nullopt, run, [] {});
        failed_ = !fetched;
        return fetched;
    }

  private:
    SpareLink& link_;
    LIBSSH2_SESSION* session_;
    SftpChannel sftp_;
    SftpFile file_;
    bool failed_ = false;
};

// Opens the file on the spare connection with a short time-out; a spare that cannot is dropped.
std::unique_ptr<SpareReader> open_spare_reader(SpareLink& spare, const std::string& remote_path,
                                               long call_timeout_ms) {
    LIBSSH2_SESSION* session = spare.get();
    if (!session) return nullptr;
    libssh2_session_set_timeout(session, kSpareOpenTimeoutMs);
    std::unique_ptr<SpareReader> reader;
    if (auto sftp = open_sftp_channel(session)) {
        if (auto file = open_remote(session, sftp->get(), remote_path, LIBSSH2_FXF_READ, 0)) {
            reader = std::make_unique<SpareReader>(spare, session, std::move(*sftp),
                                                   std::move(*file));
        }
    }
    libssh2_session_set_timeout(session, call_timeout_ms);
    if (!reader) spare.drop();
    return reader;
}

// The file as two ranges at once: the first half on this thread and connection, the rest on the
// spare's, each written at its own offsets. A file that changed size meanwhile ends where the
// first range found its end, or where the second did.
Status fetch_in_two(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, LIBSSH2_SFTP_HANDLE* file,
                    SpareReader& second, int fd, std::uint64_t total,
                    const TransferReport& report, const CancelFlag& cancel) {
    const std::uint64_t half = total / 2;
    RangeRun run(cancel);
    auto rest = std::async(std::launch::async, [&] { return second.fetch(fd, half, run); });
    auto first = fetch_range(session, sftp, file, fd, 0, half, run,
                             [&] { report.progress(run.moved(), total); });
    while (rest.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        report.progress(run.moved(), total);
    }
    auto second_part = rest.get();
    if (auto failed = run.outcome(); !failed) return failed;
    const std::uint64_t size = *first < half ? *first : half + *second_part;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(os_error_text(errno));
    report.progress(size, total);
    return {};
}

}  // namespace

Status sftp_download_file(LIBSSH2_SESSION* session, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report,
                          const CancelFlag& cancel, SpareLink* spare) {
    if (is_cancelled(cancel)) return fail(sftp_texts::transfer_cancelled);
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    auto file = open_remote(session, sftp->get(), remote_path, LIBSSH2_FXF_READ, 0);
    if (!file) return std::move(file).error();
    const LIBSSH2_SFTP_ATTRIBUTES remote = remote_attributes(file->get());
    const std::uint64_t total = size_of(remote);
    // The kernel takes the umask off the mode it creates with.
    const mode_t mode = (remote.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS)
                            ? static_cast<mode_t>(remote.permissions & 0777)
                            : 0666;
    LocalPart part(local_path);
    if (auto created = part.create(mode); !created) return created;
    if (spare && total >= kSplitFrom) {
        const long call_timeout = libssh2_session_get_timeout(session);
        if (auto second = open_spare_reader(*spare, remote_path, call_timeout)) {
            auto fetched = fetch_in_two(session, sftp->get(), file->get(), *second, part.fd(),
                                        total, report, cancel);
            second.reset();
            if (!fetched) return fetched;
            return part.put_in_place(remote);
        }
    }
    PieceReader reader(session, sftp->get(), file->get());
    std::vector<std::uint8_t> piece(kPieceSize);
    std::uint64_t moved = 0;
    for (;;) {
        if (is_cancelled(cancel)) return fail(sftp_texts::transfer_cancelled);
        auto n = reader.next(piece.data());
        if (!n) return std::move(n).error();
        if (*n == 0) break;
        if (auto written = write_all(part.fd(), piece.data(), *n); !written) return written;
        moved += *n;
        report.progress(moved, total);
    }
    return part.put_in_place(remote);
}

namespace {

// Where an upload's bytes come from: fills the room it is given (kPieceSize bytes) and says how
// much it put there, 0 at the end.
using PieceSource = std::function<Result<std::size_t>(std::uint8_t* room)>;

// The common course of both uploads: the pieces into a temporary beside `remote_path`, created
// with `mode`, then the times of `times` (when it has them), then the temporary in place.
Status upload_through_part(LIBSSH2_SESSION* session, std::int64_t server,
                           const std::string& remote_path, long mode,
                           const LIBSSH2_SFTP_ATTRIBUTES& times, const PieceSource& source,
                           std::function<void(std::uint64_t)> acked, const CancelFlag& cancel) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    remove_stranded_parts(session, sftp->get(), server);
    RemotePart part(session, sftp->get(), server, remote_path);
    auto file = part.create(mode);
    if (!file) return std::move(file).error();
    WindowedWriter writer(session, sftp->get(), file->get(), std::move(acked));
    // The pieces already sent are let arrive before the file is closed: libssh2 1.10 does not
    // get the answer to closing a handle that still has writes in flight, and waits out the
    // call's time-out for it.
    const auto drained = [&writer](Error why) -> Status {
        (void)writer.finish();
        return why;
    };
    for (;;) {
        if (is_cancelled(cancel)) return drained(Error::text(sftp_texts::transfer_cancelled));
        auto n = source(writer.room());
        if (!n) return drained(std::move(n).error());
        if (*n == 0) break;
        if (auto sent = writer.commit(*n); !sent) return sent;
    }
    if (auto sent = writer.finish(); !sent) return sent;
    if (times.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) {
        LIBSSH2_SFTP_ATTRIBUTES set{};
        set.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
        set.atime = times.atime;
        set.mtime = times.mtime;
        if (libssh2_sftp_fstat_ex(file->get(), &set, 1) != 0) {
            return fail(sftp_texts::library_error(session, sftp->get()));
        }
    }
    // The server may report a failed write only when the file is closed.
    if (libssh2_sftp_close_handle(file->release()) != 0) {
        return fail(sftp_texts::library_error(session, sftp->get()));
    }
    return part.put_in_place();
}

}  // namespace

Status sftp_upload_bytes(LIBSSH2_SESSION* session, std::int64_t server,
                         const std::string& remote_path, const ByteList& data) {
    std::size_t at = 0;
    const PieceSource source = [&](std::uint8_t* room) -> Result<std::size_t> {
        const std::size_t len = std::min(kPieceSize, data.size() - at);
        std::memcpy(room, data.data() + at, len);
        at += len;
        return len;
    };
    return upload_through_part(
        session, server, remote_path, 0644 & ~current_umask(), {}, source, [](std::uint64_t) {},
        nullptr);
}

Status sftp_upload_local_file(LIBSSH2_SESSION* session, std::int64_t server,
                              const std::string& local_path, const std::string& remote_path,
                              const TransferReport& report, const CancelFlag& cancel) {
    if (is_cancelled(cancel)) return fail(sftp_texts::transfer_cancelled);
    UniqueFd local(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!local) return fail(sftp_texts::upload_source_failed(errno));
    struct stat st {};
    if (::fstat(local.get(), &st) != 0) return fail(os_error_text(errno));
    const auto total = static_cast<std::uint64_t>(st.st_size);
    LIBSSH2_SFTP_ATTRIBUTES times{};
    times.flags = LIBSSH2_SFTP_ATTR_ACMODTIME;
    times.atime = static_cast<unsigned long>(st.st_atim.tv_sec);
    times.mtime = static_cast<unsigned long>(st.st_mtim.tv_sec);
    const PieceSource source = [&](std::uint8_t* room) { return read_piece(local.get(), room); };
    return upload_through_part(
        session, server, remote_path, static_cast<long>(st.st_mode & 0777 & ~current_umask()),
        times, source, [&](std::uint64_t confirmed) { report.progress(confirmed, total); }, cancel);
}

}  // namespace tc
