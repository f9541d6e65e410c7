/*
 * Converts Latin-1 text to UTF-8 byte by byte for screen readers, turning tabs (and line ends
 * unless kept) into blanks and dropping the control bytes below 32 and from 127 to 159.
 */
#include "draw/accessible_text.h"

std::string tarv_accessible_utf8(std::string_view latin1, bool keep_line_ends)
{
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out.push_back(keep_line_ends ? '\n' : ' ');
        } else if (c == '\t') {
            out.push_back(' ');
        } else if (c < 32 || (c >= 127 && c < 160)) {
            continue;
        } else if (c < 128) {
            out.push_back(ch);
        } else {
            // Each Latin-1 byte is its own code point below 256, so two UTF-8 bytes always
            // suffice: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xc0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}
