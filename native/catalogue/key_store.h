// Where the key that protects the catalogue's passwords lives. The desktop's Secret Service keeps
// it when one answers; otherwise a key file readable by the user alone, beside "servers.db". A key
// file, once there, is used first: it holds the key that the file's passwords were protected with.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>

#include "common/result.h"

namespace tc {

using CredentialKey = std::array<unsigned char, 32>;

enum class KeyHome { secret_service, key_file };

struct StoredKey {
    CredentialKey key;
    KeyHome home;
};

std::filesystem::path key_file_path(const std::filesystem::path& data_dir);

// How long the Secret Service may take to answer before the key file is used: long enough for a
// keyring that is running (a lookup takes about 1 ms, a store about 20 ms), short enough that a
// desktop without one does not stall the first password read or write noticeably.
inline constexpr std::chrono::milliseconds secret_service_limit{2000};

// Whether a key may be made when none is found. Not when the catalogue already holds protected
// values: their key exists somewhere (in a Secret Service that did not answer this time, say), and
// a new key file, used first from then on, would lock them away for good.
enum class KeyCreation { allowed, refused };

// A fresh random key.
Result<CredentialKey> make_key();

// Puts `key` where the next start finds it first, in place of the key there was: over the key
// file when there is one (it is read before the Secret Service), else in the Secret Service, and
// in a new key file only when no Secret Service takes it.
Status store_replacement_key(const std::filesystem::path& data_dir, const CredentialKey& key,
                             std::chrono::milliseconds limit = secret_service_limit);

// Finds the key for `data_dir`, creating and storing a new one when there is none and `creation`
// allows it.
Result<StoredKey> load_or_create_key(const std::filesystem::path& data_dir,
                                     KeyCreation creation = KeyCreation::allowed,
                                     std::chrono::milliseconds limit = secret_service_limit);

}  // namespace tc
