// Facts about the user the program runs as.
#pragma once

#include <string>

namespace tc {

// HOME, or the password database's home folder when HOME is unset or empty.
std::string home_folder();

// The account's name in the password database, else USER: the login the system client uses
// when none is given.
std::string user_name();

// The shell a local terminal starts: the password database's entry, else SHELL, else /bin/sh.
std::string user_shell();

}  // namespace tc
