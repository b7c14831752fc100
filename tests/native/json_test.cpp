#include <gtest/gtest.h>

#include "common/json.h"
#include "common/utf8.h"

namespace tc {
namespace {

// The fast writer for terminal output must write what the general one writes.
TEST(Json, AppendedStringMatchesTheGeneralWriter) {
    std::string every_control;
    for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
    for (const std::string& text : std::vector<std::string>{
             "",
             "plain text\r\n",
             every_control,
             "quote \" backslash \\ slash / delete \x7f",
             "한글 \xF0\x9F\x98\x80 emoji",
             "\x1b[31mred\x1b[0m\a",
         }) {
        std::string out = "prefix:";
        append_json_string(out, text);
        EXPECT_EQ(out, "prefix:" + to_text(json(text))) << text;
        EXPECT_EQ(json::parse(out.substr(7)).get<std::string>(), text);
    }
}

// Text that is not UTF-8, in values and in keys, reaches the page by the same rule as every
// other text: lossy_utf8's.
TEST(Json, InvalidTextIsWrittenByTheOneRule) {
    const std::string broken = "a\xE2\x82z \xFF\xFF \xF0\x9F\x98";
    const json value = {{"name" + broken, json::array({broken, 1, nullptr})}};
    const json expected = {{"name" + lossy_utf8(broken), json::array({lossy_utf8(broken), 1, nullptr})}};
    EXPECT_EQ(to_text(value), expected.dump());
    EXPECT_EQ(to_text(json("한글")), "\"한글\"");
}

}  // namespace
}  // namespace tc
