#include "catalogue/db_state.h"

#include "catalogue/key_store.h"

namespace tc {

namespace {

// When this cannot be told, the answer is yes: a key is then not made on a guess.
bool holds_protected_values(Db& db) {
    auto stmt = db.prepare(
        "SELECT EXISTS (SELECT 1 FROM servers WHERE substr(password, 1, length(?1)) = ?1 "
        "OR substr(tunnel_password, 1, length(?1)) = ?1) "
        "OR EXISTS (SELECT 1 FROM server_users WHERE substr(password, 1, length(?1)) = ?1)");
    if (!stmt) return true;
    auto has_row = stmt->bind(1, CredentialCipher::protected_prefix).step();
    if (!has_row || !*has_row) return true;
    return stmt->row().flag(0);
}

}  // namespace

DbState::DbState(Db db, std::filesystem::path data_dir)
    : DbState(std::move(db), [this, dir = std::move(data_dir)]() -> Result<CredentialKey> {
          // The lock is held for this one query only, not while the Secret Service is asked.
          const bool holds = with([](Db& d) { return holds_protected_values(d); });
          auto stored =
              load_or_create_key(dir, holds ? KeyCreation::refused : KeyCreation::allowed);
          if (!stored) return std::move(stored).error();
          return stored->key;
      }) {}

DbState::DbState(Db db, CredentialCipher::KeyLoader key_loader)
    : db_(std::move(db)), cipher_(std::move(key_loader)) {}

std::optional<std::string> DbState::key_problem() {
    // Asked only when a value needs the key: asking would otherwise make one.
    const bool holds = with([](Db& d) { return holds_protected_values(d); });
    if (!holds) return std::nullopt;
    return cipher_.key_problem();
}

}  // namespace tc
