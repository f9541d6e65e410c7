// A display made once per fuzz target and reset to as-made for each input:
// making one (its line table above all) costs far more than most inputs do.
#pragma once

#include "draw/font.h"
#include "text/ansi_display.h"

namespace {

struct reused_displays {
    tarv_font font{tarv_font_desc{}};
    tarv_ansi_display normal{&font, 0, 0, 100, 100};
    tarv_ansi_display popup{&font, 0, 0, 100, 100};
    reused_displays() { popup.set_popup_mode(); }
};

tarv_ansi_display& fresh_display(bool popup_mode, int width, int height)
{
    static reused_displays displays;
    tarv_ansi_display& display = popup_mode ? displays.popup : displays.normal;
    // As just made: no half-read escape, no held line, wrapping, no text,
    // this size, following the newest line.
    display.reset_parser();
    if (display.has_partial_line()) display.flush_partial_line();
    display.text.set_wrap(true);
    display.clear_display();
    display.set_size(width, height);
    display.unfreeze_scrolling();
    display.scroll_to_end();
    return display;
}

}  // namespace
