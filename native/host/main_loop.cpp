#include "host/main_loop.h"

#include <glib.h>

#include "host/glib_edge.h"

namespace tc {
namespace {

// The callers turn their own failures into replies before they get here.
gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, glib_edge<run_once>,
                    new std::function<void()>(std::move(fn)), free_task);
}

void post_to_main_after(unsigned delay_ms, std::function<void()> fn) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, delay_ms, glib_edge<run_once>,
                       new std::function<void()>(std::move(fn)), free_task);
}

}  // namespace tc
