// The text model of a text display: every byte appended since the last clear
// with the runs of its styles, the marks the player's rules put on it
// (hidden, restyled), and the one notice that tells whoever shows or reads
// the text what changed. It knows nothing of lines, widths or the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/color.h"
#include "text/text_changes.h"
#include "text/text_store.h"

// The style of a run of text in 16 bits. Palette styles name a colour code,
// attributes and the palette they were received in, and resolve to pixels
// only when drawn, so a run costs no full colour; direct styles carry a
// colour of their own (4 bits a channel) for text appended outside the
// ANSI interpreter.
using tarv_run_style = std::uint16_t;
namespace tarv_style {
constexpr tarv_run_style direct = 0x8000;   // bits 0-11: red, green, blue, 4 bits each
constexpr tarv_run_style attr_mask = 0x000f;  // attribute flags >> 1: blink, bright, dim, reverse
constexpr int row_shift = 4;                  // bits 4-7: palette row, 8 for an unknown code
constexpr int palette_shift = 8;              // bits 8-9: the palette the colour was taken from
constexpr int background_shift = 10;          // bits 10-12: background row + 1; 0 the display's own
constexpr tarv_run_style hidden = 0x2000;     // a line the player's rules hid
constexpr tarv_run_style cut = 0x4000;        // beyond what one append keeps: never shown
constexpr int unknown_row = 8;

// A palette style; a colour code outside 0 and 49-55 is kept as unknown.
tarv_run_style make(int palette, int color_code, int attributes, int background_code = 0);
tarv_run_style make_direct(const tarv_color& color);
// Colour code and attribute flags of a palette style (code -1: unknown).
int color_code(tarv_run_style style);
int attributes(tarv_run_style style);
// The colour code of a rule's background (49-55), 0 for the display's own.
int background_code(tarv_run_style style);
// What the run is drawn in; background false: the display's own.
tarv_color foreground(tarv_run_style style);
bool background(tarv_run_style style, tarv_color* color);
// Equal for styles of the same pixels and attributes: text in one may join
// a run of the other.
std::uint64_t look(tarv_run_style style);
}  // namespace tarv_style

// Where a run begins in the text store, and its style. A run ends where the
// next one begins. Records carry no member initialisers: pages of them are
// allocated without touching the memory, so unused slots cost nothing.
struct tarv_text_run {
    std::uint64_t packed;  // start << 16 | style
    std::uint64_t start() const { return packed >> 16; }
    tarv_run_style style() const { return static_cast<tarv_run_style>(packed & 0xffff); }
    static tarv_text_run make(std::uint64_t start, tarv_run_style style) { return {start << 16 | style}; }
};

inline std::uint32_t tarv_pack_color(const tarv_color& c)
{
    return (static_cast<std::uint32_t>(c.red & 0xff) << 16) | (static_cast<std::uint32_t>(c.green & 0xff) << 8) |
           static_cast<std::uint32_t>(c.blue & 0xff);
}
inline tarv_color tarv_unpack_color(std::uint32_t v)
{
    return tarv_color{static_cast<std::int32_t>((v >> 16) & 0xff), static_cast<std::int32_t>((v >> 8) & 0xff),
                      static_cast<std::int32_t>(v & 0xff)};
}

// Printable stand-ins for the bytes 128-255.
extern const char high_char_map[128];

class tarv_text_model {
public:
    static constexpr int max_append = 5999;

    // Stores text in the current style and tells it as appended. One append
    // shows at most max_append characters (tabs counted as their blanks);
    // the rest is stored, never shown.
    void append(const char* text, std::size_t length);
    // The text is gone. While held, the old text stays readable (and shown)
    // until release.
    void clear();
    // While held, appended text is stored and told but a view keeps showing
    // what it had; release makes the stored text the model's text again.
    void hold()
    {
        tell_appends();
        held_ = true;
    }
    void release();
    bool held() const { return held_; }

    // Marks stored [from, to) hidden (shown again only by set_show_hidden).
    void hide(std::uint64_t from, std::uint64_t to);
    // Draws [from, to) in a style of its own (keeping hidden marks).
    void restyle(std::uint64_t from, std::uint64_t to, tarv_run_style style);
    // Hidden text is shown (true) or left out again.
    void set_show_hidden(bool show);
    bool show_hidden() const { return show_hidden_; }
    // A view laid the same text out anew: told to the others as rewrapped.
    void tell_rewrapped();

    // Text appended from now on.
    void set_style(tarv_run_style style);
    tarv_run_style style() const { return style_; }
    // The tab column of the next byte appended.
    int column() const { return column_; }

    // Whoever shows or reads the text hears here what changed in it, in the
    // order they began listening.
    void observe(tarv_text_observer* observer) { changes_.add(observer); }
    void unobserve(tarv_text_observer* observer) { changes_.remove(observer); }

    // While a batch is open, appends are told as one when it closes: a
    // block of text with a colour change every few words costs whoever
    // listens one notice, not dozens. Any other change tells the appends
    // before it first, so the order of changes stays as it happened; only
    // new colours for text not told yet are told with it.
    // Batches nest; the outermost tells.
    class append_batch {
    public:
        explicit append_batch(tarv_text_model& model) : model_(model) { ++model_.batch_depth_; }
        ~append_batch()
        {
            if (--model_.batch_depth_ == 0) model_.tell_appends();
        }
        append_batch(const append_batch&) = delete;
        append_batch& operator=(const append_batch&) = delete;

    private:
        tarv_text_model& model_;
    };
    // Tells the appends of an open batch now (the batch goes on).
    void tell_appends()
    {
        if (!appends_untold_) return;
        appends_untold_ = false;
        tell(tarv_text_change_kind::appended, untold_from_, store_.stream_end());
    }

    // Reading.
    const tarv_text_arena& store() const { return store_; }
    std::uint64_t end() const { return store_.stream_end(); }
    // Where the text begins (before it: text cleared while held).
    std::uint64_t begin() const { return text_begin_; }
    // Where the shown text begins: leading newlines after a clear are
    // stored (the log has them), never shown.
    std::uint64_t shown_begin() const { return text_begin_ + skipped_newlines_; }
    std::size_t run_count() const { return runs_.size(); }
    const tarv_text_run& run(std::size_t i) const { return runs_[i]; }
    std::uint64_t run_end(std::size_t i) const { return i + 1 < runs_.size() ? runs_[i + 1].start() : end(); }
    // Index of the run holding stored position p (0 when there is none).
    std::size_t run_at(std::uint64_t position) const;
    bool style_shown(tarv_run_style style) const
    {
        return !(style & tarv_style::cut) && (show_hidden_ || !(style & tarv_style::hidden));
    }
    // The player sees the byte at p (not hidden, not cut, not a skipped newline).
    bool position_shown(std::uint64_t position) const;
    // The same for a position of run i, without looking the run up.
    bool position_shown(std::uint64_t position, std::size_t i) const;
    // Every stored byte of [from, to) is shown.
    bool all_shown(std::uint64_t from, std::uint64_t to) const;
    // Nothing hidden or cut is stored from here on.
    std::uint64_t masked_end() const { return masked_runs_ == 0 ? 0 : masked_end_; }
    // Changes whenever the text is cleared.
    unsigned generation() const { return generation_; }
    // Appends since the last clear.
    std::size_t append_count() const { return append_count_; }

    std::size_t bytes_reserved() const;
    // Off: old text is never sealed (tests compare sealed and plain stores).
    void set_sealing(bool on);

private:
    void tell(tarv_text_change_kind kind, std::uint64_t from, std::uint64_t to)
    {
        changes_.tell(tarv_text_change{kind, from, to});
    }
    // The run starting at stored position p, split off the run holding it;
    // run_count() for the end of the store.
    std::size_t split_run(std::uint64_t position);
    // Gives the runs of [from, to) the styles change(old style) returns;
    // false when the range holds no stored text.
    template <class F>
    bool restyle_runs(std::uint64_t from, std::uint64_t to, F&& change);
    void push_run(std::uint64_t start, tarv_run_style style, std::uint64_t look);

    tarv_text_notice changes_;
    int batch_depth_ = 0;
    bool appends_untold_ = false;
    std::uint64_t untold_from_ = 0;  // where the appends not yet told begin
    tarv_text_arena store_;
    tarv_paged_array<tarv_text_run, 14, true> runs_;
    // First start of each page of runs, kept plain: a lookup by position
    // unpacks one sealed page, not a dozen.
    std::vector<std::uint64_t> run_page_start_;
    tarv_run_style style_ = tarv_style::direct | 0x0fff;
    std::uint64_t style_look_ = tarv_style::look(tarv_style::direct | 0x0fff);
    std::uint64_t last_run_look_ = 0;
    std::uint64_t text_begin_ = 0;
    std::uint64_t skipped_newlines_ = 0;  // leading newlines after text_begin_, never shown
    bool skip_leading_newlines_ = true;
    int column_ = 0;
    std::size_t masked_runs_ = 0;    // hidden or cut runs: some text is not shown
    std::uint64_t masked_end_ = 0;   // no hidden or cut text is stored from here on
    std::size_t append_count_ = 0;
    bool held_ = false;
    bool show_hidden_ = false;
    unsigned generation_ = 0;
};
