// The related servers of a service come out of the listing queries as one aggregated column each:
// the ids as GROUP_CONCAT text ("3,7"), the names as a JSON array of strings. These read them back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tc {

// The ids of "3,7": pieces that are not a signed 64-bit decimal number (an optional sign, then
// digits) are left out; NULL (no related server) is an empty list.
std::vector<std::int64_t> split_related_ids(const std::optional<std::string>& concatenated);

// The names of a JSON array of strings, one per related server, whatever the names contain.
Result<std::vector<std::string>> parse_related_names(std::string_view json_array);

}  // namespace tc
