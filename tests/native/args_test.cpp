// Argument decoding: each native type against the JSON it must accept and refuse.
#include <gtest/gtest.h>

#include "common/args.h"

namespace tc {
namespace {

struct Case {
    const char* name;
    const char* value;  // JSON text of the argument
    bool accepted;
};

// Puts each value under the key "k", decodes it as T for the command "cmd", and compares
// acceptance. A refusal must also name the command and the quoted key, since the page gets nothing
// else to find the bad argument by.
template <class T>
void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const json args = json::parse(std::string("{\"k\":") + c.value + "}");
        auto r = decode_arg<T>(args, "cmd", "k");
        EXPECT_EQ(r.ok(), c.accepted) << c.name << ": " << c.value;
        if (!r.ok()) {
            EXPECT_NE(r.error().message().find("cmd"), std::string::npos) << c.name;
            EXPECT_NE(r.error().message().find("\"k\""), std::string::npos) << c.name;
        }
    }
}

TEST(Args, Identifiers) {
    // 9223372036854775807 is the top of int64; one more still parses as an unsigned JSON number,
    // so the decoder has to check the range and not just cast. 1.0 parses as a floating-point
    // number and is refused although its value is whole.
    check_cases<std::int64_t>({
        {"zero", "0", true},
        {"negative", "-5", true},
        {"largest", "9223372036854775807", true},
        {"smallest", "-9223372036854775808", true},
        {"beyond int64", "9223372036854775808", false},
        {"fraction", "1.5", false},
        {"integral float", "1.0", false},
        {"string", "\"7\"", false},
        {"null", "null", false},
        {"bool", "true", false},
    });
    EXPECT_EQ(*decode_arg<std::int64_t>(json{{"k", -42}}, "c", "k"), -42);
}

TEST(Args, SixteenBitIntegers) {
    // A plain narrowing cast would turn 70000 into 4464, a believable but wrong width, and -1 into
    // 65535.
    check_cases<std::uint16_t>({
        {"zero", "0", true},
        {"top", "65535", true},
        {"cols 70000", "70000", false},
        {"negative", "-1", false},
        {"float", "80.5", false},
        {"string", "\"22\"", false},
    });
}

TEST(Args, UnsignedTransferIds) {
    // The largest value does not fit a signed 64-bit integer, so it must be read as unsigned,
    // while -1 must not wrap round to that same value.
    check_cases<std::uint64_t>({
        {"largest", "18446744073709551615", true},
        {"negative uploadId", "-1", false},
        {"string", "\"1\"", false},
    });
}

TEST(Args, TextFlagNumber) {
    check_cases<std::string>({{"text", "\"héllo\"", true}, {"number", "5", false}, {"null", "null", false}});
    check_cases<bool>({{"true", "true", true}, {"zero", "0", false}, {"text", "\"true\"", false}});
    check_cases<double>({{"integer", "1", true}, {"fraction", "0.5", true}, {"text", "\"1\"", false}});
}

TEST(Args, ByteAndIdentifierLists) {
    // Elements are range-checked one by one: cast to a byte, 256 would become 0 and -1 would
    // become 255.
    check_cases<Bytes>({
        {"bytes", "[0, 1, 255]", true},
        {"empty", "[]", true},
        {"byte 256", "[0, 256]", false},
        {"negative byte", "[-1]", false},
        {"not a list", "\"abc\"", false},
        {"float byte", "[1.5]", false},
    });
    check_cases<std::vector<std::int64_t>>({
        {"ids", "[5, 5, 9]", true},
        {"string inside", "[1, \"2\"]", false},
        {"object", "{}", false},
    });
    auto bytes = decode_arg<Bytes>(json::parse(R"({"k":[0,127,255]})"), "c", "k");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, (Bytes{0, 127, 255}));
}

TEST(Args, OptionalAcceptsValueNullOrAbsent) {
    const json args = json::parse(R"({"a": 7, "b": null})");
    auto a = decode_arg<std::optional<std::int64_t>>(args, "c", "a");
    auto b = decode_arg<std::optional<std::int64_t>>(args, "c", "b");
    auto absent = decode_arg<std::optional<std::int64_t>>(args, "c", "parentId");
    ASSERT_TRUE(a.ok() && b.ok() && absent.ok());
    // The first star opens the Result, the second the optional inside it; null and a missing key
    // both give a successful Result holding an empty optional.
    EXPECT_EQ(**a, 7);
    EXPECT_FALSE(b->has_value());
    EXPECT_FALSE(absent->has_value());
    // Optional does not mean any type: a wrong value is still refused.
    EXPECT_FALSE((decode_arg<std::optional<std::int64_t>>(json{{"a", "x"}}, "c", "a").ok()));
}

TEST(Args, MissingRequiredKeyNamesCommandAndKey) {
    auto r = decode_arg<bool>(json::object(), "connect_server", "tunnelEnabled");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message().find("connect_server"), std::string::npos);
    EXPECT_NE(r.error().message().find("tunnelEnabled"), std::string::npos);
}

}  // namespace
}  // namespace tc
