#include "host/desktop_facilities.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/args.h"
#include "common/gobject_ptr.h"
#include "common/reply_sender.h"
#include "common/utf8.h"
#include "desktop/opener.h"
#include "host/glib_edge.h"
#include "host/shell_texts.h"

namespace tc {
namespace {

// The one text argument of the window title and of the opener, under `Key`. They refuse with
// texts of their own, which the page has always been given.
template <const char* Key>
struct ShellText {
    std::string value;
};
inline constexpr char kTitleKey[] = "title";
inline constexpr char kUrlKey[] = "url";
using WindowTitle = ShellText<kTitleKey>;
using WebAddress = ShellText<kUrlKey>;

// One choice of file types in the chooser: "extensions" without the dot, "*" for any file.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// What the page asks the file chooser for; every key may be left out.
struct FileChoice {
    std::optional<std::string> title;
    std::optional<bool> save;
    std::optional<bool> multiple;  // answer with a list of paths
    std::optional<std::string> default_name;
    std::optional<std::vector<FileFilter>> filters;
};

}  // namespace

template <const char* Key>
struct SpreadArgs<ShellText<Key>> {
    static Result<ShellText<Key>> decode(const json& args, std::string_view command) {
        auto it = args.find(Key);
        if (it == args.end() || !it->is_string())
            return fail(shell_texts::text_needed(command, Key));
        return ShellText<Key>{it->get<std::string>()};
    }
};

// A filter's name and its extensions; an extension that is not a text is passed over, as a
// pattern could not be made of it.
template <>
struct ArgDecoder<std::vector<FileFilter>> {
    static Result<std::vector<FileFilter>> decode(const json& v) {
        static constexpr char kWhat[] =
            "an array of objects, each with an optional text \"name\" and array \"extensions\"";
        if (!v.is_array()) return fail(kWhat);
        std::vector<FileFilter> out;
        for (const auto& f : v) {
            if (!f.is_object()) return fail(kWhat);
            auto name = ArgDecoder<std::optional<std::string>>::decode(f.value("name", json()));
            const json extensions = f.value("extensions", json::array());
            if (!name || !extensions.is_array()) return fail(kWhat);
            FileFilter filter{name->value_or(""), {}};
            for (const auto& ext : extensions) {
                if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
            }
            out.push_back(std::move(filter));
        }
        return out;
    }
};

template <>
struct SpreadArgs<FileChoice> {
    static Result<FileChoice> decode(const json& args, std::string_view command) {
        return decode_fields(args, command, arg_field("title", &FileChoice::title),
                             arg_field("save", &FileChoice::save),
                             arg_field("multiple", &FileChoice::multiple),
                             arg_field("defaultName", &FileChoice::default_name),
                             arg_field("filters", &FileChoice::filters));
    }
};

namespace {

Status set_title(DesktopWindow& window, WindowTitle title) {
    gtk_window_set_title(window.gtk(), title.value.c_str());
    return {};
}

Status open_url(WebAddress address) {
    if (!is_web_address(address.value.c_str())) return fail(shell_texts::web_addresses_only);
    return open_with_default_app(address.value);
}

void on_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<ReplySender<json>> reply(static_cast<ReplySender<json>*>(data));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    json chosen = nullptr;
    if (response == GTK_RESPONSE_ACCEPT && gtk_file_chooser_get_select_multiple(chooser)) {
        GSListStringsPtr names(gtk_file_chooser_get_filenames(chooser));
        chosen = json::array();
        for (GSList* n = names.get(); n; n = n->next) {
            chosen.push_back(lossy_utf8(static_cast<const char*>(n->data)));
        }
    } else if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr path(gtk_file_chooser_get_filename(chooser));
        if (path) chosen = lossy_utf8(path.get());
    }
    g_object_unref(dialog);
    std::move(*reply).send(std::move(chosen));
}

// The window's own file chooser, not modal to the main loop: the reply is the chosen path, or
// null when the user cancels. With "save" it asks for a file to write, proposing "defaultName"
// and confirming before an existing file is replaced.
void choose_file(DesktopWindow& window, FileChoice choice, ReplySender<json> reply) {
    const bool save = choice.save.value_or(false);
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        choice.title.value_or(shell_texts::chooser_title).c_str(), window.gtk(),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    if (!save && choice.multiple.value_or(false)) {
        gtk_file_chooser_set_select_multiple(chooser, TRUE);
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (choice.default_name && !choice.default_name->empty()) {
            gtk_file_chooser_set_current_name(chooser, choice.default_name->c_str());
        }
    }
    for (const auto& f : choice.filters.value_or(std::vector<FileFilter>{})) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes it
    }
    auto* pending = new ReplySender<json>(std::move(reply));
    g_signal_connect(native, "response", G_CALLBACK(glib_edge<on_chosen>), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

std::vector<Command> desktop_facilities() {
    return {
        make_shell_command<&set_title>("set_title"),
        make_shell_command<&choose_file>("choose_file"),
        make_shell_command<&open_url>("open_url"),
    };
}

bool is_web_address(const char* uri) {
    GCharPtr scheme(g_uri_parse_scheme(uri));
    return scheme && (g_ascii_strcasecmp(scheme.get(), "http") == 0 ||
                      g_ascii_strcasecmp(scheme.get(), "https") == 0);
}

}  // namespace tc
