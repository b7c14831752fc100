/*
 * Finds the current user's details in the environment and in the password entry of the real user
 * id. home_folder tries the environment first, user_name and user_shell the entry.
 * from_password_entry gives an empty string when the lookup fails or the field is null, which
 * sends its callers to their next source.
 */
#include "common/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tc {
namespace {

template <class F>
std::string from_password_entry(F field) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return {};
    // The field points into buf, so it must be copied into the returned string before buf goes.
    const char* value = field(*found);
    return value ? value : "";
}

}  // namespace

const char* home_env() {
    return std::getenv("HOME");
}

std::string home_folder() {
    if (const char* home = home_env(); home && *home) return home;
    std::string dir = from_password_entry([](const passwd& p) { return p.pw_dir; });
    return dir.empty() ? "/" : dir;
}

std::string user_name() {
    std::string name = from_password_entry([](const passwd& p) { return p.pw_name; });
    if (!name.empty()) return name;
    const char* env = std::getenv("USER");
    return env ? env : "";
}

std::string user_shell() {
    std::string shell = from_password_entry([](const passwd& p) { return p.pw_shell; });
    if (!shell.empty()) return shell;
    if (const char* env = std::getenv("SHELL"); env && *env) return env;
    return "/bin/sh";
}

std::string expand_tilde(std::string_view path) {
    const char* home = home_env();
    if (!home || !path.starts_with("~/")) return std::string(path);
    // A HOME that is set but empty turns "~/x" into "/x".
    return std::string(home) + "/" + std::string(path.substr(2));
}

}  // namespace tc
