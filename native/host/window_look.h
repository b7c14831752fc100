// The window's look: translucent over the desktop or opaque (#0e0e12). The page picks it from
// the terminal background opacity; the catalogue keeps the choice ("blur_enabled") so that the
// next start shows the window the same way before the page has loaded.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "common/result.h"

namespace tc {

class Db;
class DbState;
struct App;

// Whether the translucent look is wanted. Set at start-up from the catalogue, written by the
// command, read by the window's focus handler; a single flag needs no lock.
class BlurEnabled {
  public:
    explicit BlurEnabled(bool wanted) : wanted_(wanted) {}
    bool get() const { return wanted_.load(std::memory_order_relaxed); }
    void set(bool wanted) { wanted_.store(wanted, std::memory_order_relaxed); }

  private:
    std::atomic<bool> wanted_;
};

// The stored choice, read at start-up before the catalogue is handed to the commands.
bool stored_blur_wanted(DbState& db);

// Whether losing focus should apply the translucent effect again: not when the opaque look is
// chosen; otherwise (translucent, or no flag yet) it should.
bool refresh_effect_on_focus_loss(const BlurEnabled* flag);

// Opacity below 1 wants the translucent look. Stores the choice, then sets the flag and the
// window. When the store fails, its text is returned and the flag and window stay as they are.
Status set_window_transparency(App& app, DbState& db, BlurEnabled& blur, double opacity);

}  // namespace tc
