#include <gtest/gtest.h>

#include "common/json.h"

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

}  // namespace
}  // namespace tc
