// User names for numeric user ids, from the text of "/etc/passwd".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tc {

class PasswdNames {
  public:
    // Reads the file once; a file that cannot be read gives no names.
    static PasswdNames load(const char* file = "/etc/passwd");
    // Lines split at every ":"; the first line with more than two fields whose third field is
    // the id in decimal ("+" allowed) names it.
    static PasswdNames parse(std::string_view text);

    // The name for `uid`, or the id in decimal when no line names it.
    std::string owner(std::uint32_t uid) const;

  private:
    std::unordered_map<std::uint32_t, std::string> names_;
};

}  // namespace tc
