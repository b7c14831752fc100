/*
 * Checks UTF-8 repair and validation against one table, so that text counts as valid exactly when
 * the repair leaves it unchanged.
 */
#include <gtest/gtest.h>

#include "common/utf8.h"

namespace tc {
namespace {

TEST(Utf8, LossyReplacesEachMaximalInvalidPart) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string in, out;
    };
    // E2 82 begins a three-byte character properly, so both bytes share one replacement. In ED A0
    // 80 the second byte already cannot follow ED, so each of the three bytes gets its own.
    for (const auto& c : std::vector<Case>{
             {"ascii", "plain", "plain"},
             {"korean", "한글 파일", "한글 파일"},
             {"emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
             {"NUL is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
             {"stray byte",
              "a\xFF"
              "b",
              "a" + r + "b"},
             {"latin-1", "caf\xE9", "caf" + r},
             {"broken 3-byte",
              "\xE2\x82"
              "A",
              r + "A"},
             {"truncated 4-byte at end", "x\xF0\x9F\x98", "x" + r},
             {"overlong", "\xC0\xAF", r + r},
             {"surrogate", "\xED\xA0\x80", r + r + r},
             {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
             {"lone continuation", "\x80\x80", r + r},
         }) {
        EXPECT_EQ(lossy_utf8(c.in), c.out) << c.name;
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.name;
    }
}

}  // namespace
}  // namespace tc
