// The reader's text handling: decoding across reads, prompt detection, and output credit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/utf8.h"
#include "native/ssh_test_support.h"
#include "terminal/output_credit.h"
#include "terminal/utf8_stream.h"

namespace tc {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

std::string decode_pieces(const std::vector<std::string>& pieces) {
    Utf8Stream s;
    std::string out;
    for (const auto& p : pieces) out += s.decode(p);
    return out + s.finish();
}

TEST(Utf8Stream, CharactersSplitBetweenReadsArriveWhole) {
    const std::string text = "a한b😀c";  // 1 + 3 + 1 + 4 + 1 bytes
    // Every way of cutting the text in two and in three.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        EXPECT_EQ(decode_pieces({text.substr(0, i), text.substr(i)}), text) << i;
        for (std::size_t j = i; j <= text.size(); ++j) {
            EXPECT_EQ(decode_pieces({text.substr(0, i), text.substr(i, j - i), text.substr(j)}),
                      text)
                << i << "," << j;
        }
    }
    // One byte per read.
    std::vector<std::string> bytes;
    for (char c : text) bytes.emplace_back(1, c);
    EXPECT_EQ(decode_pieces(bytes), text);
}

TEST(Utf8Stream, InvalidBytesBecomeOneReplacementEach) {
    const std::string r = kFffd;
    struct Case {
        std::vector<std::string> pieces;
        std::string out;
    };
    // Octal escapes, so that no escape runs into the letter after it.
    for (const auto& c : std::vector<Case>{
             {{"a\377b"}, "a" + r + "b"},            // FF: never valid
             {{"\300\257"}, r + r},                  // C0 AF, overlong: two stray bytes
             {{"\355\240\200"}, r + r + r},          // ED A0 80, a surrogate
             {{"\342\202x"}, r + "x"},               // E2 82, broken off: one replacement
             {{"\342", "\202x"}, r + "x"},           // ...also across reads
             {{"ok\342\202"}, "ok" + r},             // incomplete at the end of the stream
             {{"\364\220\200\200"}, r + r + r + r},  // F4 90 80 80, above U+10FFFF
             {{"\200"}, r},                          // a lone continuation byte
         }) {
        EXPECT_EQ(decode_pieces(c.pieces), c.out);
    }
}

TEST(Utf8Stream, HoldsBackOnlyWhatCouldStillBecomeACharacter) {
    Utf8Stream s;
    EXPECT_EQ(s.decode("x\xED"), "x");
    // ED A0 would be a surrogate: ED is given up at once, and A0 is a stray byte.
    EXPECT_EQ(s.decode("\xA0"), std::string(kFffd) + kFffd);
    EXPECT_EQ(s.decode("y"), "y");
    EXPECT_EQ(s.finish(), "");
}

// The stream judges by the one rule of common/utf8.h: however the bytes are cut into reads, it
// gives what lossy_utf8 gives for all of them at once.
TEST(Utf8Stream, GivesWhatTheOneRuleGivesWhereverTheReadsEnd) {
    for (const std::string whole : {
             std::string("plain ascii longer than one word, then \xED\xA0\x80 a surrogate"),
             std::string("\xE2\x82 broken \xF0\x9F\x98 and 한글 \xC0\xAF overlong \xFF"),
             std::string("eight!!!\xF4\x90\x80\x80" "above\x80\x80 \xF0\x9F\x98\x80 end \xE2"),
         }) {
        const std::string expected = lossy_utf8(whole);
        for (std::size_t i = 0; i <= whole.size(); ++i) {
            EXPECT_EQ(decode_pieces({whole.substr(0, i), whole.substr(i)}), expected) << i;
        }
    }
}

TEST(Utf16Length, CountsAsJavaScriptDoes) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("한글"), 2u);
    EXPECT_EQ(utf16_length("é"), 1u);
    EXPECT_EQ(utf16_length("😀"), 2u);  // a surrogate pair
    EXPECT_EQ(utf16_length("a😀한\r\n"), 6u);
}

// Runs wait_for_room on its own thread; `done` says whether it has returned.
struct Waiter {
    explicit Waiter(OutputCredit& c)
        : thread([&] {
              result = c.wait_for_room();
              done = true;
          }) {}
    ~Waiter() { thread.join(); }
    std::atomic<bool> done{false};
    std::atomic<bool> result{false};
    std::thread thread;
};

TEST(OutputCredit, NeverHoldsAPageThatDoesNotAcknowledge) {
    OutputCredit c;
    c.produced(100 * OutputCredit::kHigh);
    EXPECT_TRUE(c.wait_for_room());
}

TEST(OutputCredit, HoldsAboveTheHighMarkUntilBelowTheLowMark) {
    OutputCredit c;
    c.acknowledge(0);
    c.produced(OutputCredit::kHigh + 1);
    Waiter w(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(w.done);
    // Below the high mark but not below the low one: still held.
    c.acknowledge(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(w.done);
    c.acknowledge(OutputCredit::kHigh - OutputCredit::kLow);
    ASSERT_TRUE(test::eventually([&] { return w.done.load(); }));
    EXPECT_TRUE(w.result);
}

TEST(OutputCredit, AcknowledgingMoreThanWasSentGivesNoCreditInAdvance) {
    OutputCredit c;
    c.acknowledge(10 * OutputCredit::kHigh);
    c.produced(OutputCredit::kHigh + 1);
    Waiter w(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(w.done);
    c.acknowledge(OutputCredit::kHigh);
    ASSERT_TRUE(test::eventually([&] { return w.done.load(); }));
}

TEST(OutputCredit, ABlockedWriterAndAStopReleaseTheReader) {
    OutputCredit c;
    c.acknowledge(0);
    c.produced(2 * OutputCredit::kHigh);
    {
        Waiter w(c);
        c.writer_blocked();
        ASSERT_TRUE(test::eventually([&] { return w.done.load(); }));
        EXPECT_TRUE(w.result);
    }
    c.writer_unblocked();
    Waiter w(c);
    c.stop();
    ASSERT_TRUE(test::eventually([&] { return w.done.load(); }));
    EXPECT_FALSE(w.result);
}

}  // namespace
}  // namespace tc
