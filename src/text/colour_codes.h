// The server's colours by name, the one place that knows their numbers.
// The ANSI parser reads the digits of "ESC[31m" as hexadecimal, so red
// arrives as 0x31 and white as 0x37; that code is what a style, a line's
// span, a rule's highlight and the logs keep. Everything past the parser
// asks for a colour by its name here.
#pragma once

#include <cstdint>

enum tarv_colour_code : std::uint8_t {
    colour_default = 0,  // the display's own
    colour_red = 0x31,
    colour_green = 0x32,
    colour_yellow = 0x33,
    colour_blue = 0x34,
    colour_magenta = 0x35,
    colour_cyan = 0x36,
    colour_white = 0x37,
};

// The named colours in the server's order: red, green, yellow, blue,
// magenta, cyan, white.
inline constexpr int tarv_colour_count = 7;

// A code's place in that order, or -1 for the default and unknown codes.
constexpr int tarv_colour_place(int code)
{
    return code >= colour_red && code <= colour_white ? code - colour_red : -1;
}

// The colour at a place in that order; white for a place out of range.
constexpr tarv_colour_code tarv_colour_at(int place)
{
    return place >= 0 && place < tarv_colour_count ? static_cast<tarv_colour_code>(colour_red + place) : colour_white;
}

// True for the default and the seven named colours.
constexpr bool tarv_colour_known(int code)
{
    return code == colour_default || tarv_colour_place(code) >= 0;
}
