// The catalogue key's entry in the desktop's Secret Service (GNOME Keyring, KWallet), reached
// through libsecret. The entry is told apart by the application id and the data folder, so two
// data folders (a test's and the user's) never share a key.
//
// Every call is bounded in time: with no session bus, a bus that does not answer, or a keyring
// that waits for the user to unlock it, the call gives up after `limit` instead of holding up
// start-up or a command.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace tc {

// The stored secret, nothing when the service answered that it has none, or an error when no
// Secret Service answered.
Result<std::optional<std::string>> secret_service_lookup(const std::filesystem::path& data_dir,
                                                         std::chrono::milliseconds limit);

Status secret_service_store(const std::filesystem::path& data_dir, const std::string& secret,
                            std::chrono::milliseconds limit);

}  // namespace tc
