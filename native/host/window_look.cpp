#include "host/window_look.h"

#include "catalogue/db_state.h"
#include "catalogue/sqlite.h"
#include "host/app.h"

namespace tc {
namespace {

std::optional<std::string> read_blur_setting(Db& db) {
    auto stmt = db.prepare("SELECT value FROM app_settings WHERE key = 'blur_enabled'");
    if (!stmt) return std::nullopt;
    auto has_row = stmt->step();
    if (!has_row || !*has_row) return std::nullopt;
    return stmt->row().opt_text(0);
}

// The look a stored "blur_enabled" value asks for: opaque only for exactly "0"; a missing row,
// an unreadable one, or any other text means translucent.
bool blur_wanted_from(const std::optional<std::string>& stored) {
    return stored != "0";
}

}  // namespace

bool stored_blur_wanted(DbState& db) {
    return blur_wanted_from(db.with([](Db& d) { return read_blur_setting(d); }));
}

bool refresh_effect_on_focus_loss(const BlurEnabled* flag) {
    return !flag || flag->get();
}

Status set_window_transparency(App& app, DbState& db, BlurEnabled& blur, double opacity) {
    const bool wanted = opacity < 1;
    const std::string value = wanted ? "1" : "0";
    // The lock is held for this one statement only, and released before the window is touched.
    Status stored = db.with([&](Db& d) {
        return d.run("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('blur_enabled', ?1)",
                     value);
    });
    if (!stored) return stored;
    blur.set(wanted);
    app.platform.set_window_look(wanted);
    return {};
}

}  // namespace tc
