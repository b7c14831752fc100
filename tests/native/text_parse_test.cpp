/*
 * Pins down the edges of the base64, splitting, decimal and descriptor helpers: exact results for
 * accepted input, refusal for near misses. The text tests run literals through single calls, while
 * the descriptor test moves bytes through real pipes, with a thread writing as the test body
 * reads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "common/fd_io.h"
#include "common/text_parse.h"
#include "common/unique_fd.h"

namespace tc {
namespace {

std::string as_text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, EncodesWithPaddingAndDecodesOnlyTheStrictForm) {
    for (const auto& [plain, encoded] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"f", "Zg=="},
             {"fo", "Zm8="},
             {"foo", "Zm9v"},
             {"foob", "Zm9vYg=="},
             {std::string("\0\xff\xfe", 3), "AP/+"},
         }) {
        EXPECT_EQ(base64_encode(plain), encoded) << encoded;
        const auto back = base64_decode(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(as_text(*back), plain) << encoded;
    }
    // One byte needs exactly two "=" at its end, so "Zg=" and "Zg" are refused. So are padding in
    // the middle, surrounding whitespace and the URL-safe letters "-" and "_".
    for (const char* damaged : {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Z=g=", " Zm9v", "Zm9v\n",
                                "Zm-v", "Zm_v"}) {
        EXPECT_FALSE(base64_decode(damaged)) << damaged;
    }
}

TEST(TextParse, SplitKeepsEmptyPiecesAndLinesDropTheirEnds) {
    using Pieces = std::vector<std::string_view>;
    // Empty text is one empty piece to split() but no line at all to text_lines(). Three commas
    // give four pieces, the last one empty.
    EXPECT_EQ(split("", ','), Pieces{""});
    EXPECT_EQ(split("a,,b,", ','), (Pieces{"a", "", "b", ""}));
    EXPECT_EQ(text_lines(""), Pieces{});
    EXPECT_EQ(text_lines("a\r\n\nb"), (Pieces{"a", "", "b"}));
    EXPECT_EQ(text_lines("a\n"), Pieces{"a"});
}

TEST(TextParse, DecimalIsTheWholeTextWithinTheType) {
    EXPECT_EQ(parse_decimal<unsigned>("65535"), 65535u);
    EXPECT_EQ(parse_decimal<std::int64_t>("-7"), -7);
    EXPECT_EQ(parse_decimal<std::uint32_t>("+42", true), 42u);
    EXPECT_EQ(parse_decimal<std::uint32_t>("4294967295"), 4294967295u);
    // 4294967296 is one past the 32-bit maximum, and "+1" fails because the argument that admits a
    // plus sign is left out.
    for (const char* refused : {"", "+", " 1", "1 ", "1x", "0x10", "4294967296", "-1", "+1"}) {
        EXPECT_FALSE(parse_decimal<std::uint32_t>(refused)) << refused;
    }
    EXPECT_FALSE(parse_decimal<std::int64_t>("+-1", true));
    EXPECT_FALSE(parse_decimal<std::int64_t>("9223372036854775808"));
}

TEST(FdIo, ReadsToTheEndWithinTheLimitAndWritesEverything) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    UniqueFd read_end(p[0]), write_end(p[1]);
    const std::string sent(100000, 'x');
    // More than a pipe holds at once, so the reader must keep up: write from a child thread.
    std::thread writer([&] {
        EXPECT_EQ(write_all(write_end.get(), sent), 0);
        // The reader sees the end only when the write end closes; without this read_all() would
        // wait forever and join() would not be reached.
        write_end.reset();
    });
    std::string got;
    EXPECT_EQ(read_all(read_end.get(), got), 0);
    writer.join();
    EXPECT_EQ(got, sent);

    ASSERT_EQ(pipe(p), 0);
    UniqueFd small_read(p[0]), small_write(p[1]);
    ASSERT_EQ(write_all(small_write.get(), "0123456789"), 0);
    small_write.reset();
    std::string capped;
    // Ten bytes against a limit of nine give an error number, not a shortened success.
    EXPECT_EQ(read_all(small_read.get(), capped, 9), EFBIG);
}

}  // namespace
}  // namespace tc
