/*
 * Turns a stored forward and a server's login settings into the SSH client's arguments.
 * forward_spec() checks the record and writes the one forwarding value; forward_launch() puts it
 * among the options and also returns what the watcher must wait for.
 */
#include "forwards/forward_command_line.h"

#include "catalogue/record_rules.h"
#include "forwards/forward_texts.h"
#include "terminal/ssh_command_line.h"

namespace tc {
namespace {

std::string bracketed(const std::string& address) {
    return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// The catalogue checked these on the way in; a file changed behind its back is checked again,
// since they become one argument of the client.
Status usable(const Forward& f) {
    if (rules::forward_address(f.listen_address))
        return fail(forward_texts::unusable_field("listen_address"));
    if (f.listen_port == 0) return fail(forward_texts::unusable_field("listen_port"));
    // A dynamic forward has no fixed target, so its target fields are not looked at and may be
    // empty.
    if (f.kind == "dynamic") return {};
    if (f.kind != "local" && f.kind != "remote") return fail(forward_texts::unusable_field("kind"));
    if (!f.target_host || rules::forward_address(*f.target_host)) {
        return fail(forward_texts::unusable_field("target_host"));
    }
    if (!f.target_port || *f.target_port == 0)
        return fail(forward_texts::unusable_field("target_port"));
    return {};
}

}  // namespace

Result<std::string> forward_spec(const Forward& f) {
    if (auto st = usable(f); !st) return std::move(st).error();
    std::string spec = bracketed(f.listen_address);
    spec.append(":").append(std::to_string(f.listen_port));
    if (f.kind != "dynamic") {
        spec.append(":").append(bracketed(*f.target_host));
        spec.append(":").append(std::to_string(*f.target_port));
    }
    return spec;
}

Result<ForwardLaunch> forward_launch(const Forward& f, const ConnectionSettings& s,
                                     std::string_view nonce) {
    if (is_local_session(s)) return fail(forward_texts::local_server);
    auto spec = forward_spec(f);
    if (!spec) return std::move(spec).error();
    auto options = ssh_login_options(s);
    if (!options) return std::move(options).error();

    ForwardLaunch launch;
    launch.ready_line = "tidecrest-forward-ready-" + std::string(nonce);
    launch.waits_for_server = f.kind == "remote";
    auto& a = launch.args;
    // These come before the login options because the client keeps the first value it gets for
    // most options. "-N" asks for no remote command.
    a = {"-N", "-o", "ExitOnForwardFailure=yes", "-o", "PermitLocalCommand=yes", "-o",
         "LocalCommand=echo " + launch.ready_line,
         // A connection that silently went away would otherwise keep showing as running.
         "-o", "ServerAliveInterval=30"};
    // The client prints its line about a granted remote forward only when verbose, and the watcher
    // waits for that line.
    if (launch.waits_for_server) a.push_back("-v");
    a.insert(a.end(), options->begin(), options->end());
    const char* flag = f.kind == "local" ? "-L" : f.kind == "remote" ? "-R" : "-D";
    // "--" ends the options, so a user name that begins with "-" is not read as one.
    a.insert(a.end(), {flag, *spec, "--", s.user + "@" + s.host});
    return launch;
}

}  // namespace tc
