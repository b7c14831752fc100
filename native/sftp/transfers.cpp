#include "sftp/transfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "common/error_text.h"
#include "common/unique_fd.h"
#include "sftp/background_flush.h"
#include "sftp/sftp_texts.h"

namespace tc {
namespace {

using sftp_wire::Attributes;

// Bytes of requests kept unanswered. The SSH channel's window (2 MiB with OpenSSH) caps what
// really travels; the rest waits in the client, so the window never runs dry on a distant
// server.
constexpr std::uint64_t kInFlight = 16u << 20;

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

// Removes what earlier uploads to `server` left behind. One the server refuses to remove (gone
// already, or not ours to remove) is forgotten; one that meets a broken connection again is kept.
void remove_stranded_parts(PipedSftp& link, std::int64_t server) {
    for (auto& path : stranded_parts().take(server)) {
        if (link.remove(path) || !link.dead()) continue;
        stranded_parts().add(server, std::move(path));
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
    Status put_in_place(const Attributes& remote) {
        if (remote.atime && remote.mtime) {
            const timespec times[2] = {{static_cast<time_t>(*remote.atime), 0},
                                       {static_cast<time_t>(*remote.mtime), 0}};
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
    RemotePart(PipedSftp& link, std::int64_t server, std::string target)
        : link_(link), server_(server), target_(std::move(target)) {}
    RemotePart(const RemotePart&) = delete;
    RemotePart& operator=(const RemotePart&) = delete;
    ~RemotePart() {
        if (path_.empty() || link_.remove(path_)) return;
        if (link_.dead()) stranded_parts().add(server_, path_);
    }

    // Creates it with `mode` from the start, so it is never wider for a moment.
    Result<std::string> create(std::uint32_t mode) {
        const std::string path = hidden_beside(target_, kPartKind);
        Attributes create;
        create.permissions = mode;
        auto handle = link_.open_file(path,
                                      sftp_wire::kOpenWrite | sftp_wire::kOpenCreate |
                                          sftp_wire::kOpenExclusive | sftp_wire::kOpenTruncate,
                                      create);
        if (handle) path_ = path;
        return handle;
    }
    const std::string& path() const { return path_; }

    // Where the server offers it, one atomic rename replaces the target. Otherwise SFTP version
    // 3 renames only onto a name that is free: the old target is moved aside, the new file
    // takes its name, and only then is the old one removed; should the second step fail, the
    // old file is moved back.
    Status put_in_place() {
        if (link_.has_posix_rename()) {
            auto renamed = link_.posix_rename(path_, target_);
            if (renamed) {
                path_.clear();
                return {};
            }
            if (!link_.dead() && is_folder(target_)) {
                return fail(sftp_texts::upload_onto_folder(target_));
            }
            return renamed;
        }
        auto renamed = link_.rename(path_, target_);
        if (renamed) {
            path_.clear();
            return {};
        }
        auto existing = link_.lstat(target_);
        if (!existing) return renamed;
        if (is_folder(*existing)) return fail(sftp_texts::upload_onto_folder(target_));
        const std::string old = hidden_beside(target_, kOldKind);
        if (auto aside = link_.rename(target_, old); !aside) return aside;
        if (auto moved = link_.rename(path_, target_); !moved) {
            (void)link_.rename(old, target_);
            return moved;
        }
        path_.clear();
        // The new file is in place; an old copy that cannot be removed stays hidden beside it.
        (void)link_.remove(old);
        return {};
    }

  private:
    static bool is_folder(const Attributes& a) { return a.permissions && S_ISDIR(*a.permissions); }
    bool is_folder(const std::string& path) {
        auto a = link_.lstat(path);
        return a && is_folder(*a);
    }

    PipedSftp& link_;
    std::int64_t server_;
    std::string target_;
    std::string path_;  // empty until created, and again once in place
};

// Tells the report of every whole piece moved, and of the last part piece at the end. Both
// ranges of a split transfer count into one.
class PieceCounter {
  public:
    explicit PieceCounter(std::function<void(std::uint64_t)> report) : report_(std::move(report)) {}
    void moved(std::uint64_t bytes) {
        std::lock_guard lock(m_);
        moved_ += bytes;
        while (moved_ - reported_ >= kPieceSize) {
            reported_ += kPieceSize;
            report_(reported_);
        }
    }
    void end() {
        std::lock_guard lock(m_);
        if (moved_ > reported_) report_(moved_);
        reported_ = moved_;
    }

  private:
    std::mutex m_;
    std::function<void(std::uint64_t)> report_;
    std::uint64_t moved_ = 0;
    std::uint64_t reported_ = 0;
};

// What the ranges of one transfer share besides the count: a cancel, or a failure in one range,
// stops the other.
class RangeStop {
  public:
    explicit RangeStop(const CancelFlag& cancel) : cancel_(cancel) {}
    bool asked() const { return stop_ || is_cancelled(cancel_); }
    void stop() { stop_ = true; }
    // Why a range stopped that did not fail itself.
    Error why() const {
        return Error::text(is_cancelled(cancel_) ? sftp_texts::transfer_cancelled
                                                 : sftp_texts::transfer_stopped);
    }

  private:
    const CancelFlag& cancel_;
    std::atomic<bool> stop_{false};
};

// Bytes [from, to) of a file; without `to`, up to the end of the file.
struct Range {
    std::uint64_t from = 0;
    std::optional<std::uint64_t> to;
};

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

// Reads `range` of the open remote file into `fd` at the same offsets, many requests at once. A
// short answer is asked again for the rest. Gives where the bytes ended: the range's end, or
// sooner where the file did.
Result<std::uint64_t> fetch(PipedSftp& link, const std::string& handle, int fd, Range range,
                            PieceCounter& counter, BackgroundFlush& flush, RangeStop& stop) {
    struct Asked {
        std::uint32_t id;
        std::uint64_t offset;
        std::uint32_t length;
    };
    std::deque<Asked> asked;
    std::deque<std::pair<std::uint64_t, std::uint32_t>> again;  // short answers' rest
    std::uint64_t next = range.from;
    std::uint64_t end = range.from;
    std::uint64_t in_flight = 0;
    bool ended = false;
    std::optional<Error> failed;
    for (;;) {
        if (!failed && stop.asked()) failed = stop.why();
        while (!failed && in_flight < kInFlight &&
               (!again.empty() || (!ended && (!range.to || next < *range.to)))) {
            std::uint64_t offset;
            std::uint32_t length;
            if (!again.empty()) {
                std::tie(offset, length) = again.front();
                again.pop_front();
            } else {
                offset = next;
                length = link.max_read();
                if (range.to)
                    length = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(length, *range.to - next));
                next += length;
            }
            auto id = link.send_read(handle, offset, length);
            if (!id) return std::move(id).error();
            asked.push_back({*id, offset, length});
            in_flight += length;
        }
        if (asked.empty()) break;
        auto reply = link.receive();
        if (!reply) return std::move(reply).error();
        const Asked a = asked.front();
        asked.pop_front();
        in_flight -= a.length;
        if (reply->id != a.id) return fail(sftp_texts::protocol_broken);
        if (reply->type == sftp_wire::kData) {
            sftp_wire::Reader r(reply->body);
            const auto data = r.str();
            if (!r.ok() || data.size() > a.length) return fail(sftp_texts::protocol_broken);
            if (failed) continue;
            if (auto written = pwrite_all(fd, data.data(), data.size(), a.offset); !written) {
                failed = written.error();
                continue;
            }
            counter.moved(data.size());
            flush.wrote(data.size());
            end = std::max(end, a.offset + data.size());
            if (data.size() < a.length) {
                again.emplace_back(a.offset + data.size(),
                                   static_cast<std::uint32_t>(a.length - data.size()));
            }
            continue;
        }
        sftp_wire::Reader r(reply->body);
        if (reply->type == sftp_wire::kStatus && r.u32() == sftp_wire::kEof) {
            ended = true;
            continue;
        }
        if (!failed) {
            auto status = PipedSftp::status_of(*reply);
            failed = status ? Error::text(sftp_texts::protocol_broken) : status.error();
        }
    }
    if (failed) return *failed;
    return end;
}

// Files from this size on move as two ranges at once when the lane has a second link: each
// link's SSH channel has a window of its own (2 MiB with OpenSSH), which on a distant server is
// what a single link waits for, and each client process encrypts on a core of its own.
constexpr std::uint64_t kSplitFrom = 64u << 20;

// Runs `first` here and `second` on a thread of its own; the first failure stops the other and
// is the outcome. A failed second range has the spare link dropped when that link is what failed.
template <class First, class Second>
auto in_two(RangeStop& stop, SpareLink& spare, First first, Second second) {
    auto rest = std::async(std::launch::async, [&] {
        auto r = second();
        if (!r) stop.stop();
        return r;
    });
    auto head = first();
    if (!head) stop.stop();
    auto tail = rest.get();
    if (spare.held() && spare.held()->dead()) spare.drop();
    return std::pair{std::move(head), std::move(tail)};
}

// The first real failure of two ranges, rather than the stop one caused in the other.
template <class A, class B>
Error first_failure(const A& head, const B& tail) {
    const std::string stopped = sftp_texts::transfer_stopped;
    if (!head && head.error().message() != stopped) return head.error();
    if (!tail) return tail.error();
    return head.error();
}

}  // namespace

Status sftp_download_file(PipedSftp& link, SpareLink& spare, const std::string& remote_path,
                          const std::string& local_path, const TransferReport& report,
                          const CancelFlag& cancel) {
    if (is_cancelled(cancel)) return fail(sftp_texts::transfer_cancelled);
    auto handle = link.open_file(remote_path, sftp_wire::kOpenRead, {});
    if (!handle) return std::move(handle).error();
    auto remote = link.fstat(*handle);
    if (!remote) return std::move(remote).error();
    const std::uint64_t total = remote->size.value_or(0);
    // The kernel takes the umask off the mode it creates with.
    const mode_t mode =
        remote->permissions ? static_cast<mode_t>(*remote->permissions & 0777) : 0666;
    LocalPart part(local_path);
    if (auto created = part.create(mode); !created) return created;
    PieceCounter counter([&](std::uint64_t done) { report.progress(done, total); });
    BackgroundFlush flush(part.fd());
    RangeStop stop(cancel);

    PipedSftp* second = total >= kSplitFrom ? spare.get() : nullptr;
    std::optional<std::string> second_handle;
    if (second) {
        if (auto h = second->open_file(remote_path, sftp_wire::kOpenRead, {})) {
            second_handle = std::move(*h);
        } else if (second->dead()) {
            spare.drop();
        }
    }
    Status fetched;
    if (second_handle) {
        const std::uint64_t half = total / 2;
        auto [head, tail] = in_two(
            stop, spare,
            [&] {
                return fetch(link, *handle, part.fd(), {0, half}, counter, flush, stop);
            },
            [&]() -> Result<std::uint64_t> {
                auto got = fetch(*second, *second_handle, part.fd(), {half, std::nullopt}, counter,
                                 flush, stop);
                if (auto closed = second->close_file(*second_handle); !closed && got) {
                    return std::move(closed).error();
                }
                return got;
            });
        if (!head || !tail) {
            fetched = first_failure(head, tail);
        } else if (::ftruncate(part.fd(), static_cast<off_t>(*head < half ? *head : *tail)) != 0) {
            // A file that changed size meanwhile ends where the first range found its end, or
            // where the second did.
            fetched = fail(os_error_text(errno));
        }
    } else {
        auto got = fetch(link, *handle, part.fd(), {}, counter, flush, stop);
        if (!got) fetched = std::move(got).error();
    }
    auto closed = link.close_file(*handle);
    if (!fetched) return fetched;
    if (!closed) return closed;
    if (auto flushed = flush.finish(); !flushed) return flushed;
    counter.end();
    return part.put_in_place(*remote);
}

namespace {

// Where an upload's bytes come from: fills `room` (up to its size) and says how much it put
// there, 0 at the end.
using ByteSource = std::function<Result<std::size_t>(char* room, std::size_t size)>;

// Writes the source into the open remote file from `offset` on, many requests at once. A
// refused write stops the sending; the answers still due are taken before it is reported.
Status send_all(PipedSftp& link, const std::string& handle, std::uint64_t offset,
                const ByteSource& source, PieceCounter& counter, RangeStop& stop) {
    struct Sent {
        std::uint32_t id;
        std::uint32_t length;
    };
    std::deque<Sent> sent;
    std::vector<char> room(link.max_write());
    std::uint64_t in_flight = 0;
    bool ended = false;
    std::optional<Error> failed;
    for (;;) {
        if (!failed && stop.asked()) failed = stop.why();
        while (!failed && !ended && in_flight < kInFlight) {
            auto n = source(room.data(), room.size());
            if (!n) {
                failed = std::move(n).error();
                break;
            }
            if (*n == 0) {
                ended = true;
                break;
            }
            auto id = link.send_write(handle, offset, std::string_view(room.data(), *n));
            if (!id) return std::move(id).error();
            sent.push_back({*id, static_cast<std::uint32_t>(*n)});
            offset += *n;
            in_flight += *n;
        }
        if (sent.empty()) break;
        auto reply = link.receive();
        if (!reply) return std::move(reply).error();
        const Sent s = sent.front();
        sent.pop_front();
        in_flight -= s.length;
        if (reply->id != s.id) return fail(sftp_texts::protocol_broken);
        if (auto status = PipedSftp::status_of(*reply); !status) {
            if (!failed) failed = status.error();
            continue;
        }
        if (!failed) counter.moved(s.length);
    }
    if (failed) return *failed;
    return {};
}

// Reads the next bytes of [at, to) of a local file, moving `at` on.
Result<std::size_t> pread_some(int fd, char* room, std::size_t size, std::uint64_t& at,
                               std::uint64_t to) {
    std::size_t filled = 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, to - at));
    while (filled < size) {
        const ssize_t n = ::pread(fd, room + filled, size - filled, static_cast<off_t>(at));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        filled += static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return filled;
}

// The common course of both uploads: the bytes into a temporary beside `remote_path`, created
// with `mode`, then the times of `times` (when it has them), then the temporary in place. A
// `second_half` source (with its offset) is sent over the spare link at the same time.
struct SecondHalf {
    PipedSftp* link = nullptr;
    std::uint64_t offset = 0;
    ByteSource source;
    std::function<void()> unsplit;  // lets the first source read on to the end
};

Status upload_through_part(PipedSftp& link, SpareLink& spare, std::int64_t server,
                           const std::string& remote_path, std::uint32_t mode,
                           const Attributes& times, const ByteSource& source, SecondHalf second,
                           PieceCounter& counter, const CancelFlag& cancel) {
    remove_stranded_parts(link, server);
    RemotePart part(link, server, remote_path);
    auto handle = part.create(mode);
    if (!handle) return std::move(handle).error();
    RangeStop stop(cancel);
    std::optional<std::string> second_handle;
    if (second.link) {
        if (auto h = second.link->open_file(part.path(), sftp_wire::kOpenWrite, {})) {
            second_handle = std::move(*h);
        } else {
            if (second.link->dead()) spare.drop();
            second.unsplit();
        }
    }
    Status written;
    if (second_handle) {
        auto [head, tail] = in_two(
            stop, spare, [&] { return send_all(link, *handle, 0, source, counter, stop); },
            [&]() -> Status {
                auto sent = send_all(*second.link, *second_handle, second.offset, second.source,
                                     counter, stop);
                auto closed = second.link->close_file(*second_handle);
                return sent ? closed : sent;
            });
        if (!head || !tail) written = first_failure(head, tail);
    } else {
        written = send_all(link, *handle, 0, source, counter, stop);
    }
    if (written && times.atime) written = link.fsetstat(*handle, times);
    // The server may report a failed write only when the file is closed.
    auto closed = link.close_file(*handle);
    if (!written) return written;
    if (!closed) return closed;
    counter.end();
    return part.put_in_place();
}

}  // namespace

Status sftp_upload_bytes(PipedSftp& link, SpareLink& spare, std::int64_t server,
                         const std::string& remote_path, const ByteList& data) {
    std::size_t at = 0;
    const ByteSource source = [&](char* room, std::size_t size) -> Result<std::size_t> {
        const std::size_t len = std::min(size, data.size() - at);
        std::memcpy(room, data.data() + at, len);
        at += len;
        return len;
    };
    PieceCounter counter([](std::uint64_t) {});
    return upload_through_part(link, spare, server, remote_path, 0644 & ~current_umask(), {},
                               source, {}, counter, nullptr);
}

Status sftp_upload_local_file(PipedSftp& link, SpareLink& spare, std::int64_t server,
                              const std::string& local_path, const std::string& remote_path,
                              const TransferReport& report, const CancelFlag& cancel) {
    if (is_cancelled(cancel)) return fail(sftp_texts::transfer_cancelled);
    UniqueFd local(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!local) return fail(sftp_texts::upload_source_failed(errno));
    struct stat st {};
    if (::fstat(local.get(), &st) != 0) return fail(os_error_text(errno));
    const auto total = static_cast<std::uint64_t>(st.st_size);
    Attributes times;
    times.atime = static_cast<std::uint32_t>(st.st_atim.tv_sec);
    times.mtime = static_cast<std::uint32_t>(st.st_mtim.tv_sec);
    PipedSftp* second = total >= kSplitFrom ? spare.get() : nullptr;
    // Split, the first range ends half-way and the second reads from there to the end as the
    // file was when it was opened.
    constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t first_to = second ? total / 2 : kToTheEnd;
    std::uint64_t first_at = 0;
    std::uint64_t second_at = first_to;
    const ByteSource source = [&](char* room, std::size_t size) {
        return pread_some(local.get(), room, size, first_at, first_to);
    };
    SecondHalf rest;
    if (second) {
        rest = {second, first_to,
                [&](char* room, std::size_t size) {
                    return pread_some(local.get(), room, size, second_at, total);
                },
                [&] { first_to = kToTheEnd; }};
    }
    PieceCounter counter([&](std::uint64_t done) { report.progress(done, total); });
    auto sent =
        upload_through_part(link, spare, server, remote_path,
                            static_cast<std::uint32_t>(st.st_mode & 0777 & ~current_umask()), times,
                            source, std::move(rest), counter, cancel);
    return sent;
}

}  // namespace tc
