// What the file side needs to know about a private-key file before libssh2 reads it.
#pragma once

#include <string>

namespace tc {

// True for an RSA key in OpenSSH's format or in the traditional PEM form. Other forms, and
// files that cannot be read, give false. Only the public part of the file is looked at, so a
// key protected by a passphrase is recognised too.
bool is_rsa_private_key_file(const std::string& path);

}  // namespace tc
