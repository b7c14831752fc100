// Browser mode: the same native core without a window. libsoup serves the embedded page over
// HTTP on 127.0.0.1 and carries requests, replies and events over WebSockets at "/bridge".
//
// The page's own files carry no user data and are served to anyone who names our host and port
// in Host. Everything else goes through the bridge, which needs the token printed at start: the
// page gets it in the address's fragment (never sent to a server) and presents it when its socket
// opens, as "/bridge?token=". There is no cookie that another local page could ride or
// overwrite, and a socket that carries an Origin must come from our own origin.
//
// Each page names itself with a random key when its socket opens ("&page="); its terminals and
// SFTP connections are its own, and its events go to it alone. When a page's last socket closes
// and the page does not come back within a grace period (its socket reconnects after a drop),
// what it opened is ended.
//
// Before the token is checked nothing is buffered without bound: only GET and HEAD without a
// body are read, and requests being served at once are capped.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/gobject_ptr.h"
#include "host/assets.h"
#include "host/glib_edge.h"
#include "host/main_loop.h"
#include "host/shell.h"
#include "host/shell_texts.h"
#include "host/web_security.h"

namespace tc {
namespace {

constexpr unsigned kPageGraceMs = 5000;
constexpr unsigned kMaxRequestsInFlight = 64;
constexpr std::size_t kMaxPageKey = 64;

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

Status not_in_browser() {
    return fail(shell_texts::not_in_browser);
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The value of `key` in a request's query, if there is one.
std::optional<std::string> query_value(SoupServerMessage* msg, const char* key) {
    const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
    if (!query) return std::nullopt;
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (!params) return std::nullopt;
    std::optional<std::string> out;
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(params, key))) out = v;
    g_hash_table_unref(params);
    return out;
}

bool has_body(SoupMessageHeaders* headers) {
    switch (soup_message_headers_get_encoding(headers)) {
        case SOUP_ENCODING_CONTENT_LENGTH:
            return soup_message_headers_get_content_length(headers) > 0;
        case SOUP_ENCODING_NONE:
            return false;
        default:
            return true;
    }
}

bool valid_page_key(const std::string& key) {
    if (key.empty() || key.size() > kMaxPageKey) return false;
    return std::all_of(key.begin(), key.end(),
                       [](char c) { return g_ascii_isalnum(c) || c == '-'; });
}

// One open socket, and the page it serves.
struct PageSocket {
    GObjectPtr<SoupWebsocketConnection> conn;
    PageId page;
};

class BrowserShell final : public Shell {
  public:
    explicit BrowserShell(Options options) : options_(std::move(options)) {}

    // There is no window here, so its facilities are refused. The page does not ask for them in
    // a browser: it sets the document's title and opens addresses itself, and asks for a path
    // where the window would show its file chooser.
    std::vector<Command> commands() const override {
        return {
            make_shell_command<&not_in_browser>("set_title"),
            make_shell_command<&not_in_browser>("choose_file"),
            make_shell_command<&not_in_browser>("open_url"),
        };
    }

    void attach(Bridge& bridge, EventBus& events, ManagedState&, PageGone page_gone) override {
        bridge_ = &bridge;
        events_ = &events;
        page_gone_ = std::move(page_gone);
        // Terminal output crosses the socket as bytes; the page's socket worker hands them on
        // to xterm.js as they are.
        events.set_binary_output(true);
    }

    Status start() override {
        if (options_.token.empty()) {
            auto token = random_token();
            if (!token) return std::move(token).error();
            options_.token = std::move(*token);
        }
        server_.reset(SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr)));
        soup_server_remove_websocket_extension(server_.get(),
                                               SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
        GError* raw = nullptr;
        if (!soup_server_listen_local(server_.get(), options_.port, SOUP_SERVER_LISTEN_IPV4_ONLY,
                                      &raw)) {
            GErrorPtr err(raw);
            return fail("cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " +
                        err->message);
        }
        GSList* uris = soup_server_get_uris(server_.get());
        port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        origin_ = "http://127.0.0.1:" + std::to_string(port_);
        local_origin_ = "http://localhost:" + std::to_string(port_);

        g_signal_connect(server_.get(), "request-started",
                         G_CALLBACK(glib_edge<on_request_started>), this);
        g_signal_connect(server_.get(), "request-finished", G_CALLBACK(glib_edge<on_request_ended>),
                         this);
        g_signal_connect(server_.get(), "request-aborted", G_CALLBACK(glib_edge<on_request_ended>),
                         this);
        // Early handlers pair with the normal handler of the same path, so each path gets one.
        soup_server_add_early_handler(server_.get(), nullptr, glib_edge<on_headers>, this, nullptr);
        soup_server_add_early_handler(server_.get(), "/bridge", glib_edge<on_headers>, this,
                                      nullptr);
        soup_server_add_handler(server_.get(), nullptr, glib_edge<on_http>, this, nullptr);
        // Runs before the WebSocket handshake: refuses a foreign token, host or origin.
        soup_server_add_handler(server_.get(), "/bridge", glib_edge<on_http>, this, nullptr);
        soup_server_add_websocket_handler(server_.get(), "/bridge", nullptr, nullptr,
                                          glib_edge<on_socket>, this, nullptr);

        std::printf("Tidecrest is serving %s/#token=%s\n", origin_.c_str(), options_.token.c_str());
        std::fflush(stdout);
        return {};
    }

    int run() override {
        loop_ = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGINT, glib_edge<quit_on_signal>, loop_);
        g_unix_signal_add(SIGTERM, glib_edge<quit_on_signal>, loop_);
        g_main_loop_run(loop_);
        return 0;
    }

    // No window: the page's look is all the browser shows.
    void set_window_look(bool) override {}

    void quit() override {
        if (loop_) g_main_loop_quit(loop_);
    }

  private:
    static gboolean quit_on_signal(gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }

    bool allowed_host(SoupServerMessage* msg) const {
        const char* host =
            soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
        if (!host) return false;
        const std::string h = host, port = ":" + std::to_string(port_);
        return h == "127.0.0.1" + port || h == "localhost" + port;
    }

    bool has_token(GHashTable* query) const {
        const auto* t =
            query ? static_cast<const char*>(g_hash_table_lookup(query, "token")) : nullptr;
        return t && same_secret(t, options_.token);
    }

    bool allowed_origin(SoupServerMessage* msg) const {
        const char* origin =
            soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Origin");
        return !origin || origin_ == origin || local_origin_ == origin;
    }

    static void on_request_started(SoupServer*, SoupServerMessage*, gpointer self_ptr) {
        ++static_cast<BrowserShell*>(self_ptr)->in_flight_;
    }
    static void on_request_ended(SoupServer*, SoupServerMessage*, gpointer self_ptr) {
        --static_cast<BrowserShell*>(self_ptr)->in_flight_;
    }

    // Runs once the headers are in, before any body: a request refused here keeps none of its
    // body (libsoup still reads it off the connection, which is then closed).
    static void on_headers(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                           gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        const std::string_view method = soup_server_message_get_method(msg);
        SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
        guint status = SOUP_STATUS_NONE;
        if (self->in_flight_ > kMaxRequestsInFlight) {
            status = SOUP_STATUS_SERVICE_UNAVAILABLE;
        } else if (!self->allowed_host(msg)) {
            status = SOUP_STATUS_FORBIDDEN;
        } else if (method != "GET" && method != "HEAD") {
            status = SOUP_STATUS_METHOD_NOT_ALLOWED;
        } else if (has_body(in)) {
            status = SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
        }
        if (status == SOUP_STATUS_NONE) return;
        soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                     "close");
        refuse(msg, status);
    }

    static void refuse(SoupServerMessage* msg, guint status) {
        soup_server_message_set_status(msg, status, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, "", 0);
    }

    static void on_http(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        if (std::string_view(path) == "/bridge") {
            if (!self->has_token(query) || !self->allowed_origin(msg))
                refuse(msg, SOUP_STATUS_FORBIDDEN);
            // Otherwise leave the message alone: the WebSocket handler takes it over.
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
        soup_message_headers_replace(out, "Referrer-Policy", "no-referrer");
        soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
        const std::string mime(asset->mime);
        if (asset->path == "/index.html") {
            // The bridge object must exist before the page's own scripts run, as in the window.
            std::string html(asset->bytes);
            const auto head = html.find("<head>");
            if (head != std::string::npos)
                html.insert(head + 6, "<script src=\"/bridge.js\"></script>");
            soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_COPY, html.data(),
                                             html.size());
        } else {
            soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_STATIC,
                                             asset->bytes.data(), asset->bytes.size());
        }
    }

    // The page a socket serves: the one that named itself with this key before, if it is still
    // here or in its grace period, else a new one.
    PageId page_for(SoupServerMessage* msg) {
        auto key = query_value(msg, "page");
        if (!key || !valid_page_key(*key)) return next_page_++;
        auto [it, added] = page_keys_.try_emplace(*key, next_page_);
        if (added) ++next_page_;
        return it->second;
    }

    static void on_socket(SoupServer*, SoupServerMessage* msg, const char*,
                          SoupWebsocketConnection* conn, gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        soup_websocket_connection_set_max_incoming_payload_size(conn, Bridge::kMaxRequestBytes);
        const PageId page = self->page_for(msg);
        self->sockets_.push_back({take_ref(conn), page});
        g_signal_connect(conn, "message", G_CALLBACK(glib_edge<on_frame>), self);
        g_signal_connect(conn, "closed", G_CALLBACK(glib_edge<on_closed>), self);
        if (self->sockets_.size() == 1) {
            self->events_->set_sink([self](EventBus::Batch batch, std::function<void()> done) {
                for (const auto& s : self->sockets_) {
                    if (batch.page && *batch.page != s.page) continue;
                    if (soup_websocket_connection_get_state(s.conn.get()) !=
                        SOUP_WEBSOCKET_STATE_OPEN)
                        continue;
                    if (batch.binary) {
                        soup_websocket_connection_send_binary(s.conn.get(), batch.data.data(),
                                                              batch.data.size());
                    } else {
                        soup_websocket_connection_send_text(s.conn.get(), batch.data.c_str());
                    }
                }
                done();
            });
        }
    }

    const PageSocket* socket_of(SoupWebsocketConnection* conn) const {
        for (const auto& s : sockets_) {
            if (s.conn.get() == conn) return &s;
        }
        return nullptr;
    }

    static void on_frame(SoupWebsocketConnection* conn, gint type, GBytes* message,
                         gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        const PageSocket* from = self->socket_of(conn);
        if (!from) return;
        const PageId page = from->page;
        auto socket =
            std::shared_ptr<SoupWebsocketConnection>(take_ref(conn).release(), GObjectUnref{});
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
        self->bridge_->handle(std::string_view(data, size), page, answer);
    }

    static void on_closed(SoupWebsocketConnection* conn, gpointer self_ptr) {
        auto* self = static_cast<BrowserShell*>(self_ptr);
        const PageSocket* closed = self->socket_of(conn);
        if (!closed) return;
        const PageId page = closed->page;
        std::erase_if(self->sockets_, [conn](const auto& s) { return s.conn.get() == conn; });
        if (self->sockets_.empty()) self->events_->set_sink(nullptr);
        if (!self->page_has_socket(page)) {
            post_to_main_after(kPageGraceMs, [self, page] { self->end_page_unless_back(page); });
        }
    }

    bool page_has_socket(PageId page) const {
        return std::any_of(sockets_.begin(), sockets_.end(),
                           [page](const auto& s) { return s.page == page; });
    }

    void end_page_unless_back(PageId page) {
        if (page_has_socket(page)) return;
        std::erase_if(page_keys_, [page](const auto& item) { return item.second == page; });
        if (page_gone_) page_gone_(page);
    }

    Options options_;
    GObjectPtr<SoupServer> server_;
    std::vector<PageSocket> sockets_;
    std::map<std::string, PageId> page_keys_;  // pages that named themselves, while they live
    PageId next_page_ = 1;
    PageGone page_gone_;
    unsigned in_flight_ = 0;
    std::string origin_;
    std::string local_origin_;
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
