// The desktop shell: a GTK window whose whole content is a WebKit web view.
//
// The page is served from memory through the "tidecrest:" scheme. The bridge object is injected
// as a user script before the page runs; requests come in through the script message handler
// "ipc" and each is answered through its own reply object; events go out as one script
// evaluation per batch. Files dragged in from the desktop reach the page as events as well.
//
// The view shows our own page and nothing else: every other navigation is refused (web addresses
// go to the default browser instead), the bridge answers only while our page is shown, and
// WebKit's own context menu (with "Open Link", "Reload", "Inspect Element") never appears.
// Each load of the page is a page of its own: when it is reloaded or its web process dies, the
// terminals and SFTP connections it opened are ended.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/gobject_ptr.h"
#include "common/utf8.h"
#include "desktop/build_facts.h"
#include "desktop/opener.h"
#include "host/assets.h"
#include "host/desktop_facilities.h"
#include "host/glib_edge.h"
#include "host/shell.h"
#include "host/web_security.h"
#include "host/window_look.h"

namespace tc {
namespace {

constexpr char kScheme[] = "tidecrest";
constexpr char kAppUriPrefix[] = "tidecrest://app/";
constexpr char kStartUri[] = "tidecrest://app/index.html";
const char* const kAppUris[] = {"tidecrest://app/*", nullptr};

// Files dragged over the window from the desktop; the page's bridge client names it the same.
constexpr char kFileDropEvent[] = "file-drop";

constexpr GdkRGBA kClear{0, 0, 0, 0};
constexpr GdkRGBA kOpaque{14 / 255.0, 14 / 255.0, 18 / 255.0, 1};  // #0e0e12, as the status bar

// The reply object of one message, kept alive until the bridge answers (possibly later, from an
// async command).
struct PendingReply {
    WebKitScriptMessageReply* reply;
    explicit PendingReply(WebKitScriptMessageReply* r)
        : reply(webkit_script_message_reply_ref(r)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

bool is_app_uri(const char* uri) {
    return uri && g_str_has_prefix(uri, kAppUriPrefix);
}

bool offers_uri_list(GdkDragContext* ctx) {
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    }
    return false;
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = find_asset(path ? path : "/");
    GObjectPtr<GInputStream> body(g_memory_input_stream_new_from_data(
        asset ? asset->bytes.data() : "", asset ? static_cast<gssize>(asset->bytes.size()) : 0,
        nullptr));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        body.get(), asset ? static_cast<gint64>(asset->bytes.size()) : 0));
    // A missing file answers 404 so that fetch() and import() see a failed response.
    webkit_uri_scheme_response_set_status(response.get(), asset ? 200 : 404, nullptr);
    webkit_uri_scheme_response_set_content_type(
        response.get(), asset ? std::string(asset->mime).c_str() : "text/plain");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

class DesktopShell final : public Shell {
  public:
    DesktopShell() {
        context_.reset(webkit_web_context_new());
        webkit_web_context_register_uri_scheme(context_.get(), kScheme, glib_edge<serve_asset>,
                                               nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

        content_.reset(webkit_user_content_manager_new());
        const Asset* bridge_js = find_asset("/bridge.js");
        WebKitUserScript* raw_script = webkit_user_script_new(
            std::string(bridge_js->bytes).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAppUris, nullptr);
        webkit_user_content_manager_add_script(content_.get(), raw_script);
        webkit_user_script_unref(raw_script);
        webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(),
                                                                               "ipc", nullptr);
        g_signal_connect(content_.get(), "script-message-with-reply-received::ipc",
                         G_CALLBACK(glib_edge<on_message>), this);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                             "user-content-manager", content_.get(), nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        // Software compositing cost far more CPU and memory than it saved on these machines.
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(
            settings, g_strcmp0(g_getenv("TIDECREST_DEVTOOLS"), "1") == 0);
        if (g_getenv("TIDECREST_CONSOLE")) {
            webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        }
        webkit_web_view_set_background_color(view_, &kClear);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        const std::string title =
            std::string(build_facts::product_name) + " " + build_facts::package_version;
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        facilities_window_ = DesktopWindow(GTK_WINDOW(window_));
        gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
            gtk_widget_set_visual(window_, rgba);
        }
        gtk_widget_set_app_paintable(window_, TRUE);
        g_signal_connect(window_, "draw", G_CALLBACK(glib_edge<on_draw_background>), this);
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(glib_edge<on_focus_out>), this);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
        // The window's own drag signals do not fire over the web view.
        g_signal_connect(view_, "drag-motion", G_CALLBACK(glib_edge<on_drag_motion>), this);
        g_signal_connect(view_, "drag-leave", G_CALLBACK(glib_edge<on_drag_leave>), this);
        g_signal_connect(view_, "drag-data-received", G_CALLBACK(glib_edge<on_drag_data_received>),
                         this);
        g_signal_connect(view_, "drag-drop", G_CALLBACK(glib_edge<on_drag_drop>), this);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(glib_edge<on_decide_policy>), this);
        g_signal_connect(view_, "context-menu", G_CALLBACK(glib_edge<on_context_menu>), nullptr);
        g_signal_connect(view_, "load-changed", G_CALLBACK(glib_edge<on_load_changed>), this);
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(glib_edge<on_web_process_terminated>), this);
    }

    std::vector<Command> commands() const override { return desktop_facilities(); }

    void attach(Bridge& bridge, EventBus& events, ManagedState& state,
                PageGone page_gone) override {
        bridge_ = &bridge;
        events_ = &events;
        state_ = &state;
        page_gone_ = std::move(page_gone);
        state.put(facilities_window_);
        events.set_sink([this](EventBus::Batch batch, std::function<void()> done) {
            deliver(std::move(batch), std::move(done));
        });
    }

    Status start() override {
        // Test-only: the window's tests show a foreign page of their own in place of ours, to see
        // that it reaches nothing and goes nowhere else.
        if (const char* uri = g_getenv("TIDECREST_TEST_FOREIGN_PAGE")) foreign_test_page_ = uri;
        webkit_web_view_load_uri(
            view_, foreign_test_page_.empty() ? kStartUri : foreign_test_page_.c_str());
        gtk_widget_show_all(window_);
        return {};
    }

    int run() override {
        // Ended by a signal (a logout, Ctrl-C where it was started), the window ends as if
        // closed, so that what the program keeps while it runs is removed.
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            g_unix_signal_add(signal, glib_edge<quit_on_signal>, nullptr);
        }
        gtk_main();
        return 0;
    }

    void quit() override { gtk_main_quit(); }

    void set_window_look(bool translucent) override {
        background_ = translucent ? kClear : kOpaque;
        gtk_widget_queue_draw(window_);
        webkit_web_view_set_background_color(view_, &background_);
        if (translucent) apply_window_effect();
    }

  private:
    // Only our own pages load in the view. A web address the page or a link tries to open goes to
    // the default browser; anything else is dropped.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self_ptr) {
        const auto* self = static_cast<DesktopShell*>(self_ptr);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool ours = is_app_uri(uri) || (uri && !self->foreign_test_page_.empty() &&
                                              self->foreign_test_page_ == uri);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ours) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        if (uri && is_web_address(uri)) {
            if (auto opened = open_with_default_app(uri); !opened) {
                std::fprintf(stderr, "tidecrest: %s\n", opened.error().message().c_str());
            }
        }
        return TRUE;
    }

    // No WebKit menu anywhere. In text fields the editing entries stay (cut, copy, paste, select
    // all), and "Inspect Element" where the developer tools are on; the page shows its own menus
    // elsewhere and on terminals.
    static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult* hit, gpointer) {
        const bool editable = webkit_hit_test_result_context_is_editable(hit);
        const bool devtools =
            webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
        GList* items = g_list_copy(webkit_context_menu_get_items(menu));
        for (GList* i = items; i; i = i->next) {
            auto* item = static_cast<WebKitContextMenuItem*>(i->data);
            switch (webkit_context_menu_item_get_stock_action(item)) {
                case WEBKIT_CONTEXT_MENU_ACTION_CUT:
                case WEBKIT_CONTEXT_MENU_ACTION_COPY:
                case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
                case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
                    if (!editable) webkit_context_menu_remove(menu, item);
                    break;
                case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
                    if (!devtools) webkit_context_menu_remove(menu, item);
                    break;
                default:
                    webkit_context_menu_remove(menu, item);
            }
        }
        g_list_free(items);
        return webkit_context_menu_get_n_items(menu) == 0;
    }

    // A new document replaces the page: what the old one opened ends with it.
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
        if (event == WEBKIT_LOAD_COMMITTED) static_cast<DesktopShell*>(self_ptr)->next_page();
    }

    // The page died with its web process: its sessions end and the page is shown again.
    static gboolean on_web_process_terminated(WebKitWebView* view,
                                              WebKitWebProcessTerminationReason,
                                              gpointer self_ptr) {
        std::fputs("tidecrest: the page's web process ended; showing the page again\n", stderr);
        static_cast<DesktopShell*>(self_ptr)->next_page();
        webkit_web_view_load_uri(view, kStartUri);
        return TRUE;
    }

    void next_page() {
        if (page_gone_) page_gone_(page_);
        ++page_;
    }

    // The window's own background, under the web view: painted here because the window is
    // app-paintable (GTK's theme would otherwise paint it opaque).
    static gboolean on_draw_background(GtkWidget*, cairo_t* cr, gpointer self) {
        const GdkRGBA& c = static_cast<DesktopShell*>(self)->background_;
        cairo_save(cr);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        return FALSE;  // the web view draws on top
    }

    // Only losing focus matters: the translucent effect is applied again then, unless the opaque
    // look is chosen.
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self_ptr) {
        auto* self = static_cast<DesktopShell*>(self_ptr);
        const BlurEnabled* flag = self->state_ ? self->state_->find<BlurEnabled>() : nullptr;
        if (refresh_effect_on_focus_loss(flag)) self->apply_window_effect();
        return FALSE;
    }

    // The translucent effect here is the RGBA visual chosen at creation (it cannot change on a
    // shown window) with nothing painted opaque beneath the page; a compositor shows the desktop
    // through it. GTK has no inactive state for it to fall into, so applying it again means
    // keeping the window app-paintable and repainting the clear backdrop.
    void apply_window_effect() {
        gtk_widget_set_app_paintable(window_, TRUE);
        gtk_widget_queue_draw(window_);
    }

    // Desktop file drags reach the page as "file-drop" events: enter, over, leave, and a drop with
    // the dropped paths. Only drags that carry a URI list are reported.
    void emit_file_drop(const char* kind, const gint* x, const gint* y, const json* paths) {
        if (!events_) return;
        json payload{{"kind", kind}};
        if (x && y) {
            payload["x"] = *x;
            payload["y"] = *y;
        }
        if (paths) payload["paths"] = *paths;
        events_->emit(kFileDropEvent, payload);
    }

    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint,
                                   gpointer self_ptr) {
        auto* self = static_cast<DesktopShell*>(self_ptr);
        if (!offers_uri_list(ctx)) return FALSE;
        if (!self->drag_inside_) {
            self->drag_inside_ = true;
            self->emit_file_drop("enter", &x, &y, nullptr);
        } else {
            self->emit_file_drop("over", &x, &y, nullptr);
        }
        return FALSE;  // WebKit goes on: it asks for the data and answers the drag's status
    }

    // Leave also fires just before a drop, so the paths stay until the drop takes them.
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_ptr) {
        auto* self = static_cast<DesktopShell*>(self_ptr);
        if (!self->drag_inside_) return;
        self->drag_inside_ = false;
        self->emit_file_drop("leave", nullptr, nullptr, nullptr);
    }

    // WebKit asks for the data on the first motion (x and y are 0 here): the paths are kept, with
    // the drag they belong to, for the drop.
    static void on_drag_data_received(GtkWidget*, GdkDragContext* ctx, gint, gint,
                                      GtkSelectionData* data, guint, guint, gpointer self_ptr) {
        auto* self = static_cast<DesktopShell*>(self_ptr);
        self->dropped_paths_.clear();
        self->paths_drag_ = ctx;
        GStrvPtr uris(gtk_selection_data_get_uris(data));
        if (!uris) return;
        for (gchar** uri = uris.get(); *uri; ++uri) {
            GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
            if (path) self->dropped_paths_.push_back(lossy_utf8(path.get()));
        }
    }

    // A drop of local files is the page's; WebKit would otherwise open the file in the view. Drags
    // within the page are WebKit's; anything else dropped from outside (a link, text) is refused.
    static gboolean on_drag_drop(GtkWidget* view, GdkDragContext* ctx, gint x, gint y, guint time,
                                 gpointer self_ptr) {
        auto* self = static_cast<DesktopShell*>(self_ptr);
        self->drag_inside_ = false;
        if (gtk_drag_get_source_widget(ctx) == view) return FALSE;
        // Paths of an earlier drag that ended elsewhere are not this drop's.
        if (self->paths_drag_ != ctx || self->dropped_paths_.empty()) {
            gtk_drag_finish(ctx, FALSE, FALSE, time);
            return TRUE;
        }
        self->paths_drag_ = nullptr;
        gtk_drag_finish(ctx, TRUE, FALSE, time);
        const json paths = std::exchange(self->dropped_paths_, {});
        self->emit_file_drop("drop", &x, &y, &paths);
        return TRUE;
    }

    // Answers only while our own page is shown: a message from anything else gets no reply and
    // runs nothing.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
        auto* shell = static_cast<DesktopShell*>(self);
        if (!is_app_uri(webkit_web_view_get_uri(shell->view_))) return TRUE;
        auto pending = std::make_shared<PendingReply>(reply);
        // The reply value must be built in the message's own JavaScript context.
        GObjectPtr<JSCContext> js(
            static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))));
        auto answer = [pending, js = std::shared_ptr<JSCContext>(js.release(), GObjectUnref{})](
                          std::string text) {
            GObjectPtr<JSCValue> v(jsc_value_new_string(js.get(), text.c_str()));
            webkit_script_message_reply_return_value(pending->reply, v.get());
        };
        if (!jsc_value_is_string(value)) {
            answer(reply_frame(nullptr, fail("Request refused: not a text message")));
            return TRUE;
        }
        GCharPtr text(jsc_value_to_string(value));
        shell->bridge_->handle(text.get(), shell->page_, answer);
        return TRUE;
    }

    static gboolean quit_on_signal(gpointer) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }

    // Events go only to our own page, and only to the page they were meant for.
    void deliver(EventBus::Batch batch, std::function<void()> done) {
        if ((batch.page && *batch.page != page_) || !is_app_uri(webkit_web_view_get_uri(view_))) {
            done();
            return;
        }
        const std::string script = "window.__TIDECREST__.__deliver(" + batch.data + ")";
        auto* pending_done = new std::function<void()>(std::move(done));
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, glib_edge<on_delivered>, pending_done);
    }

    static void on_delivered(GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        GError* raw = nullptr;
        GObjectPtr<JSCValue> ignored(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
        GErrorPtr err(raw);  // a page that is reloading drops the batch
        (*done)();
    }

    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    GtkWidget* window_ = nullptr;    // lives until the process ends
    DesktopWindow facilities_window_{nullptr};
    Bridge* bridge_ = nullptr;
    EventBus* events_ = nullptr;
    const ManagedState* state_ = nullptr;
    PageGone page_gone_;
    PageId page_ = 1;  // the page now shown; each load is a new one
    std::string foreign_test_page_;
    bool drag_inside_ = false;                // a file drag is over the view
    std::vector<std::string> dropped_paths_;  // of the drag in progress
    const void* paths_drag_ = nullptr;        // the drag they came with (compared, never used)
    GdkRGBA background_ = kClear;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_desktop_shell() {
    if (!gtk_init_check(nullptr, nullptr)) {
        return fail("cannot open a display for the window (use --serve for browser mode)");
    }
    return std::unique_ptr<Shell>(std::make_unique<DesktopShell>());
}

}  // namespace tc
