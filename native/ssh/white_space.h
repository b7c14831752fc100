// Trimming of Unicode white space, as users type it into the catalogue's fields (the
// ideographic space of a Korean keyboard, a no-break space pasted from a web page).
#pragma once

#include <string_view>

namespace tc {

std::string_view trim_white_space(std::string_view text);

}  // namespace tc
