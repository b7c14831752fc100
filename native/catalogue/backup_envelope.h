// Sealed backups: the backup document (the page's version 1 text) encrypted under a passphrase,
// in a JSON envelope the page writes to the file instead of the document itself:
//
//   {"format": "tidecrest-backup", "version": 2, "kdf": "scrypt", "salt": <base64>, "n": 32768,
//    "r": 8, "p": 1, "cipher": "aes-256-gcm", "nonce": <base64>, "data": <base64>}
//
// The key is scrypt of the passphrase with the envelope's salt and cost; `data` is the
// AES-256-GCM ciphertext of the document followed by its 16-byte tag. Every field before `data`
// is also bound into the tag as associated data (the compact JSON of those fields, in this
// order), so a changed cost, name or version is caught as surely as a changed byte of `data`.
// Both come from OpenSSL. The passphrase is never kept, logged or written.
#pragma once

#include <string>

#include "common/result.h"

namespace tc {

// The envelope of `content` under `passphrase`, as the text to write.
Result<std::string> seal_backup(std::string passphrase, std::string content);
// The document inside `envelope`; a wrong passphrase or any changed field fails the tag and is
// reported as such.
Result<std::string> open_backup(std::string passphrase, std::string envelope);

}  // namespace tc
