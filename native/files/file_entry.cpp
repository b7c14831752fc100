#include "files/file_entry.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "common/gobject_ptr.h"

namespace tc {

void to_json(json& j, const FileEntry& e) {
    j = json::object();
    j["name"] = e.name;
    j["path"] = e.path;
    j["is_dir"] = e.is_dir;
    j["size"] = e.size;
    j["modified"] = e.modified;
    j["permissions"] = e.permissions;
    j["owner"] = e.owner;
    j["is_link"] = e.is_link;
    j["is_special"] = e.is_special;
}

std::string perm_string(std::uint32_t mode, bool is_dir) {
    static constexpr char letters[] = "rwxrwxrwx";
    std::string out(10, '-');
    if (is_dir) out[0] = 'd';
    for (int i = 0; i < 9; ++i) {
        if (mode & (0400u >> i)) out[static_cast<std::size_t>(i) + 1] = letters[i];
    }
    return out;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

namespace {

// Full Unicode lower-casing of UTF-8 text (one character may become several: "İ" becomes "i̇").
std::string lower_case(const std::string& utf8) {
    // GLib applies the special casings (final sigma, "İ") on top of the one-to-one mappings.
    GCharPtr lowered(g_utf8_strdown(utf8.data(), static_cast<gssize>(utf8.size())));
    return lowered ? std::string(lowered.get()) : utf8;
}

}  // namespace

void sort_in_listing_order(std::vector<FileEntry>& entries) {
    // Lower-case every name once, not once per comparison.
    std::vector<std::pair<std::string, FileEntry>> keyed;
    keyed.reserve(entries.size());
    for (auto& e : entries) {
        std::string key = lower_case(e.name);
        keyed.emplace_back(std::move(key), std::move(e));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
        return a.first < b.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
}

}  // namespace tc
