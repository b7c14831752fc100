// Facts about the user the program runs as: HOME and the password database entry are read here
// and nowhere else.
#pragma once

#include <string>
#include <string_view>

namespace tc {

// HOME as the environment has it: null when unset, possibly empty. Callers differ on what an empty
// or missing HOME means, so each decides.
const char* home_env();

// HOME, or the password database's home folder when HOME is unset or empty.
std::string home_folder();

// The account's name in the password database, else USER: the login the system client uses
// when none is given.
std::string user_name();

// The shell a local terminal starts: the password database's entry, else SHELL, else /bin/sh.
std::string user_shell();

// "~/x" becomes "$HOME/x" when HOME is set; anything else (a lone "~", "~user/x", no HOME) is
// returned unchanged.
std::string expand_tilde(std::string_view path);

}  // namespace tc
