// What the page shows about the program itself: version and build date.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tc {

// "1.0.7" with build "1" gives "1.0.7.1": the package version up to its first "-", padded with
// "0" to three dot-separated parts (extra parts dropped), then the build number.
std::string four_part_version(std::string_view package_version, std::string_view build_number);

// The build timestamp re-formatted as "%Y-%m-%d %H:%M:%S", or unchanged when it does not parse.
std::string normalized_build_date(std::string_view timestamp);

Result<std::string> app_build_version();
Result<std::string> app_build_date();

}  // namespace tc
