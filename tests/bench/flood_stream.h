// What the flood benchmarks share: the reference stream of game text
// (TESSEL_STREAM, default /tmp/stream.bin, as game_stream.py 20 writes it)
// and a font of solid 8 x 14 glyphs for the display it goes through.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "draw/bitmap.h"
#include "draw/font.h"

// Empty when there is no file.
inline const std::string& reference_stream()
{
    static const std::string data = [] {
        const char* path = std::getenv("TESSEL_STREAM");
        std::ifstream in(path ? path : "/tmp/stream.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return data;
}

inline std::unique_ptr<tarv_font> flood_font()
{
    auto font = std::make_unique<tarv_font>(tarv_font_desc{});
    for (int c = 32; c <= 126; ++c) {
        auto glyph = std::make_unique<tarv_bitmap>(8, 14);
        glyph->Clear(color_white);
        font->set_glyph(c, std::move(glyph));
    }
    return font;
}
