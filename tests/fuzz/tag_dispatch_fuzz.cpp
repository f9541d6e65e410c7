// Feeds arbitrary tag names and payloads to the dispatcher with a host that
// has real main and popup displays. Each input is a series of tags: a name
// byte (a known name, or raw bytes up to a zero), then the data up to the
// next zero byte. The values stay in their bounds and text always has a
// target.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "connection/tag_dispatch.h"
#include "draw/bitmap.h"
#include "draw/font.h"
#include "text/ansi_display.h"

namespace {

// A pick byte below 0xc0 indexes this table modulo its size. Since 192 pick values exceed the
// table's length, every name here can be chosen. Example: pick 0x05 gives "combat".
const char* const names[] = {
    "login", "map",  "walkfail", "dirs",          "areaname", "combat", "ncombat", "uuid",   "enemyhp",
    "group", "xpp",  "event",    "hp",            "sound",    "bclear", "window_create", "append", "unappend",
    "chdiv", "chudiv", "divert", "undivert", "config", "skystate", "icons", "bf3", "b12", "bf0", "bx",
};

// Gives printable ASCII (32 to 126) a 6 by 10 glyph cleared to white, so the displays have a glyph
// for every printable byte when tags write text. The font is built once per process, in the static
// below.
std::unique_ptr<tarv_font> make_font()
{
    auto font = std::make_unique<tarv_font>(tarv_font_desc{});
    for (int c = 32; c <= 126; ++c) {
        auto glyph = std::make_unique<tarv_bitmap>(6, 10);
        glyph->Clear(color_white);
        font->set_glyph(c, std::move(glyph));
    }
    return font;
}

// Implements the host with no-op UI calls. It keeps only what the checks read afterwards: the play
// state, the tag settings, the status values, a main and a popup display, and the current output
// target.
struct fuzz_host : tarv_tag_host {
    // Main is 300 by 100 and popup is 200 by 80, both at the origin; both share the one font.
    explicit fuzz_host(const tarv_font* font) : main(font, 0, 0, 300, 100), popup(font, 0, 0, 200, 80) {}

    int state = 0;
    tarv_tag_settings settings;
    tarv_status_values values;
    tarv_ansi_display main;
    tarv_ansi_display popup;
    // Text starts on main. Tags may move it to the popup through set_output_target, and
    // start_afresh moves it back.
    tarv_ansi_display* output = &main;

    // Back to a just-made host. The host and its displays are made once:
    // making two displays per input would cost more than the input.
    void start_afresh()
    {
        state = 0;
        settings = {};
        values = tarv_status_values{};
        // Each display is undone in turn: suspended updates are resumed, the parser state is
        // dropped, a partial line is flushed, wrapping is turned back on, the contents are
        // cleared, and scrolling is unfrozen and moved to the end. Without this, one input's
        // leftovers would change how the next input behaves.
        for (tarv_ansi_display* d : {&main, &popup}) {
            if (d->updates_suspended()) d->resume_updates();
            d->reset_parser();
            if (d->has_partial_line()) d->flush_partial_line();
            d->text.set_wrap(true);
            d->clear_display();
            d->unfreeze_scrolling();
            d->scroll_to_end();
            // The display's text also leaves the animation list, so no earlier input's entry
            // carries into this one.
            remove_from_animation_list(&d->text);
        }
        output = &main;
    }

    int play_state() const override { return state; }
    void set_play_state(int s) override { state = s; }
    void set_title(const char*) override {}
    void select_history_set(int) override {}
    void mark_status_dirty() override {}
    void relayout() override {}
    void show_panel(tarv_config_panel, bool) override {}
    void set_status_display_bars(bool, bool, bool) override {}
    tarv_tag_settings tag_settings() const override { return settings; }
    void switch_character_config(const char*) override {}
    void clear_password_mode() override {}
    void set_uuid(const char*) override {}
    // Reports 2^40 ms (1,099,511,627,776) since the last ping. The ping_average check below then
    // shows that even this elapsed time stays within value_limit.
    std::int64_t ping_stopwatch_ms() const override { return 1LL << 40; }
    tarv_status_values& status_values() override { return values; }
    void redraw_status_display() override {}
    void redraw_status_bar() override {}
    void show_status_display(bool) override {}
    void clear_status_display_enemy_flag() override {}
    tarv_ansi_display& main_text_display() override { return main; }
    tarv_ansi_display* output_target() const override { return output; }
    void set_output_target(tarv_ansi_display* d) override { output = d; }
    tarv_ansi_display* find_popup_display(const char* name) override
    {
        // Only names starting with 'p' find the popup; any other name gets nullptr, which
        // exercises the dispatcher's paths for unknown windows.
        return name[0] == 'p' ? &popup : nullptr;
    }
};

void check(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Statics are destroyed in reverse order, so host (and its displays holding the font pointer)
    // goes before font.
    static std::unique_ptr<tarv_font> font = make_font();
    static fuzz_host host(font.get());
    host.start_afresh();
    std::size_t at = 0;
    while (at < size) {
        // The low three bits turn three settings on or off for this one tag. Example: pick 5 sets
        // colorflash and exp_display and clears enemy_hpbar.
        std::uint8_t pick = data[at++];
        host.settings.colorflash_enable = pick & 1;
        host.settings.enemy_hpbar_enable = pick & 2;
        host.settings.exp_display = pick & 4;
        std::string name;
        if (pick < 0xc0) {
            name = names[pick % std::size(names)];
        } else {
            while (at < size && data[at] != 0 && name.size() < 63) name.push_back(static_cast<char>(data[at++]));
            // Skips the zero that ended the raw name. At the end of input there is nothing to
            // skip, and the payload is then empty.
            if (at < size) ++at;
        }
        std::string payload;
        while (at < size && data[at] != 0 && payload.size() < 14999) payload.push_back(static_cast<char>(data[at++]));
        // The payload can hold no zero byte, because a zero ends it. So c_str() and the size
        // passed here describe the same bytes, capped at 14999.
        if (at < size) ++at;
        process_tagged_data(host, name.c_str(), payload.c_str(), static_cast<int>(payload.size()));

        // Text keeps a target, and a popup only stays frozen while it is the target.
        check(host.output == &host.main || host.output == &host.popup);
        check(!host.main.updates_suspended());
        check(!host.popup.updates_suspended() || host.output == &host.popup);

        // The value bounds are checked after every tag, not just at the end, so a value that
        // leaves its range and comes back is still caught.
        const tarv_status_values& v = host.values;
        const int limit = tarv_status_values::value_limit;
        for (int x : {v.hp, v.hp_max, v.mana, v.mana_max, v.move, v.move_max, v.enemy_percent})
            check(x >= -limit && x <= limit);
        for (int i = 0; i < tarv_status_values::exp_count; ++i) {
            check(v.exp[i] >= -limit && v.exp[i] <= limit);
            // Beyond the bounds, experience entries must never rise from one index to the next.
            if (i > 0) check(v.exp[i - 1] >= v.exp[i]);
        }
        check(v.enemy_name.size() <= static_cast<std::size_t>(tarv_status_values::max_enemy_name));
        for (int icon : v.icons) check(icon == 0 || icon == 1);
        check(v.ping_count >= 0 && v.ping_count <= tarv_status_values::ping_sample_count);
        check(v.ping_average >= 0 && v.ping_average <= limit);
        check(v.exit_mask >= 0 && v.exit_mask <= tarv_status_values::exit_mask_bits);
        check(v.directions_enabled == 0 || v.directions_enabled == 1);
        // Whatever play state a tag sets must stay within 0 to 3.
        check(host.state >= 0 && host.state <= 3);
    }
    return 0;
}
