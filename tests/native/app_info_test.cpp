/*
 * Checks the four-part version, the build date format and the values built into the program. A
 * version keeps at most three leading numbers, is padded with zeros, and takes the build number
 * last.
 */
#include <gtest/gtest.h>

#include "desktop/app_info.h"

namespace tc {
namespace {

TEST(AppInfo, FourPartVersion) {
    struct Case {
        const char* package;
        const char* build;
        const char* expected;
    };
    for (const auto& c : std::vector<Case>{
             {"1.0.7", "1", "1.0.7.1"},
             {"2.1", "1", "2.1.0.1"},
             {"1.2.3-beta", "1", "1.2.3.1"},
             {"1.2.3.4.5", "9", "1.2.3.9"},
             {"3", "12", "3.0.0.12"},
             {"1.2-rc-1", "1", "1.2.0.1"},
         }) {
        EXPECT_EQ(four_part_version(c.package, c.build), c.expected) << c.package;
    }
    EXPECT_EQ(*app_build_version(), "1.0.7.1");
}

TEST(AppInfo, BuildDateIsReformattedOrKept) {
    EXPECT_EQ(normalized_build_date("2026-06-25 17:47:10"), "2026-06-25 17:47:10");
    EXPECT_EQ(normalized_build_date("yesterday"), "yesterday");
    EXPECT_EQ(normalized_build_date("2026-06-25 17:47:10 extra"), "2026-06-25 17:47:10 extra");
    const std::string built = *app_build_date();
    EXPECT_EQ(normalized_build_date(built), built);
    // Unreadable dates come back unchanged, so the check above passes for them too; the length of
    // "2026-06-25 17:47:10", 19, is the stricter test.
    EXPECT_EQ(built.size(), 19u) << built;
}

}  // namespace
}  // namespace tc
