// What the shells' facilities answer the page, in one place.
#pragma once

namespace tc::shell_texts {

inline constexpr char title_needed[] = "Request refused: set_title needs a text \"title\"";
inline constexpr char url_needed[] = "Request refused: open_url needs a text \"url\"";
inline constexpr char web_addresses_only[] =
    "Request refused: open_url opens only http and https addresses";
inline constexpr char not_in_browser[] = "Request refused: not available in browser mode";
// The file chooser's title when the page gives none.
inline constexpr char chooser_title[] = "파일 선택";

}  // namespace tc::shell_texts
