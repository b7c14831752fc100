/*
 * Swaps a leading "~/" for the HOME folder by plain text, without looking at the disk.
 */
#include "desktop/paths.h"

#include <cstdlib>

namespace tc {

std::string expand_tilde(std::string_view path) {
    const char* home = std::getenv("HOME");
    if (!home || !path.starts_with("~/")) return std::string(path);
    // With HOME "/home/a", "~/docs" loses its first two characters and becomes "/home/a/docs".
    return std::string(home) + "/" + std::string(path.substr(2));
}

}  // namespace tc
