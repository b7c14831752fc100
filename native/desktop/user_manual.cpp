/*
 * Looks for the manual in a fixed order of folders and opens the first one found.
 * open_user_manual() gathers the base folders, find_manual() tries three places under each, and
 * the hit goes to the desktop opener. The order of the bases decides which copy wins when there
 * are several.
 */
#include "desktop/user_manual.h"

#include "desktop/opener.h"
#include "desktop/texts.h"

namespace tc {

namespace fs = std::filesystem;

std::vector<fs::path> manual_candidates(const std::vector<fs::path>& bases) {
    std::vector<fs::path> out;
    for (const auto& base : bases) {
        out.push_back(base / "documents" / kManualFileName);
        out.push_back(base / "_up_" / "documents" / kManualFileName);
        out.push_back(base / kManualFileName);
    }
    return out;
}

std::optional<fs::path> find_manual(const std::vector<fs::path>& bases) {
    for (const auto& candidate : manual_candidates(bases)) {
        // With an error code the check does not throw: a candidate that is missing or cannot be
        // reached is passed over.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

fs::path resource_folder(const fs::path& exe_dir) {
    const fs::path in_build_tree = exe_dir / "share" / "tidecrest";
    std::error_code ec;
    if (fs::is_directory(in_build_tree, ec)) return in_build_tree;
    // For "/usr/bin/prog" the folder is "/usr/bin", so without a "share" folder of ours beside it
    // the answer lies under "/usr/share". This one is not checked for existence.
    return exe_dir.parent_path() / "share" / "tidecrest";
}

std::vector<fs::path> manual_search_bases() {
    std::vector<fs::path> bases;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Kept in a variable because current_path() below overwrites `ec`.
    const bool exe_known = !ec && exe.has_parent_path();
    if (exe_known) bases.push_back(resource_folder(exe.parent_path()));
    const fs::path cwd = fs::current_path(ec);
    if (!ec) {
        bases.push_back(cwd);
        // The root folder has no parent.
        if (cwd.has_relative_path()) bases.push_back(cwd.parent_path());
    }
    // The executable's own folder comes last, so an installed resource folder or the current
    // folder is preferred to it.
    if (exe_known) bases.push_back(exe.parent_path());
    return bases;
}

Status open_user_manual() {
    auto manual = find_manual(manual_search_bases());
    if (!manual) return fail(desktop_texts::manual_not_found);
    return open_with_default_app(manual->string());
}

}  // namespace tc
