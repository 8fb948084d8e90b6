/*
 * Checks the Base64 decoder through its return value, the number of bytes decoded, and through the
 * zero byte it may put behind them. The Decode helper supplies a buffer of the right size and
 * turns the result into a string; the last test calls the decoder directly with buffers that are
 * too small.
 */
#include "xml/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Decodes with a buffer of the documented size and returns the bytes written (the count,
// plus the trailing zero when one was written).
std::string Decode(const std::string& text, bool* zero_written = nullptr) {
    // Four characters need three bytes, plus one for the zero. The 0xAA fill makes an untouched
    // byte differ from a written zero: "TWE=" yields two bytes and leaves 0xAA at index 2.
    std::vector<std::uint8_t> out(text.size() * 3 / 4 + 1, 0xAA);
    const std::size_t n = xml::DecodeBase64(text, out);
    if (zero_written) *zero_written = n < out.size() && out[n] == 0;
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(Base64Test, DecodesAndSkipsWhatIsNotInTheAlphabet) {
    // "TWF" carries 18 bits, so two whole bytes come out and the last two bits are dropped; "T"
    // has only six bits and yields nothing.
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TWFuTWFuTWFuTWFu", "ManManManMan"},
        {"TW\r\nFu\r\nTW\r\n Fu", "ManMan"},
        {"TWFu中TWFu", "ManMan"},  // non-ASCII bytes are skipped
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFu=TWFu", "Man"},  // "=" ends the text
        {"+/+/", "\xFB\xFF\xBF"},
        {"TWF", "Ma"},  // a partial group gives its whole bytes
        {"T", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(Base64Test, ALineBrokenTextDecodesLikeTheUnbrokenOne) {
    std::string plain, broken;
    for (int i = 0; i < 3000; ++i) {
        const char* chunk = (i % 3) ? "iVBORw0KGgoAAAANSUhEUgAA" : "AAAAKAAAACgIBgAAAIz+uJ+/";
        plain += chunk;
        broken += chunk;
        if (i % 3 == 0) broken += "\r\n";
    }
    EXPECT_EQ(Decode(broken), Decode(plain));
    // Both chunks are 24 characters without padding, so each gives exactly 18 bytes.
    EXPECT_EQ(Decode(plain).size(), plain.size() / 4 * 3);
}

TEST(Base64Test, AZeroFollowsUnlessPaddingEndedIt) {
    bool zero = false;
    Decode("TWFu", &zero);
    EXPECT_TRUE(zero);
    Decode("TWE=", &zero);
    EXPECT_FALSE(zero);
}

TEST(Base64Test, StopsWhenTheBufferIsFull) {
    std::vector<std::uint8_t> out(4, 0);
    // The second group would need bytes 3 to 5 of a four-byte buffer, so the count stays at the
    // last whole group.
    EXPECT_EQ(xml::DecodeBase64("TWFuTWFuTWFu", out), 3u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "Man");
    std::vector<std::uint8_t> none;
    EXPECT_EQ(xml::DecodeBase64("TWFu", none), 0u);
}

}  // namespace
