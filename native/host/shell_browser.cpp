// Browser mode: the same native core without a window. libsoup serves the embedded page over
// HTTP on 127.0.0.1 and carries requests, replies and events over WebSockets at "/bridge".
//
// Access needs the token printed at start: as "?token=" once (the answer sets an HttpOnly
// cookie), then the cookie. Cookies are not isolated by port, so every request must also name
// our own host and port in Host, and a WebSocket that carries an Origin must come from our
// own origin: another local page cannot ride the cookie.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/random.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/assets.h"
#include "host/gobject_ptr.h"
#include "host/shell.h"
#include "host/web_security.h"

namespace tc {
namespace {

constexpr char kCookie[] = "tidecrest_token";
constexpr gint64 kMaxIncomingFrame = 256ll << 20;

Result<std::string> random_token() {
    unsigned char bytes[32];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        return fail("cannot read random bytes for the access token");
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

class BrowserShell final : public Shell {
public:
    explicit BrowserShell(Options options) : options_(std::move(options)) {}

    void attach(Bridge& bridge, EventBus& events, const ManagedState&) override {
        bridge_ = &bridge;
        events_ = &events;
        // Terminal output crosses the socket as bytes; the page's socket worker hands them on
        // to xterm.js as they are.
        events.set_binary_output(true);
        bridge.set_shell_handler([](std::string_view, const json&, Bridge::ShellDone done) {
            done(fail("Request refused: not available in browser mode"));
        });
    }

    Status start() override {
        if (options_.token.empty()) {
            auto token = random_token();
            if (!token) return std::move(token).error();
            options_.token = std::move(*token);
        }
        server_.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
        soup_server_remove_websocket_extension(server_.get(), SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
        GError* raw = nullptr;
        if (!soup_server_listen_local(server_.get(), options_.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw)) {
            GErrorPtr err(raw);
            return fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                        err->message);
        }
        GSList* uris = soup_server_get_uris(server_.get());
        port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        origin_ = "http://127.0.0.1:" + std::to_string(port_);

        soup_server_add_handler(server_.get(), nullptr, on_http, this, nullptr);
        // Runs before the WebSocket handshake: refuses a foreign token, host or origin.
        soup_server_add_handler(server_.get(), "/bridge", on_http, this, nullptr);
        soup_server_add_websocket_handler(server_.get(), "/bridge", nullptr, nullptr, on_socket,
                                          this, nullptr);

        std::printf("Tidecrest is serving %s/?token=%s\n", origin_.c_str(), options_.token.c_str());
        std::fflush(stdout);
        return {};
    }

    int run() override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        auto quit = [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        };
        g_unix_signal_add(SIGINT, quit, loop_);
        g_unix_signal_add(SIGTERM, quit, loop_);
        g_main_loop_run(loop_);
        return 0;
    }

    // No window: the page's look is all the browser shows.
    void set_window_look(bool) override {}

private:
    bool allowed_host(SoupServerMessage* msg) const {
        const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
        if (!host) return false;
        const std::string h = host, port = ":" + std::to_string(port_);
        return h == "127.0.0.1" + port || h == "localhost" + port;
    }

    // The token from "?token=", else from the cookie.
    bool has_token(SoupServerMessage* msg, GHashTable* query, bool* from_query) const {
        *from_query = false;
        if (query) {
            if (auto* t = static_cast<const char*>(g_hash_table_lookup(query, "token"))) {
                *from_query = same_secret(t, options_.token);
                return *from_query;
            }
        }
        const char* cookie_header = soup_message_headers_get_one(
            soup_server_message_get_request_headers(msg), "Cookie");
        if (!cookie_header) return false;
        GHashTable* cookies = soup_header_parse_semi_param_list(cookie_header);
        const auto* value = static_cast<const char*>(g_hash_table_lookup(cookies, kCookie));
        const bool ok = value && same_secret(value, options_.token);
        soup_header_free_param_list(cookies);
        return ok;
    }

    static void refuse(SoupServerMessage* msg, guint status) {
        soup_server_message_set_status(msg, status, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
    }

    static void on_http(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        bool from_query = false;
        if (!self->allowed_host(msg) || !self->has_token(msg, query, &from_query)) {
            refuse(msg, SOUP_STATUS_FORBIDDEN);
            return;
        }
        const std::string_view method = soup_server_message_get_method(msg);
        if (std::string_view(path) == "/bridge") {
            const char* origin = soup_message_headers_get_one(
                soup_server_message_get_request_headers(msg), "Origin");
            if (origin && self->origin_ != origin) refuse(msg, SOUP_STATUS_FORBIDDEN);
            // Otherwise leave the message alone: the WebSocket handler takes it over.
            return;
        }
        if (method != "GET" && method != "HEAD") {
            refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
            return;
        }
        const Asset* asset = find_asset(path);
        if (!asset) {
            refuse(msg, SOUP_STATUS_NOT_FOUND);
            return;
        }
        SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
        soup_message_headers_replace(out, "Content-Security-Policy", kContentSecurityPolicy);
        soup_message_headers_replace(out, "Cache-Control", "no-store");
        soup_message_headers_replace(out, "X-Content-Type-Options", "nosniff");
        if (from_query) {
            const std::string cookie = std::string(kCookie) + "=" + self->options_.token +
                                       "; Path=/; HttpOnly; SameSite=Strict";
            soup_message_headers_append(out, "Set-Cookie", cookie.c_str());
        }
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        const std::string mime(asset->mime);
        if (asset->path == "/index.html") {
            // The bridge object must exist before the page's own scripts run, as in the window.
            std::string html(asset->bytes);
            const auto head = html.find("<head>");
            if (head != std::string::npos) html.insert(head + 6, "<script src=\"/bridge.js\"></script>");
            soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_COPY, html.data(), html.size());
        } else {
            soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_STATIC,
                                             asset->bytes.data(), asset->bytes.size());
        }
    }

    static void on_socket(SoupServer*, SoupServerMessage*, const char*,
                          SoupWebsocketConnection* conn, gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        soup_websocket_connection_set_max_incoming_payload_size(conn, kMaxIncomingFrame);
        self->sockets_.push_back(take_ref(conn));
        g_signal_connect(conn, "message", G_CALLBACK(on_frame), self);
        g_signal_connect(conn, "closed", G_CALLBACK(on_closed), self);
        if (self->sockets_.size() == 1) {
            self->events_->set_sink([self](EventBus::Batch batch, std::function<void()> done) {
                for (const auto& s : self->sockets_) {
                    if (soup_websocket_connection_get_state(s.get()) != SOUP_WEBSOCKET_STATE_OPEN) continue;
                    if (batch.binary) {
                        soup_websocket_connection_send_binary(s.get(), batch.data.data(), batch.data.size());
                    } else {
                        soup_websocket_connection_send_text(s.get(), batch.data.c_str());
                    }
                }
                done();
            });
        }
    }

    static void on_frame(SoupWebsocketConnection* conn, gint type, GBytes* message, gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        auto socket = std::shared_ptr<SoupWebsocketConnection>(take_ref(conn).release(), GObjectUnref{});
        auto answer = [socket](std::string text) {
            if (soup_websocket_connection_get_state(socket.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
                soup_websocket_connection_send_text(socket.get(), text.c_str());
            }
        };
        if (type != SOUP_WEBSOCKET_DATA_TEXT) {
            answer(reply_frame(nullptr, fail("Request refused: not a text frame")));
            return;
        }
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
        self->bridge_->handle(std::string_view(data, size), answer);
    }

    static void on_closed(SoupWebsocketConnection* conn, gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        std::erase_if(self->sockets_, [conn](const auto& s) { return s.get() == conn; });
        if (self->sockets_.empty()) self->events_->set_sink(nullptr);
    }

    Options options_;
    GObjectPtr<SoupServer> server_;
    std::vector<GObjectPtr<SoupWebsocketConnection>> sockets_;
    std::string origin_;
    int port_ = 0;
    GMainLoop* loop_ = nullptr;  // lives until the process ends
    Bridge* bridge_ = nullptr;
    EventBus* events_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_browser_shell(const Options& options) {
    return std::unique_ptr<Shell>(std::make_unique<BrowserShell>(options));
}

}  // namespace tc
