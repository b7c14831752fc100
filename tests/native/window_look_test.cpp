// The window look against a real catalogue: what is stored, what the next start decides, and
// what a failed store leaves alone. The window itself is a recording stand-in.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "host/app.h"
#include "host/bridge.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/window_look.h"

namespace tc {
namespace {

// Keeps each look in the order it was applied, so a test can check both the value and whether a
// call was made at all.
class RecordingWindow : public Platform {
  public:
    void set_window_look(bool translucent) override { looks.push_back(translucent); }
    void quit() override {}
    std::vector<bool> looks;
};

class WindowLook : public test::CatalogueTest {
  protected:
    std::string stored() {
        return sql_value(
            "SELECT COALESCE((SELECT value FROM app_settings WHERE key = 'blur_enabled'), "
            "'<none>')");
    }

    // app_ is built from events_ and window_, so both must stay declared before it.
    EventBus events_;
    RecordingWindow window_;
    App app_{events_, window_, {}};
};

TEST_F(WindowLook, OpacityDecidesStoredValueFlagAndLook) {
    struct Case {
        double opacity;
        const char* stored;
        bool translucent;
    };
    BlurEnabled blur(true);
    // Only an opacity of 1 or more is opaque: 0.99 stores "1" and 1.5 stores "0". Values outside 0
    // to 1 are accepted, not refused.
    for (const auto& c : std::vector<Case>{
             {1, "0", false},
             {0.99, "1", true},
             {0, "1", true},
             {1.5, "0", false},
             {-0.5, "1", true},
             {1, "0", false},  // the same side again still rewrites and re-applies
         }) {
        // Cleared for each case, so the comparison below demands exactly one call to the window.
        window_.looks.clear();
        ASSERT_TRUE(set_window_transparency(app_, state(), blur, c.opacity)) << c.opacity;
        EXPECT_EQ(stored(), c.stored) << c.opacity;
        EXPECT_EQ(blur.get(), c.translucent) << c.opacity;
        EXPECT_EQ(window_.looks, std::vector<bool>{c.translucent}) << c.opacity;
    }
    // Six stores under the same key must leave a single row.
    EXPECT_EQ(sql_value("SELECT COUNT(*) FROM app_settings WHERE key = 'blur_enabled'"), "1");
}

TEST_F(WindowLook, StoredValueDecidesTheNextStart) {
    EXPECT_TRUE(stored_blur_wanted(state())) << "no row at all";
    struct Case {
        const char* value;
        bool translucent;
    };
    // Only the exact text "0" turns the effect off; " 0", "00" and the empty value all count as
    // translucent.
    for (const auto& c : std::vector<Case>{
             {"0", false},
             {"1", true},
             {"", true},
             {"off", true},
             {" 0", true},
             {"00", true},
         }) {
        state().with([&](Db& db) {
            // A failed ASSERT here leaves only the lambda, and the test body goes on.
            ASSERT_TRUE(db.run(
                "INSERT OR REPLACE INTO app_settings (key, value) VALUES ('blur_enabled', ?1)",
                std::string(c.value)));
        });
        start();  // as the program's next start
        EXPECT_EQ(stored_blur_wanted(state()), c.translucent) << '"' << c.value << '"';
    }
    // What the command stores is read back the same way.
    BlurEnabled blur(true);
    ASSERT_TRUE(set_window_transparency(app_, state(), blur, 1));
    start();
    EXPECT_FALSE(stored_blur_wanted(state()));
}

TEST_F(WindowLook, UnreadableSettingMeansTranslucent) {
    BlurEnabled blur(true);
    ASSERT_TRUE(set_window_transparency(app_, state(), blur, 1));
    // The opaque setting was stored just before, so a translucent answer can only come from the
    // failed read and not from the old value.
    sql("DROP TABLE app_settings");
    EXPECT_TRUE(stored_blur_wanted(state()));
}

TEST_F(WindowLook, FailedStoreKeepsFlagAndLook) {
    BlurEnabled blur(true);
    ASSERT_TRUE(set_window_transparency(app_, state(), blur, 0.5));
    // Makes each later insert into the table fail with this text, while the "1" stored above stays
    // readable.
    sql("CREATE TRIGGER no_settings BEFORE INSERT ON app_settings BEGIN SELECT RAISE(ABORT, "
        "'settings are read-only'); END");
    window_.looks.clear();
    // Opacity 1 would change the flag, the look and the row, so all three show whether the failure
    // left them alone.
    auto st = set_window_transparency(app_, state(), blur, 1);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find("settings are read-only"), std::string::npos)
        << st.error().message();
    EXPECT_TRUE(blur.get());
    EXPECT_TRUE(window_.looks.empty());
    EXPECT_EQ(stored(), "1");
}

TEST_F(WindowLook, FocusLossRefreshesOnlyTheTranslucentLook) {
    // Without a flag the look is taken as translucent, so a refresh is asked for.
    EXPECT_TRUE(refresh_effect_on_focus_loss(nullptr));
    BlurEnabled blur(true);
    EXPECT_TRUE(refresh_effect_on_focus_loss(&blur));
    ASSERT_TRUE(set_window_transparency(app_, state(), blur, 1));
    EXPECT_FALSE(refresh_effect_on_focus_loss(&blur));
}

TEST_F(WindowLook, CommandThroughTheBridge) {
    ManagedState managed;
    BlurEnabled blur(true);
    managed.put(app_);
    managed.put(state());
    managed.put(blur);
    Executor executor(1);
    Bridge bridge(command_table(), managed, executor);
    // The reply is parsed as soon as handle() returns, so the callback must have run by then; an
    // empty reply would make the parse throw.
    auto call = [&](const json& args) {
        std::string reply;
        bridge.handle(
            to_text(json{{"invoke", "set_window_transparency"}, {"id", 9}, {"args", args}}), 1,
            [&](std::string r) { reply = std::move(r); });
        return json::parse(reply);
    };
    EXPECT_TRUE(call({{"opacity", 1}}).at("ok").is_null());
    EXPECT_EQ(stored(), "0");
    EXPECT_TRUE(call({{"opacity", 0.85}}).at("ok").is_null());
    EXPECT_EQ(stored(), "1");
    // A number sent as text is refused rather than converted, and the reply carries "err" instead
    // of "ok".
    const json refused = call({{"opacity", "0.5"}});
    EXPECT_TRUE(refused.at("err").is_string());
    EXPECT_EQ(stored(), "1");
    // Two accepted calls gave two looks; the refused one added none.
    EXPECT_EQ(window_.looks, (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace tc
