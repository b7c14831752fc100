// The edge between GLib (GTK, WebKit, libsoup) and our code. Nothing thrown may unwind through
// their C frames, so every callback they call is given to them as glib_edge<callback>: the same
// signature, noexcept, logging what was thrown and answering the neutral value (FALSE, nullptr)
// in its place.
#pragma once

#include <glib.h>

#include <exception>
#include <type_traits>

namespace tc {

namespace detail {

template <auto F>
struct GlibEdge;

template <class R, class... A, R (*F)(A...)>
struct GlibEdge<F> {
    static R call(A... args) noexcept {
        try {
            return F(args...);
        } catch (const std::exception& e) {
            g_warning("a callback threw: %s", e.what());
        } catch (...) {
            g_warning("a callback threw");
        }
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

}  // namespace detail

template <auto F>
inline constexpr auto glib_edge = &detail::GlibEdge<F>::call;

}  // namespace tc
