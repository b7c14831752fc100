// OpenSSH's host patterns, as its known-hosts files and its client configuration write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tc {

// The client compares host names and configuration keywords in ASCII lower case.
std::string ascii_lower(std::string_view text);

// '*' matches any run of characters, '?' any one; everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text);

// The patterns of one configuration "Host" line: the name matches when one pattern matches it
// and none of those written with a leading '!' does. Both sides are compared in lower case, as
// the client lower-cases the host it is given before reading its configuration.
bool host_patterns_match(const std::vector<std::string>& patterns, std::string_view name);

// A pattern that names one host only: no '*', no '?', no leading '!'.
bool is_plain_host_pattern(std::string_view pattern);

}  // namespace tc
