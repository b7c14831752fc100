#include "catalogue/key_store.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "catalogue/secret_service.h"
#include "catalogue/texts.h"
#include "common/base64.h"
#include "common/error_text.h"
#include "common/unique_fd.h"

namespace tc {

namespace {

Error key_file_error(const std::filesystem::path& file, std::string_view detail) {
    return fail(texts::key_file_problem(file.string(), detail));
}

// Nothing when there is no key file; an error when there is one that cannot serve, which must not
// be replaced: the passwords in the catalogue were protected with the key it held.
Result<std::optional<CredentialKey>> read_key_file(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT) return std::optional<CredentialKey>{};
        return key_file_error(file, os_error_text(errno));
    }
    // One byte more than a key, to notice a file that holds more.
    std::array<unsigned char, CredentialKey{}.size() + 1> buf{};
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd.get(), buf.data() + got, buf.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return key_file_error(file, os_error_text(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    CredentialKey key{};
    if (got != key.size()) return key_file_error(file, texts::key_file_wrong_size);
    std::copy_n(buf.begin(), key.size(), key.begin());
    return std::optional<CredentialKey>{key};
}

Status write_all(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error_text(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// The folder's entry too, so a new or renamed file is still there after a crash.
void sync_folder_of(const std::filesystem::path& file) {
    if (UniqueFd dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
        ::fsync(dir.get());
    }
}

// Creates the key file with `key`, readable and writable by the user alone. If another instance
// created it first, its key is the one to use.
Result<CredentialKey> create_key_file(const std::filesystem::path& file, const CredentialKey& key) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        if (errno != EEXIST) return key_file_error(file, os_error_text(errno));
        auto existing = read_key_file(file);
        if (!existing) return std::move(existing).error();
        if (!*existing) return key_file_error(file, os_error_text(ENOENT));
        return **existing;
    }
    Status written = write_all(fd.get(), key.data(), key.size());
    if (written && ::fsync(fd.get()) != 0) written = fail(os_error_text(errno));
    if (!written) {
        // A short key file would lock the catalogue's passwords away on the next start.
        ::unlink(file.c_str());
        return key_file_error(file, written.error().message());
    }
    sync_folder_of(file);
    return key;
}

// Writes the new key beside the old file and renames it over, so the file holds one whole key or
// the other at every moment.
Status replace_key_file(const std::filesystem::path& file, const CredentialKey& key) {
    auto next = file;
    next += ".new";
    ::unlink(next.c_str());
    UniqueFd fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return key_file_error(next, os_error_text(errno));
    Status written = write_all(fd.get(), key.data(), key.size());
    if (written && ::fsync(fd.get()) != 0) written = fail(os_error_text(errno));
    if (written && ::rename(next.c_str(), file.c_str()) != 0) written = fail(os_error_text(errno));
    if (!written) {
        ::unlink(next.c_str());
        return key_file_error(file, written.error().message());
    }
    sync_folder_of(file);
    return {};
}

}  // namespace

Result<CredentialKey> make_key() {
    CredentialKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        return fail(texts::no_random_bytes);
    }
    return key;
}

Status store_replacement_key(const std::filesystem::path& data_dir, const CredentialKey& key,
                             std::chrono::milliseconds limit) {
    const auto file = key_file_path(data_dir);
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec) || std::filesystem::exists(file, ec)) {
        return replace_key_file(file, key);
    }
    const std::string secret = base64_encode(key.data(), key.size());
    if (secret_service_store(data_dir, secret, limit)) return {};
    auto created = create_key_file(file, key);
    if (!created) return std::move(created).error();
    // Another instance made a key file meanwhile: the passwords would not be under its key.
    if (*created != key) return key_file_error(file, os_error_text(EEXIST));
    return {};
}

std::filesystem::path key_file_path(const std::filesystem::path& data_dir) {
    return data_dir / "catalogue.key";
}

Result<StoredKey> load_or_create_key(const std::filesystem::path& data_dir, KeyCreation creation,
                                     std::chrono::milliseconds limit) {
    const auto file = key_file_path(data_dir);
    auto from_file = read_key_file(file);
    if (!from_file) return std::move(from_file).error();
    if (*from_file) return StoredKey{**from_file, KeyHome::key_file};

    auto looked_up = secret_service_lookup(data_dir, limit);
    if (looked_up && *looked_up) {
        auto bytes = base64_decode(**looked_up);
        if (!bytes || bytes->size() != CredentialKey{}.size())
            return fail(texts::stored_key_malformed);
        StoredKey found{{}, KeyHome::secret_service};
        std::copy(bytes->begin(), bytes->end(), found.key.begin());
        return found;
    }

    if (creation == KeyCreation::refused) {
        return fail(texts::key_not_found(looked_up ? texts::secret_service_has_no_key
                                                   : looked_up.error().message()));
    }
    auto key = make_key();
    if (!key) return std::move(key).error();
    if (looked_up) {
        const std::string secret = base64_encode(key->data(), key->size());
        if (secret_service_store(data_dir, secret, limit))
            return StoredKey{*key, KeyHome::secret_service};
    }
    auto written = create_key_file(file, *key);
    if (!written) return std::move(written).error();
    return StoredKey{*written, KeyHome::key_file};
}

}  // namespace tc
