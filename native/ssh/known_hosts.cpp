#include "ssh/known_hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "common/unique_fd.h"
#include "ssh/libssh2_handles.h"
#include "ssh/ssh_texts.h"
#include "ssh/user_account.h"

namespace tc {
namespace {

constexpr int kPlainRaw = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW;

int known_host_key_bit(int hostkey_type) {
    switch (hostkey_type) {
        case LIBSSH2_HOSTKEY_TYPE_RSA:
            return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
        case LIBSSH2_HOSTKEY_TYPE_DSS:
            return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
        case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
            return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
        case LIBSSH2_HOSTKEY_TYPE_ED25519:
            return LIBSSH2_KNOWNHOST_KEY_ED25519;
        default:
            return 0;
    }
}

// Line by line, so that one line libssh2 cannot parse (a key kind it does not know, a marker)
// costs only that line; reading the whole file would stop there and hide every later entry,
// which would make recorded hosts look new. A missing file is an empty one.
void read_known_hosts(LIBSSH2_KNOWNHOSTS* hosts, const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        libssh2_knownhost_readline(hosts, line.data(), line.size(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    }
}

// Appends one line. The file is not rewritten: libssh2's writer would drop the comments and
// split the host lists of the user's file.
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
    if (line.back() != '\n') line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void record(LIBSSH2_KNOWNHOSTS* hosts, const std::string& path, const std::string& name,
            const char* key, size_t key_len, int key_bit) {
    libssh2_knownhost* node = nullptr;
    if (libssh2_knownhost_addc(hosts, name.c_str(), nullptr, key, key_len, nullptr, 0,
                               kPlainRaw | key_bit, &node) != 0) {
        return;
    }
    std::vector<char> line(16384);
    size_t length = 0;
    if (libssh2_knownhost_writeline(hosts, node, line.data(), line.size(), &length,
                                    LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0) {
        return;
    }
    append_line(path, std::string(line.data(), length));
}

}  // namespace

std::string known_hosts_path() {
    return home_folder() + "/.ssh/known_hosts";
}

std::string known_host_name(const std::string& host, std::uint16_t port) {
    if (port == 22) return host;
    return "[" + host + "]:" + std::to_string(port);
}

void prefer_recordable_host_keys(LIBSSH2_SESSION* session) {
    libssh2_session_method_pref(session, LIBSSH2_METHOD_HOSTKEY,
                                "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,"
                                "ecdsa-sha2-nistp521,ssh-rsa");
}

Status check_known_host(LIBSSH2_SESSION* session, const std::string& host, std::uint16_t port) {
    const std::string name = known_host_name(host, port);
    size_t key_len = 0;
    int key_type = 0;
    const char* key = libssh2_session_hostkey(session, &key_len, &key_type);
    if (!key) return fail(ssh_texts::session_error(session));
    const int key_bit = known_host_key_bit(key_type);
    if (key_bit == 0) return fail(ssh_texts::host_key_unsupported(name));

    KnownHostsHandle hosts(libssh2_knownhost_init(session));
    if (!hosts) return fail(ssh_texts::session_error(session));
    const std::string path = known_hosts_path();
    read_known_hosts(hosts.get(), path);

    // The name is passed whole with no port (-1): given a port, libssh2 also falls back to the
    // plain host name, which is another host for OpenSSH when the port is not 22.
    const int same_kind = libssh2_knownhost_checkp(hosts.get(), name.c_str(), -1, key, key_len,
                                                   kPlainRaw | key_bit, nullptr);
    if (same_kind == LIBSSH2_KNOWNHOST_CHECK_MATCH) return {};
    if (same_kind == LIBSSH2_KNOWNHOST_CHECK_MISMATCH)
        return fail(ssh_texts::host_key_changed(name));
    if (same_kind == LIBSSH2_KNOWNHOST_CHECK_FAILURE)
        return fail(ssh_texts::session_error(session));

    // Given a key kind, libssh2 skips entries of other kinds; asked again without one, any entry
    // for the host compares its key with ours.
    const int any_kind =
        libssh2_knownhost_checkp(hosts.get(), name.c_str(), -1, key, key_len, kPlainRaw, nullptr);
    if (any_kind == LIBSSH2_KNOWNHOST_CHECK_MATCH) return {};
    if (any_kind == LIBSSH2_KNOWNHOST_CHECK_MISMATCH)
        return fail(ssh_texts::host_key_changed(name));
    if (any_kind == LIBSSH2_KNOWNHOST_CHECK_FAILURE) return fail(ssh_texts::session_error(session));

    // A host that cannot be recorded (a read-only home) is still accepted, as the system client
    // does: it was checked against everything that is recorded.
    record(hosts.get(), path, name, key, key_len, key_bit);
    return {};
}

}  // namespace tc
