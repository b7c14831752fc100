#include "ssh/known_hosts.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "common/fd_io.h"
#include "common/unique_fd.h"
#include "common/user_account.h"
#include "ssh/host_pattern.h"
#include "ssh/ssh_texts.h"

namespace tc {
namespace {

// The user's file, ~/.ssh/known_hosts with the home folder from HOME (the password database
// when unset), and the machine's file, /etc/ssh/ssh_known_hosts unless TIDECREST_KNOWN_HOSTS_SYSTEM
// names another (as the system client's GlobalKnownHostsFile would). Both are read, the user's
// first; new hosts are recorded in the user's file only.
struct KnownHostsFiles {
    std::string user;
    std::string system;
};
KnownHostsFiles known_hosts_files() {
    const char* system = std::getenv("TIDECREST_KNOWN_HOSTS_SYSTEM");
    return {home_folder() + "/.ssh/known_hosts",
            system && *system ? system : "/etc/ssh/ssh_known_hosts"};
}

// The name the files record a host under: "host" on port 22, "[host]:port" on any other.
// The system client compares and records them in lower case.
std::string known_host_name(const std::string& host, std::uint16_t port) {
    if (port == 22) return ascii_lower(host);
    return "[" + ascii_lower(host) + "]:" + std::to_string(port);
}

// The host-key kinds libssh2 can verify, in the order OpenSSH records them.
constexpr std::string_view kHostKeyOrder[] = {
    "ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521", "ssh-rsa"};

// One key line of a known-hosts file that names the host in question.
struct KnownKey {
    bool revoked;
    std::string kind;
    std::string blob;
    const std::string* file;
};

// The kind a key names itself by: the first string of its wire form.
std::optional<std::string> key_kind(std::string_view blob) {
    if (blob.size() < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 |
                               std::size_t{p[2]} << 8 | std::size_t{p[3]};
    if (length == 0 || length > blob.size() - 4) return std::nullopt;
    return std::string(blob.substr(4, length));
}

// "|1|salt|hash": the hash is HMAC-SHA1 of the name keyed with the salt, both in base64.
bool hashed_name_matches(std::string_view field, const std::string& name) {
    const auto bar = field.find('|', 3);
    if (bar == std::string_view::npos) return false;
    const auto salt = base64_decode(field.substr(3, bar - 3));
    const auto hash = base64_decode(field.substr(bar + 1));
    if (!salt || !hash) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_len = 0;
    if (!HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
              reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest,
              &digest_len)) {
        return false;
    }
    return std::equal(digest, digest + digest_len, hash->begin(), hash->end());
}

// A comma-separated list of patterns; a matching pattern that begins with '!' excludes the host
// whatever else matches.
bool host_field_matches(std::string_view field, const std::string& name) {
    if (field.starts_with("|1|")) return hashed_name_matches(field, name);
    bool matched = false;
    while (!field.empty()) {
        const auto comma = field.find(',');
        std::string pattern = ascii_lower(field.substr(0, comma));
        field = comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
        const bool negated = pattern.starts_with('!');
        if (!glob_matches(negated ? std::string_view(pattern).substr(1) : pattern, name)) continue;
        if (negated) return false;
        matched = true;
    }
    return matched;
}

// The key lines of `path` that name `name`. Lines that are not such (comments, keys of the
// old numeric form, damaged lines) are skipped one by one. A missing file is an empty one.
void read_known_keys(const std::string& path, const std::string& name, std::vector<KnownKey>& out) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first, hosts, kind, key;
        if (!(fields >> first) || first.starts_with('#')) continue;
        // Of the markers only "@revoked" concerns plain host keys; "@cert-authority" vouches for
        // certificates, which this side does not take, so such a line makes no host known.
        const bool revoked = first == "@revoked";
        if (first.starts_with('@') && !revoked) continue;
        if (revoked) {
            fields >> hosts;
        } else {
            hosts = std::move(first);
        }
        if (!(fields >> kind >> key) || !host_field_matches(hosts, name)) continue;
        auto blob = base64_decode(key);
        if (!blob) continue;
        out.push_back({revoked, std::move(kind), std::string(blob->begin(), blob->end()), &path});
    }
}

std::vector<KnownKey> known_keys(const KnownHostsFiles& files, const std::string& name) {
    std::vector<KnownKey> keys;
    read_known_keys(files.user, name, keys);
    read_known_keys(files.system, name, keys);
    return keys;
}

// Appends one line. The file is not rewritten, so every line already in it stays as it is.
void append_line(const std::string& path, std::string line) {
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) mkdir(path.substr(0, slash).c_str(), 0700);
    UniqueFd fd(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return;
    struct stat st {};
    char last = 0;
    if (fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
        pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
        line.insert(line.begin(), '\n');
    }
    line.push_back('\n');
    // Best effort: a known host that could not be remembered is asked about again next time.
    (void)write_all(fd.get(), line);
}

}  // namespace

void prefer_known_host_keys(LIBSSH2_SESSION* session, const std::string& host, std::uint16_t port) {
    const KnownHostsFiles files = known_hosts_files();
    const auto keys = known_keys(files, known_host_name(host, port));
    auto is_known = [&](std::string_view kind) {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const KnownKey& k) { return !k.revoked && k.kind == kind; });
    };
    std::string known, rest;
    for (auto kind : kHostKeyOrder) {
        std::string& list = is_known(kind) ? known : rest;
        if (!list.empty()) list += ',';
        list += kind;
    }
    if (!known.empty() && !rest.empty()) known += ',';
    libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY, (known + rest).c_str());
}

Status check_known_host(LIBSSH2_SESSION* session, const std::string& host, std::uint16_t port) {
    const std::string name = known_host_name(host, port);
    size_t key_len = 0;
    int key_type = 0;
    const char* key = libssh2_session_hostkey(session, &key_len, &key_type);
    if (!key) return fail(ssh_texts::session_error(session));
    const std::string_view blob(key, key_len);
    const auto kind = key_kind(blob);
    if (!kind) return fail(ssh_texts::host_key_unsupported(name));

    const KnownHostsFiles files = known_hosts_files();
    const auto keys = known_keys(files, name);
    const KnownKey* same_kind = nullptr;
    const KnownKey* other_kind = nullptr;
    bool only_rsa_recorded = true;
    bool matched = false;
    for (const auto& k : keys) {
        if (k.revoked) {
            if (k.blob == blob) return fail(ssh_texts::host_key_revoked(name, *k.file));
            continue;
        }
        if (k.kind == *kind) {
            matched = matched || k.blob == blob;
            if (!same_kind) same_kind = &k;
        } else {
            only_rsa_recorded = only_rsa_recorded && k.kind == "ssh-rsa";
            if (!other_kind) other_kind = &k;
        }
    }
    if (matched) return {};
    if (same_kind) return fail(ssh_texts::host_key_changed(name, *same_kind->file));
    // The host was asked for the recorded kinds first and showed another: it no longer has them,
    // or, for RSA, OpenSSH 8.8 and later no longer offer the SHA-1 signatures libssh2 verifies.
    if (other_kind) {
        if (only_rsa_recorded) return fail(ssh_texts::host_key_only_rsa(name, *other_kind->file));
        return fail(ssh_texts::host_key_changed(name, *other_kind->file));
    }
    // A host that cannot be recorded (a read-only home) is still accepted, as the system client
    // does: it was checked against everything that is recorded.
    append_line(files.user, name + " " + *kind + " " + base64_encode(blob));
    return {};
}

}  // namespace tc
