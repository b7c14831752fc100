// The update check: the published version document, fetched as text.
#pragma once

#include <chrono>
#include <string>

#include "common/result.h"

namespace tc {

// The whole request, from resolving the name to the last byte of the body.
inline constexpr std::chrono::milliseconds kVersionFetchLimit{3000};
// The version document is a few bytes of JSON; anything near this size is not it.
inline constexpr std::size_t kMaxVersionBody = 1u << 20;

// GET `url` and answer the body as UTF-8 (invalid sequences replaced), whatever the HTTP status.
// Every failure (no connection, TLS, time limit, a body over the size limit) rejects with no
// text: the page ignores the update check's failures without a word.
Result<std::string> fetch_version_from(const std::string& url,
                                       std::chrono::milliseconds limit = kVersionFetchLimit);

// The command: the address this build was configured with. Without one it rejects at once and
// sends nothing.
Result<std::string> fetch_remote_version();

}  // namespace tc
