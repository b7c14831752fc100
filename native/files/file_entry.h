// One entry of a directory listing, local or remote, the order listings are shown in, and how
// paths are put together: the local pane and the SFTP side describe files the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace tc {

struct FileEntry {
    std::string name;           // last path component, UTF-8
    std::string path;           // full path, UTF-8
    bool is_dir = false;        // a directory, or a link whose target is one
    std::uint64_t size = 0;     // 0 where unknown
    std::int64_t modified = 0;  // seconds since 1970-01-01 UTC; 0 where unknown
    std::string permissions = "----------";
    std::string owner;  // user name, else the numeric id, else empty
    // A symbolic link. Its is_dir, size, modified and permissions describe its target.
    bool is_link = false;
    // A socket, FIFO or device (also as a link's target), or a link whose target cannot be
    // reached.
    bool is_special = false;
};

// {"name", "path", "is_dir", "size", "modified", "permissions", "owner", "is_link",
// "is_special"}, in that order.
void to_json(json& j, const FileEntry& e);

// "drwxr-xr-x": "d" for a directory, then rwx for owner, group and others. Other file types and
// the set-id and sticky bits are not shown.
std::string perm_string(std::uint32_t mode, bool is_dir);

// Directories first; within each group by lower-cased name compared byte by byte, shorter
// prefix first. Stable: names equal once lower-cased keep the order they came in.
void sort_in_listing_order(std::vector<FileEntry>& entries);

// `dir` joined with `name` by one "/" (none added after a trailing "/"; an empty `dir` gives
// `name`).
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace tc
