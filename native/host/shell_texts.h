// What the shells' facilities answer the page, in one place.
#pragma once

#include <string>
#include <string_view>

namespace tc::shell_texts {

// A facility's text argument is missing or is no text.
inline std::string text_needed(std::string_view facility, std::string_view key) {
    return "Request refused: " + std::string(facility) + " needs a text \"" + std::string(key) +
           "\"";
}
inline constexpr char web_addresses_only[] =
    "Request refused: open_url opens only http and https addresses";
inline constexpr char not_in_browser[] = "Request refused: not available in browser mode";
// The file chooser's title when the page gives none.
inline constexpr char chooser_title[] = "파일 선택";

}  // namespace tc::shell_texts
