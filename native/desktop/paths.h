// Path helpers shared by the local file commands and the SSH side.
#pragma once

#include <string>
#include <string_view>

namespace tc {

// "~/x" becomes "$HOME/x" when HOME is set; anything else (a lone "~", "~user/x", no HOME) is
// returned unchanged.
std::string expand_tilde(std::string_view path);

}  // namespace tc
