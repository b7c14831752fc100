// The page's files, compiled into the program and served from memory.
#pragma once

#include <string_view>

namespace tc {

struct Asset {
    std::string_view path;  // as requested by the page, e.g. "/index.html"
    std::string_view mime;
    std::string_view bytes;
};

// The asset for a request path ("/" means "/index.html"), or null.
const Asset* find_asset(std::string_view path);

}  // namespace tc
