// Response headers shared by both shells for the embedded page.
#pragma once

namespace tc {

// The page loads only its own embedded files; xterm.js sets inline styles, and browser mode
// talks to its own WebSocket ('self' covers ws: on the page's own host and port; the window's
// scheme has no WebSocket at all).
inline constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

}  // namespace tc
