// The OpenSSH client's configuration files, read line by line as the client reads them: a
// keyword and its arguments split by blanks or by one '=', quotes and backslash escapes removed,
// "Include" followed into the files it names, and every option tied to the "Host" lines it
// stands under. What the options mean is left to the reader of the lines.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace tc {

// One line of the configuration. `under` holds the pattern lists of the "Host" lines it stands
// under, outermost first: an included file's lines also stand under the block that held the
// Include line. The line applies to a host that every one of these lists matches. A "Host" line
// itself is kept too, with the lists it stands under and its patterns as arguments.
struct ConfigLine {
    std::vector<std::vector<std::string>> under;
    std::string keyword;  // as written
    std::vector<std::string> args;
};

struct ConfigLines {
    std::vector<ConfigLine> lines;
    // What was not read (a line with an open quote, an included file that cannot be read), as
    // texts for the user.
    std::vector<std::string> problems;
};

// Reads the user's configuration at `path` and every file it includes. A relative Include path
// is taken inside `home`/.ssh, and a leading "~/" stands for `home`. "Match" blocks are left out:
// their conditions need a connection to decide. A missing file reads as an empty one, as the
// client takes it; a file that exists but cannot be read fails.
Result<ConfigLines> read_config_lines(const std::string& path, const std::string& home);

}  // namespace tc
