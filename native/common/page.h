// Which page a terminal or SFTP connection belongs to. Each page numbers its terminals and
// connections itself (browser mode may show several pages at once, and the window gets a new page
// when it reloads), so the native side keys them by page and number.
#pragma once

#include <compare>
#include <cstdint>

namespace tc {

using PageId = std::uint64_t;

struct SessionKey {
    PageId page = 0;
    std::int64_t id = 0;
    friend auto operator<=>(const SessionKey&, const SessionKey&) = default;
};

}  // namespace tc
