// The commands on the key of the catalogue's passwords: how it stands, and a new key for when the
// old one is gone (a removed key file, a keyring that was reset): every password that still reads
// is protected again under the new key, in one transaction, and the new key takes the old one's
// place. Both run off the main loop: finding or storing the key may wait for the Secret Service.
#pragma once

#include <filesystem>

#include "catalogue/db_state.h"
#include "common/json.h"
#include "common/result.h"

namespace tc {

struct KeyRenewal {
    int reprotected = 0;  // passwords now protected under the new key
    int unreadable = 0;   // passwords that did not read; they stay flagged until entered again
};

void to_json(json& j, const KeyRenewal& r);

// {problem: why the stored passwords' key cannot be had, or null}.
Result<json> catalogue_key_state(DbState& db);
// A new key for the catalogue of the data folder `data_dir`.
Result<KeyRenewal> renew_credential_key(DbState& db, const std::filesystem::path& data_dir);

}  // namespace tc
