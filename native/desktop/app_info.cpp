/*
 * Derives the version and build date shown to the user from the constants in build_facts. The two
 * app_ functions only feed those constants to the text helpers and, as written, always succeed.
 */
#include "desktop/app_info.h"

#include <ctime>
#include <vector>

#include "desktop/build_facts.h"

namespace tc {

std::string four_part_version(std::string_view package_version, std::string_view build_number) {
    std::string_view core = package_version.substr(0, package_version.find('-'));
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        size_t dot = core.find('.', start);
        parts.push_back(core.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    while (parts.size() < 3) parts.push_back("0");
    std::string out;
    for (size_t i = 0; i < 3; ++i) {
        out += parts[i];
        out += '.';
    }
    out += build_number;
    return out;
}

std::string normalized_build_date(std::string_view timestamp) {
    const std::string text(timestamp);
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    // Text left over after the seconds counts as unparsed, while "2024-1-2 3:4:5" passes and
    // becomes "2024-01-02 03:04:05".
    if (end == nullptr || *end != '\0') return text;
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) return text;
    return buf;
}

Result<std::string> app_build_version() {
    return four_part_version(build_facts::package_version, build_facts::build_number);
}

Result<std::string> app_build_date() {
    return normalized_build_date(build_facts::build_timestamp);
}

}  // namespace tc
