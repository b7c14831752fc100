#include "desktop/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/error_text.h"
#include "common/fd_io.h"
#include "common/unique_dir.h"
#include "common/unique_fd.h"
#include "common/user_account.h"
#include "common/utf8.h"
#include "desktop/opener.h"
#include "desktop/path_arg.h"
#include "files/file_texts.h"

namespace tc {
namespace {

Status os_failure(int err) {
    return fail(os_error_text(err));
}

// Empties the folder open as `dir_fd`, depth first. Every step goes through the folder's
// descriptor and O_NOFOLLOW, so a link swapped in for a folder while we work is removed as a link
// and never leads outside the tree.
Status empty_folder(UniqueFd dir_fd) {
    UniqueDir dir(::fdopendir(dir_fd.get()));
    if (!dir) return os_failure(errno);
    dir_fd.release();  // the DIR owns it now
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (!d) {
            if (errno != 0) return os_failure(errno);
            return {};
        }
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(fd, d->d_name, 0) == 0) continue;
        if (errno != EISDIR) return os_failure(errno);
        UniqueFd child(::openat(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child) return os_failure(errno);
        if (auto st = empty_folder(std::move(child)); !st) return st;
        if (::unlinkat(fd, d->d_name, AT_REMOVEDIR) != 0) return os_failure(errno);
    }
}

Status remove_tree(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        int err = errno;
        // O_NOFOLLOW answers a link with ELOOP; what the caller gave is simply not a folder.
        struct stat st;
        if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) err = ENOTDIR;
        return os_failure(err);
    }
    if (auto st = empty_folder(std::move(fd)); !st) return st;
    if (::rmdir(path.c_str()) != 0) return os_failure(errno);
    return {};
}

Status make_folders(const std::string& path) {
    if (path.empty()) return {};
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int err = errno;
    if (err == ENOENT) {
        const auto slash = path.find_last_of('/', path.find_last_not_of('/'));
        if (slash != std::string::npos && slash > 0) {
            if (auto st = make_folders(path.substr(0, slash)); !st) return st;
        }
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        err = errno;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return os_failure(err);
}

// The whole file, or the system's error number.
struct ReadOutcome {
    std::string bytes;
    int err = 0;
};

ReadOutcome read_whole(const std::string& path) {
    // O_NONBLOCK: a FIFO given by mistake must not hold the window's thread until a writer
    // comes; regular files ignore the flag.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return {{}, errno};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return {{}, errno};
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > kMaxWholeFileRead) {
        return {{}, EFBIG};
    }
    ReadOutcome out;
    if (S_ISREG(st.st_mode)) out.bytes.reserve(static_cast<std::size_t>(st.st_size));
    if (const int err = read_all(fd.get(), out.bytes, kMaxWholeFileRead); err != 0)
        return {{}, err};
    return out;
}

}  // namespace

Result<std::string> local_home() {
    const char* home = home_env();
    if (!home || !is_valid_utf8(home)) return std::string("/");
    return std::string(home);
}

Status local_delete(std::string path, bool is_dir) {
    if (auto ok = usable_path(path); !ok) return ok;
    // A link goes as itself whatever the page took it for: listings show a link to a folder as
    // a folder, and removing "it" must never empty the folder it points to.
    struct stat st;
    const bool is_link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (is_dir && !is_link) return remove_tree(path);
    if (::unlink(path.c_str()) != 0) return os_failure(errno);
    return {};
}

Status local_mkdir_all(std::string path) {
    if (auto ok = usable_path(path); !ok) return ok;
    return make_folders(path);
}

Status open_local_path(std::string path) {
    if (auto ok = usable_path(path); !ok) return ok;
    return open_with_default_app(path);
}

Result<std::vector<std::uint8_t>> read_local_file(std::string path) {
    if (auto ok = usable_path(path); !ok)
        return fail(file_texts::read_failed(ok.error().message()));
    ReadOutcome r = read_whole(path);
    if (r.err != 0) return fail(file_texts::read_failed(os_error_text(r.err)));
    return std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end());
}

Result<std::string> read_text_file(std::string path) {
    if (auto ok = usable_path(path); !ok) return std::move(ok).error();
    ReadOutcome r = read_whole(path);
    if (r.err != 0) return fail(os_error_text(r.err));
    if (!is_valid_utf8(r.bytes)) return fail(file_texts::not_utf8);
    return std::move(r.bytes);
}

Status write_text_file(std::string path, std::string content) {
    if (auto ok = usable_path(path); !ok) return ok;
    // The mode is narrowed before the old content goes, so a file we may not narrow is left as
    // it was, and the new content is never readable by others for a moment.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return os_failure(errno);
    if (::fchmod(fd.get(), 0600) != 0) return os_failure(errno);
    if (::ftruncate(fd.get(), 0) != 0) return os_failure(errno);
    if (const int err = write_all(fd.get(), content); err != 0) return os_failure(err);
    return {};
}

}  // namespace tc
