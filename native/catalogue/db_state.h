// The catalogue's managed state: the one connection, behind one lock, and the cipher of the
// password columns.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/credentials.h"
#include "catalogue/sqlite.h"

namespace tc {

class DbState {
  public:
    // `data_dir` is the folder of "servers.db"; the credential key is looked for there (and under
    // its name in the Secret Service) on the first password that needs it, and made there only
    // while the catalogue holds no protected password.
    DbState(Db db, std::filesystem::path data_dir);
    // The same with the key coming from elsewhere.
    DbState(Db db, CredentialCipher::KeyLoader key_loader);

    // Runs `f` with the connection, under the lock: every statement of one command runs in one
    // hold, so no other command sees its steps half done. `f` must only use the database.
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard lock(mu_);
        return std::forward<F>(f)(db_);
    }

    // Outside the lock: finding the key may wait for the Secret Service, and takes the lock for a
    // moment itself. Commands protect what they write before taking the lock and reveal what
    // they read after releasing it.
    CredentialCipher& credentials() { return cipher_; }

    // Why the passwords already stored cannot be read for want of their key; nothing when the key
    // is there or no stored password needs one. Outside the lock, like `credentials()`.
    std::optional<std::string> key_problem();

  private:
    std::mutex mu_;
    Db db_;
    CredentialCipher cipher_;
};

}  // namespace tc
