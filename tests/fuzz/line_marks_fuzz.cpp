// Arbitrary bytes through a display whose lines a listener marks as their
// own bytes say (hidden, coloured ranges anywhere, in colours that exist or
// not), fed in arbitrary pieces at arbitrary widths, with hidden lines shown
// and hidden again, the log read with and without them, and a search.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "draw/bitmap.h"
#include "draw/font.h"
#include "fuzz_display.h"
#include "text/ansi_display.h"
#include "text/text_search.h"

namespace {

// Hides a line whose first byte is odd; colours the ranges its bytes name,
// far past the line's end and in colours that do not exist included.
class marking_listener : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        const std::string_view t = line.text;
        if (t.empty()) return;
        line.marks->hidden = (t[0] & 1) != 0;
        for (std::size_t i = 0; i + 3 < t.size() && i < 24; i += 4) {
            const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(t[i + k]); };
            line.marks->highlights.push_back(
                tarv_line_highlight{b(0), b(1), static_cast<std::uint8_t>(48 + b(2) % 9), b(3), static_cast<std::uint8_t>(b(2) % 3 == 0 ? 0 : 48 + b(3) % 9)});
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    // Header: width (2 bytes), height, mode flags. Sizes stay small enough
    // that clearing the surfaces does not outweigh the text.
    int width = 1 + ((data[0] << 8 | data[1]) % 400);
    int height = 1 + data[2] % 160;
    std::uint8_t flags = data[3];
    data += 4;
    size -= 4;

    tarv_ansi_display& display = fresh_display(flags & 1, width, height);
    if (flags & 2) display.set_wrap(0);
    if (flags & 4) display.suspend_updates();
    static marking_listener marker;
    static tarv_line_feed marked;
    if (marked.empty()) marked.add(&marker);
    display.set_line_feed(&marked, tarv_line_place::main);
    display.set_show_hidden(false);

    // Piece lengths come from the data itself so splits land anywhere.
    std::size_t at = 0;
    int step = 0;
    while (at < size) {
        std::size_t piece = 1 + (data[at] % 61);
        if (piece > size - at) piece = size - at;
        display.process_ansi_text(reinterpret_cast<const char*>(data + at), piece);
        at += piece;
        switch (++step % 7) {
        case 1: display.refresh_display(); break;
        case 2: display.page_up(); break;
        case 3: display.scroll_lines_down(2); break;
        case 4: if (flags & 8) display.set_size(1 + (width * 3) % 400, height); break;
        case 5: display.on_wheel(static_cast<int>(piece) - 30, 120); break;
        case 6:
            display.text.animation_callback(20);
            display.set_show_hidden(piece % 2 == 0);
            break;
        default: break;
        }
    }
    if (flags & 4) display.resume_updates();
    if (flags & 16) display.flush_partial_line();
    std::string log;
    for (bool hidden : {false, true}) {
        display.for_each_render_run([&](const tarv_render_run_view& run) { log += display.run_text(run); }, hidden);
        display.set_show_hidden(hidden);
        tarv_text_search search;
        search.set_needle(display.text, "a");
        search.run_to_end(display.text);
        tarv_search_hit hit;
        if (search.count() > 0) search.locate(display.text, 0, &hit);
    }
    display.text.paint();
    display.paint();
    if (flags & 32) display.clear_display();
    remove_from_animation_list(&display.text);
    return 0;
}
