#include "ssh/host_pattern.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace tc {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool glob_matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool host_patterns_match(const std::vector<std::string>& patterns, std::string_view name) {
    const std::string host = ascii_lower(name);
    bool matched = false;
    for (const auto& written : patterns) {
        const bool negated = written.starts_with('!');
        const std::string pattern = ascii_lower(negated ? written.substr(1) : written);
        if (!glob_matches(pattern, host)) continue;
        if (negated) return false;
        matched = true;
    }
    return matched;
}

bool is_plain_host_pattern(std::string_view pattern) {
    return !pattern.empty() && !pattern.starts_with('!') &&
           pattern.find_first_of("*?") == std::string_view::npos;
}

}  // namespace tc
