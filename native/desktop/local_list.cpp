#include "desktop/local_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/error_text.h"
#include "common/unique_dir.h"
#include "common/utf8.h"
#include "desktop/passwd_names.h"
#include "desktop/path_arg.h"

namespace tc {
namespace {

bool is_special_type(mode_t mode) {
    return S_ISSOCK(mode) || S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// `st` is what the entry is (lstat). A link is described by its target where that can be
// reached; a dangling one keeps its own details and is marked special.
FileEntry describe(int dir_fd, const std::string& dir, const char* name, struct stat st,
                   const PasswdNames& names) {
    FileEntry e;
    e.name = lossy_utf8(name);
    e.path = lossy_utf8(join_path(dir, name));
    if (S_ISLNK(st.st_mode)) {
        e.is_link = true;
        struct stat target;
        if (::fstatat(dir_fd, name, &target, 0) == 0) {
            st = target;
        } else {
            e.is_special = true;
        }
    }
    e.is_special = e.is_special || is_special_type(st.st_mode);
    e.is_dir = S_ISDIR(st.st_mode);
    e.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    // A time before 1970 counts as unknown.
    e.modified = st.st_mtim.tv_sec >= 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
    e.permissions = perm_string(st.st_mode, e.is_dir);
    e.owner = names.owner(st.st_uid);
    return e;
}

}  // namespace

Result<std::vector<FileEntry>> local_list(std::string path) {
    if (auto ok = usable_path(path); !ok) return std::move(ok).error();
    UniqueDir dir(::opendir(path.c_str()));
    if (!dir) return fail(os_error_text(errno));
    const int dir_fd = ::dirfd(dir.get());
    // Read once per listing: the file is the same for every entry.
    const PasswdNames names = PasswdNames::load();

    std::vector<FileEntry> entries;
    for (;;) {
        const dirent* d = ::readdir(dir.get());
        // NULL is the end, or a read error: what was read so far is the listing.
        if (!d) break;
        if (d->d_name[0] == '.') continue;  // hidden entries, "." and ".." never show locally
        struct stat st;
        if (::fstatat(dir_fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(describe(dir_fd, path, d->d_name, st, names));
    }
    sort_in_listing_order(entries);
    return entries;
}

}  // namespace tc
