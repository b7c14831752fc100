// Owners of GObject references and of GLib-allocated values, for every library that calls GLib.
#pragma once

#include <glib-object.h>

#include <memory>

namespace tc {

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes an extra reference: for objects borrowed from a signal that must live on.
template <class T>
GObjectPtr<T> take_ref(T* p) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(p)));
}

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GStrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

// A list of g_malloc'ed strings, as the file chooser returns its file names.
struct GSListStringsDeleter {
    void operator()(GSList* l) const { g_slist_free_full(l, g_free); }
};
using GSListStringsPtr = std::unique_ptr<GSList, GSListStringsDeleter>;

}  // namespace tc
