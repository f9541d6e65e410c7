// Names and text from the server reach screen readers as valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "draw/accessible_text.h"

namespace {

// Valid UTF-8 without control characters (U+0000-U+001F but the line end,
// U+007F-U+009F).
bool clean_utf8(const std::string& s)
{
    // Accepts only one-byte characters and two-byte sequences, so any longer sequence fails; that
    // is enough because Latin-1 input maps to code points no higher than U+00FF.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // Tab and carriage return count as controls here; '\n' is the only one let through.
            if ((c < 32 && c != '\n') || c == 127) return false;
            ++i;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xc0) == 0x80) {
            // Takes five payload bits from the lead byte and six from the continuation byte;
            // besides C1 controls, this also rejects overlong forms, since bytes C1 81 give 0x41.
            const unsigned cp = (c & 0x1fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3fu);
            if (cp < 0xa0) return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

TEST(AccessibleText, LatinOneBecomesUtf8WithoutControlCharacters)
{
    const struct {
        std::string latin1;
        bool line_ends;
        std::string utf8;
    } cases[] = {
        {"Journal", false, "Journal"},
        {"Caf\xe9 \xabm\xfbr\xbb", false, "Caf\xc3\xa9 \xc2\xabm\xc3\xbbr\xc2\xbb"},
        {std::string("a\x01\x1b[31mb\x7f\x85\x9f\xa0", 12), false, "a[31mb\xc2\xa0"},
        {"two\nlines\tend", false, "two lines end"},
        {"two\nlines", true, "two\nlines"},
        {std::string("\0\xff", 2), false, "\xc3\xbf"},
    };
    for (const auto& c : cases) {
        // Each output is checked against the expected bytes and, separately, for stray controls or
        // malformed sequences.
        const std::string out = tarv_accessible_utf8(c.latin1, c.line_ends);
        EXPECT_EQ(out, c.utf8) << c.latin1;
        EXPECT_TRUE(clean_utf8(out)) << c.latin1;
    }
    // Every byte value at once.
    std::string all;
    // All 256 byte values, NUL and 0x80-0x9f included, converted with line ends kept.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_TRUE(clean_utf8(tarv_accessible_utf8(all, true)));
}

}  // namespace
