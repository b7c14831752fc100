/*
 * Hands out a stored password when the prompt's text is exactly the one its login would get. The
 * constructor leaves a password unset where a key is used or nothing is stored, and take() then
 * has no answer.
 */
#include "terminal/login_prompts.h"

#include "ssh/white_space.h"

namespace tc {
namespace {

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<std::string> usable(const std::optional<std::string>& password) {
    if (!password || password->empty()) return std::nullopt;
    return password;
}

}  // namespace

StoredAnswers::StoredAnswers(const ConnectionSettings& s) {
    server_.user = s.user;
    server_.host = s.host;
    if (s.auth_type != "key") server_.password = usable(s.password);
    if (s.tunnel_enabled) {
        jump_.user = std::string(trim_white_space(s.tunnel_user.value_or("")));
        jump_.host = std::string(trim_white_space(s.tunnel_host.value_or("")));
        if (!s.tunnel_uses_key()) jump_.password = usable(s.tunnel_password);
    }
}

bool StoredAnswers::asks_for(const Login& login, std::string_view prompt) {
    // The client writes the host name in small letters.
    const std::string who = login.user + "@" + ascii_lower(login.host);
    return prompt == who + "'s password: " || prompt == "(" + who + ") Password: ";
}

std::optional<std::string> StoredAnswers::take(PromptRole role, std::string_view prompt) {
    Login& login = role == PromptRole::jump ? jump_ : server_;
    if (!login.password || !asks_for(login, prompt)) return std::nullopt;
    auto answer = std::move(login.password);
    // Moving from an optional leaves it engaged, so without the reset a second ask would get a
    // moved-from string.
    login.password.reset();
    return answer;
}

}  // namespace tc
