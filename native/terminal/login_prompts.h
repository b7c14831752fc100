// Which stored password answers which of the SSH client's prompts.
//
// The client asks "user@host's password: " for a password login and "(user@host) Password: " for
// a keyboard-interactive one; the jump host's client asks for the jump host's login. A stored
// password answers only the prompt of its own login, asked by its own client, and only once per
// connection attempt: a second ask means it was wrong, and the user answers instead. Every other
// prompt (a key's passphrase, a one-time code) is the user's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ssh/connection_settings.h"

namespace tc {

enum class PromptRole { server, jump };

class StoredAnswers {
  public:
    explicit StoredAnswers(const ConnectionSettings& settings);

    // The stored password for `prompt`, asked by the client of `role`; given once.
    std::optional<std::string> take(PromptRole role, std::string_view prompt);

  private:
    struct Login {
        std::string user;
        std::string host;
        std::optional<std::string> password;
    };
    static bool asks_for(const Login& login, std::string_view prompt);

    Login server_;
    Login jump_;
};

}  // namespace tc
