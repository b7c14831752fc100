/*
 * Runs a throwaway sshd with an account of its own inside a private mount namespace and tears it
 * down again. start() makes a temporary folder, prepare() fills it with keys, account lines and
 * the launch script, and launch() writes the config, spawns the script and waits until the port
 * answers. launch() also records the process id and the identity of the mount namespace, which
 * end_processes() uses to find what still runs there. Changes to the host keys or their algorithms
 * go through restart(), which launches again from the same folder, so account and keys carry over.
 */
#include "support/sshd_fixture.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/error_text.h"
#include "common/unique_fd.h"

extern char** environ;

namespace tc::test {
namespace fs = std::filesystem;
namespace {

constexpr char kSshd[] = "/usr/sbin/sshd";

// Runs inside the private mount namespace: the account exists only in the overlay over /etc.
constexpr char kLaunchScript[] = R"(set -e
d=$1
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$d/etc-upper,workdir=$d/etc-work" /etc
mount -t tmpfs tmpfs /var/log
cat "$d/passwd.add" >> /etc/passwd
cat "$d/shadow.add" >> /etc/shadow
cat "$d/group.add" >> /etc/group
mkdir -p -m 0755 /run/sshd
exec /usr/sbin/sshd -D -f "$d/sshd_config" -E "$d/sshd.log"
)";

// A file that cannot be opened reads as empty text, which callers rely on: parent_of() for a
// process that is gone, kill_connections() for an absent pid file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Status write_file(const fs::path& path, const std::string& text, mode_t mode,
                  std::ios::openmode how = std::ios::trunc) {
    {
        // The inner scope closes the stream, so the text is flushed before the mode changes. The
        // mode is set by chmod because the one a new file gets depends on the umask.
        std::ofstream out(path, std::ios::binary | how);
        out << text;
        if (!out) return fail("cannot write " + path.string());
    }
    if (chmod(path.c_str(), mode) != 0)
        return fail(with_detail(path.string(), os_error_text(errno)));
    return {};
}

// Starts a program with standard input from /dev/null and its output appended to `log`.
Result<pid_t> spawn_logged(const std::vector<std::string>& args, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Actions run in the order they were added, so descriptor 1 is already the log when it is
    // copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The caller may block signals (sshd-fixture blocks SIGTERM to wait for it): sshd must not
    // inherit that.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t stops;
    sigemptyset(&none);
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An ignored signal stays ignored across exec, so clearing the mask alone would not make sure
    // that SIGTERM ends the child.
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // argv needs writable strings. The pointers lead into these copies, so the vector must not
    // change or go away before the spawn.
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (auto& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    const int err = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return fail(with_detail("cannot start " + args[0], os_error_text(err)));
    return pid;
}

Status run_logged(const std::vector<std::string>& args, const fs::path& log) {
    auto pid = spawn_logged(args, log);
    if (!pid) return std::move(pid).error();
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped and its
    // status unknown.
    while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure just as a non-zero exit does. The log is appended to, so
    // the message may also hold output of earlier tools.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return fail(args[0] + " failed: " + read_file(log));
    }
    return {};
}

// Gives two digits per byte, so 12 bytes make 24 characters; 0xA7 becomes "a7".
std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t got = 0;
    // getrandom may deliver less than asked or be interrupted; the loop asks for the rest until
    // the buffer is full.
    while (got < raw.size()) {
        const ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

Result<std::string> sha512_crypt(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // A count of 0 takes the method's default cost, and the null pointer lets the library draw the
    // salt's random bytes from the system.
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt)) {
        return fail(with_detail("crypt_gensalt", os_error_text(errno)));
    }
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), salt, &data);
    // The library may report failure as a string that starts with "*" instead of null, and that
    // must not end up in the shadow file as a hash.
    if (!hash || hash[0] == '*') return fail("crypt failed");
    return std::string(hash);
}

// An id that neither the password nor the group database uses (the account exists only inside
// the fixture's namespace, but its files on disk carry the id).
unsigned free_id() {
    for (unsigned id = 23000;; ++id) {
        // One number serves as both user and group id, so it has to be free in both databases.
        if (!getpwuid(id) && !getgrgid(id)) return id;
    }
}

Result<std::uint16_t> free_port() {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 in the zeroed address lets the kernel pick, and getsockname reads back its choice.
    // The socket closes on return, so the port is only likely to be free afterwards.
    if (!fd || bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return fail(with_detail("no free port", os_error_text(errno)));
    }
    return ntohs(addr.sin_port);
}

bool accepts_connections(std::uint16_t port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return fd && connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

}  // namespace

std::string SshdFixture::unavailable_reason() {
    if (geteuid() != 0) {
        return "needs root: the test account is added to an overlay over /etc inside a private "
               "mount namespace, which only root may create";
    }
    return {};
}

Result<std::unique_ptr<SshdFixture>> SshdFixture::start() {
    if (auto why = unavailable_reason(); !why.empty()) return fail(why);
    std::string pattern = (fs::temp_directory_path() / "tc-sshd-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so pattern is the folder's real path
    // from here on.
    if (!mkdtemp(pattern.data())) return fail(with_detail("mkdtemp", os_error_text(errno)));
    // From here the fixture owns the folder: when a later step fails, the early return destroys
    // it, which ends any process and removes the files.
    std::unique_ptr<SshdFixture> fixture(new SshdFixture(pattern));
    if (auto prepared = fixture->prepare(); !prepared) return std::move(prepared).error();
    if (auto launched = fixture->launch(); !launched) return std::move(launched).error();
    return fixture;
}

SshdFixture::~SshdFixture() {
    stop();
}

Status SshdFixture::prepare() {
    // The account must reach its home below this folder.
    chmod(dir_.c_str(), 0755);
    // An overlay needs its upper and work folders on the same filesystem, which siblings in this
    // folder are.
    for (const char* sub : {"etc-upper", "etc-work", "authorized", "home"}) {
        fs::create_directory(dir_ / sub);
    }
    const fs::path tool_log = dir_ / "tools.log";
    for (const char* key : {"host_ed25519", "client_ed25519"}) {
        if (auto made = run_logged({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C",
                                    "tcfixture", "-f", (dir_ / key).string()},
                                   tool_log);
            !made) {
            return made;
        }
    }

    password_ = random_hex(12);
    auto hash = sha512_crypt(password_);
    if (!hash) return std::move(hash).error();
    const unsigned id = free_id();
    const std::string ids = std::to_string(id);
    // The ids are passed as numbers because the account's name is unknown outside the namespace.
    if (chown(home().c_str(), id, id) != 0) return fail(with_detail("chown", os_error_text(errno)));
    chmod(home().c_str(), 0755);

    // All the files are written before the first result is looked at; the loop below then reports
    // the earliest failure.
    Status steps[] = {
        write_file(
            dir_ / "passwd.add",
            user_ + ":x:" + ids + ":" + ids + ":tc fixture:" + home().string() + ":/bin/sh\n",
            0644),
        write_file(dir_ / "shadow.add", user_ + ":" + *hash + ":19000:0:99999:7:::\n", 0600),
        write_file(dir_ / "group.add", user_ + ":x:" + ids + ":\n", 0644),
        write_file(dir_ / "authorized" / user_, read_file(dir_ / "client_ed25519.pub"), 0644),
        write_file(dir_ / "launch.sh", kLaunchScript, 0755),
    };
    for (auto& s : steps) {
        if (!s) return std::move(s);
    }
    return {};
}

Status SshdFixture::launch() {
    const std::string d = dir_.string();
    std::string last_failure;
    // The port is chosen before sshd binds it; another process may take it meanwhile.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt picks a port and rewrites the config, so losing the race for one port is
        // cured by the next round. It also means that port() can change after a restart.
        auto port = free_port();
        if (!port) return std::move(port).error();
        port_ = *port;
        const std::vector<std::string> lines = {
            "ListenAddress 127.0.0.1",
            "Port " + std::to_string(port_),
            "PidFile " + d + "/sshd.pid",
            "UsePAM no",
            "PasswordAuthentication yes",
            "KbdInteractiveAuthentication no",
            "PubkeyAuthentication yes",
            "PermitEmptyPasswords no",
            "PermitRootLogin no",
            "AllowUsers " + user_,
            "AuthorizedKeysFile " + d + "/authorized/%u",
            "StrictModes no",
            "AllowTcpForwarding yes",
            "X11Forwarding no",
            "UseDNS no",
            "PrintMotd no",
            "PrintLastLog no",
            // The default drops logins when many arrive at once.
            "MaxStartups 100:30:200",
            "MaxSessions 100",
            "Subsystem sftp internal-sftp",
            "LogLevel VERBOSE",
        };
        std::string config;
        for (const auto& line : lines) config += line + "\n";
        // Only keys that exist on disk get a line, which is how a key made by add_host_key()
        // reaches the server at the next launch.
        for (const char* kind : {"ed25519", "ecdsa", "rsa"}) {
            const fs::path key = dir_ / ("host_" + std::string(kind));
            if (fs::exists(key)) config += "HostKey " + key.string() + "\n";
        }
        if (!host_key_algorithms_.empty()) config += "HostKeyAlgorithms " + host_key_algorithms_ + "\n";
        if (auto written = write_file(dir_ / "sshd_config", config, 0644); !written) return written;

        // sshd ends with the thread that started it even when that dies without stopping it
        // (a test killed on a time-out).
        auto pid = spawn_logged({"setpriv", "--pdeathsig", "TERM", "unshare", "-m", "--propagation",
                                 "private", "/bin/sh", (dir_ / "launch.sh").string(), d},
                                dir_ / "launch.log");
        if (!pid) return std::move(pid).error();
        // setpriv, unshare and the shell script each replace themselves by exec, and -D keeps sshd
        // in the foreground, so this id ends up being the listener's own.
        pid_ = *pid;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // A child that ended early is reaped here. Setting pid_ to -1 keeps later code from
            // signalling an id that the system may have given to another process.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (accepts_connections(port_)) {
                struct stat ns {};
                const std::string link = "/proc/" + std::to_string(pid_) + "/ns/mnt";
                // Device and inode together identify the namespace. Read before unshare has run,
                // they would name the one this process lives in, and end_processes() would then
                // kill everything there.
                if (stat(link.c_str(), &ns) == 0) {
                    ns_dev_ = ns.st_dev;
                    ns_ino_ = ns.st_ino;
                }
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        last_failure = "sshd did not start: " + read_file(dir_ / "launch.log") + log();
        // Still positive only when the 30 seconds ran out with the child alive; it must be gone
        // before the next attempt overwrites pid_.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    return fail(last_failure);
}

void SshdFixture::stop() {
    end_processes();
    // With an error code remove_all reports trouble without throwing, which matters because the
    // destructor calls this.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

Status SshdFixture::restart() {
    // The folder stays, unlike in stop(), so launch() finds the same keys, account files and home.
    end_processes();
    return launch();
}

// Resets pid_ and ns_ino_ once done, so a second call, such as the destructor's after a failed
// restart, does nothing.
void SshdFixture::end_processes() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    // Per-connection servers and login shells outlive the listener: end every process still in
    // the fixture's namespace, and only those.
    if (ns_ino_ != 0) {
        // A process may fork while /proc is being read, so the scan repeats until it finds
        // nothing. The 250 pauses of 20 ms limit the waiting to about five seconds.
        for (int round = 0; round < 250; ++round) {
            bool found = false;
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string name = entry.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                struct stat ns {};
                if (stat((entry.path() / "ns/mnt").c_str(), &ns) != 0) continue;
                if (ns.st_dev != ns_dev_ || ns.st_ino != ns_ino_) continue;
                kill(std::stoi(name), SIGKILL);
                found = true;
            }
            if (!found) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ns_ino_ = 0;
    }
}

namespace {
// The parent of `pid`, or 0 when it is gone.
pid_t parent_of(pid_t pid) {
    std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
    std::string rest;
    std::getline(stat, rest);
    // The command name in parentheses may hold spaces: the fields go on after its last ")".
    const auto close = rest.rfind(')');
    if (close == std::string::npos) return 0;
    // From "812 (a b) S 640" this leaves " S 640", so the state is read first and then the parent,
    // 640.
    std::istringstream fields(rest.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

// How many steps up from `pid` lead to `ancestor`; 0 when `pid` is not below it.
int depth_below(pid_t pid, pid_t ancestor) {
    int depth = 0;
    for (pid_t up = pid; up > 1; up = parent_of(up)) {
        if (up == ancestor) return depth;
        ++depth;
    }
    return 0;
}
}  // namespace

int SshdFixture::kill_connections() {
    // A missing or empty pid file turns into 0, and the function then kills nothing.
    const pid_t listener = static_cast<pid_t>(std::atoi(read_file(dir_ / "sshd.pid").c_str()));
    if (listener <= 0) return 0;
    // Every process is found before any is killed: a killed parent's children move to init and
    // would no longer be seen below the listener, while they still serve their connection.
    std::vector<pid_t> doomed;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        // The listener's own depth is 0, so it is left out and goes on accepting connections.
        if (depth_below(pid, listener) > 0) doomed.push_back(pid);
    }
    int killed = 0;
    // Counts only signals that were delivered; a process that ended since the scan does not add to
    // the total.
    for (const pid_t pid : doomed) killed += kill(pid, SIGKILL) == 0;
    return killed;
}

Status SshdFixture::add_host_key(const std::string& kind) {
    // The file name must follow the host_ pattern, since launch() looks for the keys under those
    // names.
    if (auto made = run_logged({"ssh-keygen", "-q", "-t", kind, "-N", "", "-C", "tcfixture", "-f",
                                (dir_ / ("host_" + kind)).string()},
                               dir_ / "tools.log");
        !made) {
        return made;
    }
    return restart();
}

Status SshdFixture::set_host_key_algorithms(const std::string& list) {
    // The list is kept in the fixture, so later restarts write it again; an empty list drops the
    // line and brings back sshd's defaults.
    host_key_algorithms_ = list;
    return restart();
}

std::string SshdFixture::host_key(const std::string& kind) const {
    std::istringstream in(read_file(dir_ / ("host_" + kind + ".pub")));
    // Takes the first two fields and drops the comment that follows them in the file. For a kind
    // without a key both stay empty and the result is a single space.
    std::string algorithm, key;
    in >> algorithm >> key;
    return algorithm + " " + key;
}

std::string SshdFixture::log() const {
    return read_file(dir_ / "sshd.log");
}

Status SshdFixture::authorize_key(const std::string& public_key_line) {
    std::string line = public_key_line;
    // Lines are appended, so without the final newline the next key would run into this one. sshd
    // reads the file at each login, so no restart is needed.
    if (line.empty() || line.back() != '\n') line += '\n';
    return write_file(dir_ / "authorized" / user_, line, 0644, std::ios::app);
}

}  // namespace tc::test
