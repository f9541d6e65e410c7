/*
 * Small text and number helpers, each working on its own. They read file lines with overflow
 * handling, step through and compare whitespace-separated words with ASCII case folding, parse
 * leading integers, copy strings within a bound, append Base64 and percent-escaped text, hash text
 * and turn a vector into whole degrees. word_in_list builds on next_arg and word_equals, and
 * word_abbrev builds on word_is_prefix. Failures are reported through the debug log with the flag
 * values below.
 */
#include "support/util.h"

#include "support/debug_log.h"
#include "support/text_buffer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int module_utilities = 1;
constexpr unsigned class_overflow = 2;
constexpr unsigned class_copy = 4;
// Words are compared over at most this many characters, and a longer word never compares equal or
// as a prefix.
constexpr int max_word_positions = 400;

// The terminator ends a word but is not a separator, so skipping separators stops at the end of
// the string.
inline bool is_word_end(char c)
{
    return c == 0 || c == ' ' || c == '\t' || c == '\n';
}

inline bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Folds ASCII letters only; any other byte compares as it is.
inline char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int fget_line(std::FILE* file, char* buffer, int size)
{
    if (!file || !buffer || size < 2) {
        if (buffer && size == 1) buffer[0] = 0;
        tarv_debug_log_flagged("Error in fget_line(), no file or buffer too small.", class_overflow, module_utilities);
        return 0;
    }
    // A line end or NUL as the very first character gives an empty line and the result 1, telling
    // it apart from end of file (0).
    int c = std::getc(file);
    if (c == EOF) return 0;
    if (c == '\n' || c == 0) {
        buffer[0] = 0;
        return 1;
    }
    int stored = 0;
    for (;;) {
        // Carriage returns are dropped, so a CRLF line reads like an LF line.
        if (c != '\r') buffer[stored++] = static_cast<char>(c);
        c = std::getc(file);
        // The check runs after the next read, so the peeked character decides what is pushed back.
        // Example: size 4 and "abcdef\n" store "abc", push back 'd' and return 4, and the next
        // call reads "def".
        if (stored == size - 1) {
            buffer[stored] = 0;
            // Keep the first character that did not fit for the next call;
            // only a line end may be consumed here.
            if (c != '\n' && c != 0 && c != EOF) std::ungetc(c, file);
            tarv_debug_log_flagged("Warning in fget_line(), string overflow.  String was:", class_overflow,
                                   module_utilities);
            tarv_debug_log_flagged(buffer, class_overflow, module_utilities);
            return size;
        }
        if (c == '\n' || c == 0 || c == EOF) {
            buffer[stored] = 0;
            return stored + 1;
        }
    }
}

// Returns the start of the second word: the first word is skipped with the separators on both
// sides of it. Example: "  go north" gives "north", while "go" or "go  " gives null.
const char* next_arg(const char* text)
{
    if (!text) {
        tarv_debug_log_flagged("Error in next_arg(), NULL pointer passed in.", LOG_CLASS_VERBOSE, module_utilities);
        return nullptr;
    }
    while (is_separator(*text)) ++text;
    if (!*text) return nullptr;
    while (!is_word_end(*text)) ++text;
    while (is_separator(*text)) ++text;
    return *text ? text : nullptr;
}

// Example: "Look here" equals "look" because both words end at index 4, but "looks" does not.
int word_equals(const char* a, const char* b)
{
    if (!a || !b) return 0;
    for (int i = 0; i < max_word_positions; ++i) {
        bool end_a = is_word_end(a[i]);
        bool end_b = is_word_end(b[i]);
        if (end_a || end_b) return end_a && end_b ? 1 : 0;
        if (fold(a[i]) != fold(b[i])) return 0;
    }
    return 0;
}

// Returns the length of the word when it is a case-folded prefix of the keyword, and 0 for an
// empty word. Example: "No" against "north" gives 2, and "north" against "no" gives 0.
int word_is_prefix(const char* word, const char* keyword)
{
    if (!word || !keyword) return 0;
    if (is_word_end(word[0]) || fold(word[0]) != fold(keyword[0])) return 0;
    for (int i = 1; i < max_word_positions; ++i) {
        if (is_word_end(word[i])) return i;
        // A keyword that ended differs from any word character, so this
        // never reads past the keyword's terminator.
        if (fold(word[i]) != fold(keyword[i])) return 0;
    }
    return 0;
}

int word_abbrev(const char* word, const char* keyword, int minimum)
{
    int length = word_is_prefix(word, keyword);
    if (length == 0) return 0;
    // Example: with minimum 2, "n" against "north" gives 0 and "no" gives 2. A word spelling out
    // the whole keyword is accepted even when shorter than minimum.
    if (length >= minimum || minimum <= 0 || is_word_end(keyword[length])) return length;
    return 0;
}

int word_in_list(const char* word, const char* list)
{
    if (!word || !list) return 0;
    for (const char* p = list; p; p = next_arg(p))
        if (word_equals(word, p)) return 1;
    return 0;
}

// A leading '+' is accepted without checking what follows, and strtol then yields 0 if no digits
// come. Values beyond int's range are clamped to INT_MAX or INT_MIN.
int parse_leading_int(const char* text, int* out)
{
    if (!text) return 0;
    bool digit = text[0] >= '0' && text[0] <= '9';
    bool minus = text[0] == '-' && text[1] >= '0' && text[1] <= '9';
    if (!digit && !minus && text[0] != '+') return 0;
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    if (out) *out = static_cast<int>(value);
    return 1;
}

int safe_strcpy(char* dest, const char* src, int size)
{
    if (!dest) {
        tarv_debug_log_flagged("Error in safe_strcpy(), NULL dest.", class_copy, module_utilities);
        return 0;
    }
    if (size <= 0) {
        tarv_debug_log_flagged("Error in safe_strcpy(), dest too short.", class_copy, module_utilities);
        return 0;
    }
    if (!src) {
        dest[0] = 0;
        tarv_debug_log_flagged("Error in safe_strcpy(), NULL src.", class_copy, module_utilities);
        return 0;
    }
    // Succeeds only if src and its terminator fit within size bytes. Example: size 4 copies "abc"
    // and returns 1, while "abcd" is cut to "abc" and returns 0.
    for (int i = 0; i < size; ++i) {
        dest[i] = src[i];
        if (!src[i]) return 1;
    }
    dest[size - 1] = 0;
    tarv_text_buffer message;
    message.append("Error in safe_strcpy(), src overflow. String was: ->");
    message.append(src);
    message.append("<-");
    tarv_debug_log_flagged(message.c_str(), class_copy, module_utilities);
    return 0;
}

int base64_append(tarv_text_buffer& buffer, const unsigned char* data, int length)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!data) return 0;
    // Each 3-byte group gives four characters, and a short last group is padded with '='. Example:
    // length 4 gives one full group, then one byte encoded with two '='. A length of 0 or less
    // appends nothing.
    for (int i = 0; i < length && !buffer.full(); i += 3) {
        int left = length - i;
        unsigned group = static_cast<unsigned>(data[i]) << 16;
        if (left > 1) group |= static_cast<unsigned>(data[i + 1]) << 8;
        if (left > 2) group |= data[i + 2];
        char out[4] = {alphabet[(group >> 18) & 63], alphabet[(group >> 12) & 63],
                       left > 1 ? alphabet[(group >> 6) & 63] : '=', left > 2 ? alphabet[group & 63] : '='};
        for (char c : out) buffer.append_char(c);
    }
    // Reports 0 when the buffer reached its limit, since the output may then be cut short.
    return buffer.length < tarv_text_buffer::max_length ? 1 : 0;
}

int base64_append_text(tarv_text_buffer& buffer, const char* text)
{
    if (!text) return 0;
    return base64_append(buffer, reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

std::uint32_t tarv_hash_text(const char* text)
{
    if (!text) text = "";
    std::uint32_t h = 1564184925u;
    // Every byte is mixed in, then the four bytes of the length, lowest first, so a null text
    // hashes like an empty one.
    auto mix = [&h](unsigned char b) {
        h += b;
        h += h << 10;
        h ^= h >> 6;
    };
    std::uint32_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, ++length) mix(*p);
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<unsigned char>(length >> shift));
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

int tarv_hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string tarv_percent_escape(std::string_view text, bool keep_percent)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Example: byte 10 becomes "%0A", and '%' becomes "%25" unless keep_percent is set.
        if (c >= 32 && c <= 126 && (c != '%' || keep_percent)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string tarv_percent_unescape(const char* text)
{
    std::string out;
    // text must not be null. Because of the && order, p[2] is read only after p[1] proved to be a
    // hex digit, so reads never pass the terminator.
    for (const char* p = text; *p; ++p) {
        if (*p == '%' && tarv_hex_digit(p[1]) >= 0 && tarv_hex_digit(p[2]) >= 0) {
            out += static_cast<char>(tarv_hex_digit(p[1]) * 16 + tarv_hex_digit(p[2]));
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

int tarv_direction_angle(int dx, int dy)
{
    if (dx == 0 && dy == 0) return 90;
    // The 0.001 keeps a zero dx from dividing by zero, and 360/6.2832 turns radians into degrees
    // before rounding.
    double ratio = std::fabs(static_cast<double>(dy) / (dx + 0.001));
    int a = static_cast<int>(std::floor(std::atan(ratio) * 360.0 / 6.2832 + 0.5));
    int angle;
    // Example: dx=-3, dy=-3 gives a=45, so the angle is 45-180=-135, which wraps to 225.
    if (dx >= 0 && dy < 0)
        angle = -a;
    else if (dx < 0 && dy >= 0)
        angle = 180 - a;
    else if (dx < 0 && dy < 0)
        angle = a - 180;
    else
        angle = a;
    while (angle < 0) angle += 360;
    while (angle > 360) angle -= 360;
    return angle;
}
