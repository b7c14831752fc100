/*
 * Carries out single file commands on a libssh2 session: listing, making, deleting and renaming
 * paths, running a command, and downloading a file into memory. Those that work over SFTP each
 * open a channel of their own for the call, so the functions share nothing but the session. A
 * listing goes through stages: the directory is read whole, one shell command turns the numeric
 * owners into names, and then each entry is described and the result sorted. Paths sent to the
 * server keep its raw bytes, and only what is shown is converted to UTF-8.
 */
#include "sftp/remote_ops.h"

#include <libssh2_sftp.h>

#include <set>

#include "common/text_parse.h"
#include "common/utf8.h"
#include "files/file_entry.h"
#include "files/file_texts.h"
#include "sftp/sftp_handles.h"
#include "sftp/sftp_texts.h"
#include "ssh/remote_command.h"
#include "ssh/white_space.h"

namespace tc {
namespace {

// The name holds the bytes the server sent, which need not be UTF-8. Paths for further requests
// are built from it, since a converted name might no longer match the file.
struct RawEntry {
    std::string name;
    LIBSSH2_SFTP_ATTRIBUTES attrs;
};

bool is_dot_or_dot_dot(std::string_view name) {
    return name == "." || name == "..";
}

// The type sits in the upper bits of the permissions, and the mask takes them out: 0120777 &
// 0170000 is 0120000, a link. They are compared whole because types share bits: a socket, 0140000,
// contains the bit of a folder, 0040000. When the server sent no permissions, every type test is
// false.
bool has_type(const LIBSSH2_SFTP_ATTRIBUTES& a, unsigned long type) {
    return (a.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) &&
           (a.permissions & LIBSSH2_SFTP_S_IFMT) == type;
}

bool is_directory(const LIBSSH2_SFTP_ATTRIBUTES& a) {
    return has_type(a, LIBSSH2_SFTP_S_IFDIR);
}

bool is_symlink(const LIBSSH2_SFTP_ATTRIBUTES& a) {
    return has_type(a, LIBSSH2_SFTP_S_IFLNK);
}

// Sockets, pipes and devices. An entry whose type is unknown does not count as special.
bool is_special_type(const LIBSSH2_SFTP_ATTRIBUTES& a) {
    return has_type(a, LIBSSH2_SFTP_S_IFSOCK) || has_type(a, LIBSSH2_SFTP_S_IFIFO) ||
           has_type(a, LIBSSH2_SFTP_S_IFCHR) || has_type(a, LIBSSH2_SFTP_S_IFBLK);
}

// The attributes of `path` itself (`follow` no) or of what it leads to; false when the server
// gives none.
bool stat_path(LIBSSH2_SFTP* sftp, const std::string& path, bool follow,
               LIBSSH2_SFTP_ATTRIBUTES* attrs) {
    return libssh2_sftp_stat_ex(sftp, path.data(), static_cast<unsigned>(path.size()),
                                follow ? LIBSSH2_SFTP_STAT : LIBSSH2_SFTP_LSTAT, attrs) == 0;
}

// The whole directory, without "." and "..", in the server's order.
Result<std::vector<RawEntry>> read_dir(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp,
                                       const std::string& path) {
    SftpFile dir(libssh2_sftp_open_ex(sftp, path.data(), static_cast<unsigned>(path.size()), 0, 0,
                                      LIBSSH2_SFTP_OPENDIR));
    if (!dir) return fail(sftp_texts::library_error(session, sftp));
    std::vector<RawEntry> entries;
    // Far above any file name a server sends (255 bytes on common file systems).
    std::vector<char> name(8192);
    for (;;) {
        // Cleared for every entry, so that a field the server leaves out does not keep the value
        // of the entry before.
        LIBSSH2_SFTP_ATTRIBUTES attrs{};
        // The result is the length of the name, and the name is built from that count, not from a
        // terminator. Zero is the end of the directory.
        const int n =
            libssh2_sftp_readdir_ex(dir.get(), name.data(), name.size(), nullptr, 0, &attrs);
        if (n == 0) break;
        // An error halfway fails the whole read: a partial list would pass for a complete one.
        if (n < 0) return fail(sftp_texts::library_error(session, sftp));
        std::string entry(name.data(), static_cast<std::size_t>(n));
        if (is_dot_or_dot_dot(entry)) continue;
        entries.push_back({std::move(entry), attrs});
    }
    return entries;
}

// The last component of a path: trailing slashes do not count.
std::string_view last_component(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // "/srv/www//" gives "www" and a name without slashes gives itself. A path of slashes alone is
    // empty by now and stays so.
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Names for the owners of the entries, from one shell command on a fresh command channel. Any
// failure leaves every owner numeric: the listing itself still succeeds.
std::map<std::uint32_t, std::string> owner_names(LIBSSH2_SESSION* session,
                                                 const std::vector<RawEntry>& entries) {
    // Each owner is asked for once: 500 files of two users put two numbers into the command.
    std::set<std::uint32_t> distinct;
    for (const auto& e : entries) {
        if (e.attrs.flags & LIBSSH2_SFTP_ATTR_UIDGID) {
            distinct.insert(static_cast<std::uint32_t>(e.attrs.uid));
        }
    }
    if (distinct.empty()) return {};
    auto out =
        run_remote_command(session, owner_lookup_command({distinct.begin(), distinct.end()}));
    // One invalid byte discards all the names, not just its own line.
    if (!out || !is_valid_utf8(*out)) return {};
    return parse_owner_lines(*out);
}

// Directory entries come as the server's lstat: a link is described by its target, one more
// round trip each, and a target the server cannot reach leaves the link's own details, marked
// special.
FileEntry describe(LIBSSH2_SFTP* sftp, const std::string& dir, const RawEntry& raw,
                   const std::map<std::uint32_t, std::string>& owners) {
    // Starts as the entry's own attributes; for a link that can be reached, the target's replace
    // them all below.
    LIBSSH2_SFTP_ATTRIBUTES a = raw.attrs;
    FileEntry e;
    const std::string path = join_path(dir, raw.name);
    e.path = lossy_utf8(path);
    // Taken from the joined path and not from the raw name, so a name with a slash in it, such as
    // "a/b", shows only its last part, "b".
    e.name = lossy_utf8(last_component(path));
    if (is_symlink(a)) {
        e.is_link = true;
        LIBSSH2_SFTP_ATTRIBUTES target{};
        if (stat_path(sftp, path, true, &target)) {
            // Size, date, owner and permissions are the target's from here on, and a link to a
            // folder gets is_dir as well as is_link. Deleting has to tell the two apart again.
            a = target;
        } else {
            e.is_special = true;
        }
    }
    // Keeps the mark set above for a target out of reach, whose own type, a link, is not among the
    // special ones.
    e.is_special = e.is_special || is_special_type(a);
    e.is_dir = is_directory(a);
    // The flags say which fields the server sent. One that is missing leaves the entry's member as
    // it was created, so an unknown size is not shown as a real one.
    if (a.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) {
        e.permissions = perm_string(static_cast<std::uint32_t>(a.permissions), e.is_dir);
    }
    if (a.flags & LIBSSH2_SFTP_ATTR_UIDGID) {
        const auto uid = static_cast<std::uint32_t>(a.uid);
        auto it = owners.find(uid);
        // An owner without a name is shown by number: 1000 becomes "1000".
        e.owner = it != owners.end() ? it->second : std::to_string(uid);
    }
    if (a.flags & LIBSSH2_SFTP_ATTR_SIZE) e.size = a.filesize;
    if (a.flags & LIBSSH2_SFTP_ATTR_ACMODTIME) e.modified = static_cast<std::int64_t>(a.mtime);
    return e;
}

// Deletes depth first, as a folder must be empty before rmdir accepts it. The first failure ends
// the whole run, and what was deleted before it stays deleted.
Status delete_tree(LIBSSH2_SESSION* session, LIBSSH2_SFTP* sftp, const std::string& path,
                   bool is_dir) {
    if (!is_dir) {
        if (libssh2_sftp_unlink_ex(sftp, path.data(), static_cast<unsigned>(path.size())) != 0) {
            return fail(sftp_texts::library_error(session, sftp));
        }
        return {};
    }
    // The list is complete and its handle closed before anything is deleted, so the deletions do
    // not disturb the reading and no handle stays open per level.
    auto entries = read_dir(session, sftp, path);
    if (!entries) return std::move(entries).error();
    // Entries come as lstat gives them: a link is never a directory here, so none is followed.
    for (const auto& e : *entries) {
        // An entry whose type the server did not give counts as no folder and is unlinked.
        if (auto gone = delete_tree(session, sftp, join_path(path, e.name), is_directory(e.attrs));
            !gone) {
            return gone;
        }
    }
    if (libssh2_sftp_rmdir_ex(sftp, path.data(), static_cast<unsigned>(path.size())) != 0) {
        return fail(sftp_texts::library_error(session, sftp));
    }
    return {};
}

}  // namespace

// For 0 and 1000 the command begins "for u in 0 1000; do". Only decimal numbers are put in, so
// they need no quoting.
std::string owner_lookup_command(const std::vector<std::uint32_t>& uids) {
    std::string cmd = "for u in ";
    for (std::size_t i = 0; i < uids.size(); ++i) {
        if (i) cmd += ' ';
        cmd += std::to_string(uids[i]);
    }
    // `id` is asked first and `getent` only where it fails. A user neither knows prints no line
    // and so is missing from the parsed names.
    cmd +=
        "; do n=$(id -nu \"$u\" 2>/dev/null || getent passwd \"$u\" 2>/dev/null | cut -d: -f1); "
        "[ -n \"$n\" ] && echo \"$u:$n\"; done";
    return cmd;
}

// Reads the lines the lookup command prints: "1000:www" becomes 1000 and "www". A line with no
// colon, no valid number before it or nothing after it is skipped, so stray shell output does no
// harm. If a number comes twice, the later name stays.
std::map<std::uint32_t, std::string> parse_owner_lines(std::string_view output) {
    std::map<std::uint32_t, std::string> names;
    for (std::string_view line : text_lines(output)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto uid = parse_decimal<std::uint32_t>(line.substr(0, colon), /*plus_allowed=*/true);
        const std::string_view name = line.substr(colon + 1);
        if (!uid || name.empty()) continue;
        names[*uid] = std::string(name);
    }
    return names;
}

namespace {

// The prefixes MkdirAll creates, shortest first: "/a//b/" gives "/a", "/a/b".
std::vector<std::string> dir_prefixes(const std::string& path) {
    std::vector<std::string> out;
    std::string prefix;
    std::size_t at = 0;
    while (at <= path.size()) {
        auto slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        // Nothing between two slashes, or after the last one, gives no prefix. In "/a//b/" the
        // pieces are "a" at 1 and "b" at 4, and the empty ones at 0, 3 and 6 are passed over.
        if (slash > at) {
            const std::string_view piece(path.data() + at, slash - at);
            // The first piece decides whether the prefixes are absolute: "a/b" gives "a" and
            // "a/b". For "/" or an empty path there is no piece and the list stays empty.
            if (out.empty()) {
                prefix = path.starts_with('/') ? "/" + std::string(piece) : std::string(piece);
            } else {
                prefix += "/";
                prefix += piece;
            }
            out.push_back(prefix);
        }
        at = slash + 1;
    }
    return out;
}

}  // namespace

Result<std::vector<FileEntry>> sftp_list_dir(LIBSSH2_SESSION* session, const std::string& path) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    auto raw = read_dir(session, sftp->get(), path);
    if (!raw) return std::move(raw).error();
    // Needs the whole directory first, so that one command covers all the owners instead of one
    // per entry.
    const auto owners = owner_names(session, *raw);
    std::vector<FileEntry> entries;
    entries.reserve(raw->size());
    for (const auto& r : *raw) {
        FileEntry e = describe(sftp->get(), path, r, owners);
        // read_dir() has dropped the dot entries by their raw names. This looks at the name as
        // shown, which can differ: a raw "x/.." is shown as "..".
        if (e.name.empty() || is_dot_or_dot_dot(e.name)) continue;
        entries.push_back(std::move(e));
    }
    sort_in_listing_order(entries);
    return entries;
}

Status sftp_make_dir(LIBSSH2_SESSION* session, const std::string& path) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    // Unlike sftp_make_dir_all(), a folder that exists already is an error here.
    if (libssh2_sftp_mkdir_ex(sftp->get(), path.data(), static_cast<unsigned>(path.size()), 0755) !=
        0) {
        return fail(sftp_texts::library_error(session, sftp->get()));
    }
    return {};
}

Status sftp_make_dir_all(LIBSSH2_SESSION* session, const std::string& path) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    // An existing or refused prefix does not stop the chain: the next one may still work.
    for (const auto& prefix : dir_prefixes(path)) {
        libssh2_sftp_mkdir_ex(sftp->get(), prefix.data(), static_cast<unsigned>(prefix.size()),
                              0755);
    }
    // Success says only that the channel opened; a folder that could not be made shows in the next
    // command that uses it.
    return {};
}

Status sftp_delete_recursive(LIBSSH2_SESSION* session, const std::string& path, bool is_dir) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    // Listings show a link to a folder as a folder: the link itself goes, never what it leads to.
    LIBSSH2_SFTP_ATTRIBUTES own{};
    // The lstat looks at the path itself. When it fails, the caller's `is_dir` decides alone.
    const bool is_link = stat_path(sftp->get(), path, false, &own) && is_symlink(own);
    return delete_tree(session, sftp->get(), path, is_dir && !is_link);
}

Status sftp_rename_path(LIBSSH2_SESSION* session, const std::string& old_path,
                        const std::string& new_path) {
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    // The flags ask for an existing target to be replaced in one step. A server that refuses gives
    // an error, and no second way is tried.
    if (libssh2_sftp_rename_ex(sftp->get(), old_path.data(), static_cast<unsigned>(old_path.size()),
                               new_path.data(), static_cast<unsigned>(new_path.size()),
                               LIBSSH2_SFTP_RENAME_OVERWRITE | LIBSSH2_SFTP_RENAME_ATOMIC |
                                   LIBSSH2_SFTP_RENAME_NATIVE) != 0) {
        return fail(sftp_texts::library_error(session, sftp->get()));
    }
    return {};
}

// Uses a command channel and no SFTP. The output is checked after the command has run, so an error
// about its encoding does not mean that nothing happened.
Result<std::string> sftp_exec(LIBSSH2_SESSION* session, const std::string& cmd) {
    auto out = run_remote_command(session, cmd);
    if (!out) return std::move(out).error();
    if (!is_valid_utf8(*out)) return fail(file_texts::not_utf8);
    return std::string(trim_white_space(*out));
}

Result<ByteList> sftp_download_bytes(LIBSSH2_SESSION* session, const std::string& remote_path,
                                     const TransferReport& report) {
    // libssh2 returns at most one request's data per call, however large the buffer, but sizes
    // its read-ahead by that buffer: a large one keeps requests in flight.
    constexpr std::size_t kReadCall = 1u << 20;
    constexpr std::uint64_t kPiece = 64 * 1024;
    auto sftp = open_sftp_channel(session);
    if (!sftp) return std::move(sftp).error();
    SftpFile file(libssh2_sftp_open_ex(sftp->get(), remote_path.data(),
                                       static_cast<unsigned>(remote_path.size()), LIBSSH2_FXF_READ,
                                       0, LIBSSH2_SFTP_OPENFILE));
    if (!file) return fail(sftp_texts::library_error(session, sftp->get()));
    LIBSSH2_SFTP_ATTRIBUTES attrs{};
    // Zero when the server gives no size. The total is used only in the progress reports; the
    // reading goes on to the end of the file, whatever size was announced.
    const std::uint64_t total =
        libssh2_sftp_fstat_ex(file.get(), &attrs, 0) == 0 && (attrs.flags & LIBSSH2_SFTP_ATTR_SIZE)
            ? attrs.filesize
            : 0;
    ByteList out;
    std::vector<char> buf(kReadCall);
    std::uint64_t reported = 0;
    for (;;) {
        const ssize_t n = libssh2_sftp_read(file.get(), buf.data(), buf.size());
        // What was read so far is dropped: the caller gets the whole file or an error.
        if (n < 0) return fail(sftp_texts::library_error(session, sftp->get()));
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
        // One read can bring several pieces, hence a loop. A file of 150000 bytes reports 65536
        // and 131072 here.
        while (out.size() - reported >= kPiece) {
            reported += kPiece;
            report.progress(reported, total);
        }
    }
    // The remainder, 150000 in that example. A file of exactly 131072 bytes was fully reported in
    // the loop and gets no second report, and an empty file gets none at all.
    if (out.size() > reported) report.progress(out.size(), total);
    return out;
}

}  // namespace tc
