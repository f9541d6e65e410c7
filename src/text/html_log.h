// The HTML both logs write, Save Logfile and the session logs: the document
// head with its colour classes, the class of a style, escaped text. One
// writer, so a style looks the same in either file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The class of a run's style: the colour family, "b" bright or "d" dim in
// front; "bogus" (logged) for a colour code outside 0 and 49..55.
const char* render_get_html_color(int color_code, int attributes);

// From the document type to "</head>\n": the title's text (escaped here), the
// character set, the background, the 21 class rules in the default
// palette's colours whatever palette is in use, then extra_rules as given.
void tarv_html_append_head(std::string& out, const std::string& title, const char* extra_rules = "");

// "<", ">" and "&" as entities; the separators 0x1C to 0x1F, which the
// displays keep but an HTML document may not hold, left out; every other
// byte as it is.
void tarv_html_append_escaped(std::string& out, const char* text, std::size_t length);
// The same into a buffer with room for tarv_html_escaped_limit(length)
// bytes; returns the end of what was written.
constexpr std::size_t tarv_html_escaped_limit(std::size_t length) { return length * 5; }
char* tarv_html_write_escaped(char* out, const char* text, std::size_t length);

#if defined(__SSE2__)
namespace tarv_html_detail {
// 0xff in the bytes of v that are '<', '>', '&' ('<' and '>' differ only
// in the bit 0x02) or 0x1C to 0x1F.
inline __m128i special_bytes(__m128i v)
{
    const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x02)), _mm_set1_epi8('>'));
    const __m128i separator =
        _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xfc))), _mm_set1_epi8(0x1c));
    return _mm_or_si128(_mm_or_si128(angle, separator), _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
}
}  // namespace tarv_html_detail
#endif

// A byte the writer does not copy as it is.
inline bool tarv_html_special_byte(char c)
{
    return c == '<' || c == '>' || c == '&' || (static_cast<unsigned char>(c) & 0xfc) == 0x1c;
}

// True when the text holds '<', '>', '&' or 0x1C to 0x1F; sixteen or eight
// bytes at a time, the last ones overlapping.
inline bool tarv_html_needs_escaping(const char* text, std::size_t length)
{
#if defined(__SSE2__)
    if (length >= 16) {
        auto special = [](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_movemask_epi8(tarv_html_detail::special_bytes(v)) != 0;
        };
        for (std::size_t i = 0; i + 16 <= length; i += 16)
            if (special(text + i)) return true;
        return special(text + length - 16);
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    // A byte of x is zero where the high bit of (x - ones) & ~x is set.
    auto special = [&](const char* at) {
        std::uint64_t v;
        std::memcpy(&v, at, 8);
        const std::uint64_t angle = (v | ones * 0x02) ^ (ones * '>'), amp = v ^ (ones * '&'),
                            separator = (v & ones * 0xfc) ^ (ones * 0x1c);
        return (((angle - ones) & ~angle) | ((amp - ones) & ~amp) | ((separator - ones) & ~separator)) &
               (ones * 0x80);
    };
    if (length < 8) {
        for (std::size_t i = 0; i < length; ++i)
            if (tarv_html_special_byte(text[i])) return true;
        return false;
    }
    for (std::size_t i = 0; i + 8 <= length; i += 8)
        if (special(text + i)) return true;
    return special(text + length - 8);
}

// The same while copying the text to `copy`, which has room for it. Inline,
// as the session logs ask it of every line: they read it once for both.
inline bool tarv_html_copy_needs_escaping(char* copy, const char* text, std::size_t length)
{
#if defined(__SSE2__)
    if (length >= 16) {
        __m128i found = _mm_setzero_si128();
        auto take = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), v);
            found = _mm_or_si128(found, tarv_html_detail::special_bytes(v));
        };
        for (std::size_t i = 0; i + 16 <= length; i += 16) take(i);
        take(length - 16);
        return _mm_movemask_epi8(found) != 0;
    }
#endif
    std::memcpy(copy, text, length);
    return tarv_html_needs_escaping(text, length);
}

// `<span class="...">` for a style; the caller closes it with "</span>".
std::string_view tarv_html_span_open_tag(int color_code, int attributes);
// The class of a style as a number (styles of one number look the same):
// 0 to 20 the colour classes, 21 "bogus" (logged).
int tarv_html_class_of(int color_code, int attributes);
// True for the colour codes that have a class (0 and 49..55): asking the
// class of any other is logged.
bool tarv_html_known_color(int color_code);
// "white", the class of the display's own colour: a session log gives it to
// its text as a whole and writes no span for it.
inline constexpr int tarv_html_plain_class = 0;
// A class's colour as CSS writes it ("#a0a0a0").
std::string tarv_html_class_color(int html_class);
// Its tag into a buffer with room for tarv_html_span_open_limit bytes (all
// of which it may use); returns the end of the tag.
inline constexpr std::size_t tarv_html_span_open_limit = 32;
char* tarv_html_write_span_open(char* out, int html_class);
