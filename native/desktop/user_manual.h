// Finding and opening the user manual.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.h"

namespace tc {

inline constexpr char kManualFileName[] = "Tidecrest_manual.pdf";

// For each base in order: base/documents/<manual>, base/_up_/documents/<manual>, base/<manual>.
std::vector<std::filesystem::path> manual_candidates(
    const std::vector<std::filesystem::path>& bases);

// The first candidate that is a regular file (a link to one counts).
std::optional<std::filesystem::path> find_manual(const std::vector<std::filesystem::path>& bases);

// Where the program's resources are: "share/tidecrest" beside the executable in a build tree,
// otherwise "share/tidecrest" under the installation prefix (the executable's folder's parent).
std::filesystem::path resource_folder(const std::filesystem::path& exe_dir);

// The bases this process searches: the resource folder, the current folder, its parent and the
// executable's folder, each when it can be named.
std::vector<std::filesystem::path> manual_search_bases();

// Opens the manual with the default PDF viewer. Fails with the manual-not-found text when no
// candidate exists, or with the opener's text.
Status open_user_manual();

}  // namespace tc
