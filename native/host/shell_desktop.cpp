// The desktop shell: a GTK window whose whole content is a WebKit web view.
//
// The page is served from memory through the "tidecrest:" scheme. The bridge object is injected
// as a user script before the page runs; requests come in through the script message handler
// "ipc" and each is answered through its own reply object; events go out as one script
// evaluation per batch.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "desktop/build_facts.h"
#include "desktop/window_look.h"
#include "host/assets.h"
#include "host/gobject_ptr.h"
#include "host/shell.h"
#include "host/web_security.h"

namespace tc {
namespace {

constexpr char kScheme[] = "tidecrest";
constexpr char kStartUri[] = "tidecrest://app/index.html";

constexpr GdkRGBA kClear{0, 0, 0, 0};
constexpr GdkRGBA kOpaque{14 / 255.0, 14 / 255.0, 18 / 255.0, 1};  // #0e0e12, as the status bar

// The reply object of one message, kept alive until the bridge answers (possibly later, from an
// async command).
struct PendingReply {
    WebKitScriptMessageReply* reply;
    explicit PendingReply(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
};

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
        webkit_web_context_register_uri_scheme(context_.get(), kScheme, serve_asset, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);

        content_.reset(webkit_user_content_manager_new());
        const Asset* bridge_js = find_asset("/bridge.js");
        WebKitUserScript* raw_script = webkit_user_script_new(
            std::string(bridge_js->bytes).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content_.get(), raw_script);
        webkit_user_script_unref(raw_script);
        webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "ipc",
                                                                               nullptr);
        g_signal_connect(content_.get(), "script-message-with-reply-received::ipc",
                         G_CALLBACK(on_message), this);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                             "user-content-manager", content_.get(), nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        // Software compositing cost far more CPU and memory than it saved on these machines.
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        if (g_getenv("TIDECREST_CONSOLE")) {
            webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        }
        webkit_web_view_set_background_color(view_, &kClear);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        const std::string title =
            std::string(build_facts::product_name) + " " + build_facts::package_version;
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), 1200, 800);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
            gtk_widget_set_visual(window_, rgba);
        }
        gtk_widget_set_app_paintable(window_, TRUE);
        g_signal_connect(window_, "draw", G_CALLBACK(on_draw_background), this);
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    }

    void attach(Bridge& bridge, EventBus& events, const ManagedState& state) override {
        bridge_ = &bridge;
        state_ = &state;
        bridge.set_shell_handler(
            [this](std::string_view facility, const json& args, Bridge::ShellDone done) {
                shell_request(facility, args, std::move(done));
        });
        events.set_sink([this](std::string batch, std::function<void()> done) {
            deliver(std::move(batch), std::move(done));
        });
    }

    Status start() override {
        webkit_web_view_load_uri(view_, kStartUri);
        gtk_widget_show_all(window_);
        return {};
    }

    int run() override {
        gtk_main();
        return 0;
    }

    void set_window_look(bool translucent) override {
        background_ = translucent ? kClear : kOpaque;
        gtk_widget_queue_draw(window_);
        webkit_web_view_set_background_color(view_, &background_);
        if (translucent) apply_window_effect();
    }

private:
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

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
        auto* shell = static_cast<DesktopShell*>(self);
        auto pending = std::make_shared<PendingReply>(reply);
        // The reply value must be built in the message's own JavaScript context.
        GObjectPtr<JSCContext> js(static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value))));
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
        shell->bridge_->handle(text.get(), answer);
        return TRUE;
    }

    void shell_request(std::string_view facility, const json& args, Bridge::ShellDone done) {
        if (facility == "set_title") {
            auto title = args.find("title");
            if (title == args.end() || !title->is_string()) {
                done(fail("Request refused: set_title needs a text \"title\""));
                return;
            }
            gtk_window_set_title(GTK_WINDOW(window_), title->get_ref<const std::string&>().c_str());
            done(json(nullptr));
        } else if (facility == "choose_file") {
            choose_file(args, std::move(done));
        } else {
            done(fail("Request refused: unknown shell request " + std::string(facility)));
        }
    }

    // The window's own file chooser, not modal to the main loop: the page's promise settles with
    // the chosen path, or null when the user cancels.
    void choose_file(const json& args, Bridge::ShellDone done) {
        const std::string title = args.value("title", std::string("파일 선택"));
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            title.c_str(), GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        if (auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
            for (const auto& f : *filters) {
                GtkFileFilter* filter = gtk_file_filter_new();
                gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
                for (const auto& ext : f.value("extensions", json::array())) {
                    if (!ext.is_string()) continue;
                    const std::string e = ext.get<std::string>();
                    gtk_file_filter_add_pattern(filter, e == "*" ? "*" : ("*." + e).c_str());
                }
                gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes it
            }
        }
        auto* pending = new Bridge::ShellDone(std::move(done));
        g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
            std::unique_ptr<Bridge::ShellDone> done(static_cast<Bridge::ShellDone*>(data));
            json chosen = nullptr;
            if (response == GTK_RESPONSE_ACCEPT) {
                GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                if (path) chosen = path.get();
            }
            g_object_unref(dialog);
            (*done)(chosen);
        }), pending);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    void deliver(std::string batch, std::function<void()> done) {
        const std::string script = "window.__TIDECREST__.__deliver(" + batch + ")";
        auto* pending_done = new std::function<void()>(std::move(done));
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
                GError* raw = nullptr;
                GObjectPtr<JSCValue> ignored(
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &raw));
                GErrorPtr err(raw);  // a page that is reloading drops the batch
                (*done)();
            },
            pending_done);
    }

    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    GtkWidget* window_ = nullptr;    // lives until the process ends
    Bridge* bridge_ = nullptr;
    const ManagedState* state_ = nullptr;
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
