/*
 * Checks that expand_tilde puts HOME in place of the tilde in a leading "~/" and leaves the other
 * forms tried here untouched.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/user_account.h"

namespace tc {
namespace {

TEST(Paths, ExpandTilde) {
    ASSERT_EQ(setenv("HOME", "/Users/a", 1), 0);
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : std::vector<Case>{
             {"~/keys/id", "/Users/a/keys/id"},
             {"~", "~"},
             {"~bob/keys", "~bob/keys"},
             {"/abs/~/x", "/abs/~/x"},
             {"", ""},
             {"~/", "/Users/a/"},
         }) {
        EXPECT_EQ(expand_tilde(c.in), c.out) << c.in;
    }
    // Without HOME there is nothing to insert, so the path stays as given.
    ASSERT_EQ(unsetenv("HOME"), 0);
    EXPECT_EQ(expand_tilde("~/keys/id"), "~/keys/id");
}

}  // namespace
}  // namespace tc
