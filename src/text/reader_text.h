// What the desktop's screen reader gets of a text display: the shown text
// (lines a rule hid left out) as its newest lines, each change to it in
// order (text removed, text inserted: only the new text, never the history
// again), and each new line to say. It follows the text model's change
// notice and reads the text through the model's own reading calls; the
// toolkit's bridge is the sink, and calls sync() once per received block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_changes.h"

class tarv_ansi_display;

// Texts are Latin-1 without control bytes: one byte is one character, so
// offsets and lengths count characters.
class tarv_reader_sink {
public:
    virtual ~tarv_reader_sink() = default;
    virtual void reader_removed(std::size_t offset, std::string_view text) = 0;
    virtual void reader_inserted(std::size_t offset, std::string_view text) = 0;
    // A line to say now.
    virtual void reader_announce(std::string_view text) = 0;
    // The text changed: sync() is due (the sink calls it soon, once).
    virtual void reader_pending() = 0;
};

class tarv_reader_text : public tarv_text_observer {
public:
    struct options {
        // Complete lines the reader's text keeps; older ones are removed.
        std::size_t max_lines = 500;
        // New lines are said (asked at every sync; unset: always).
        std::function<bool()> announce;
        // Said lines at once: beyond that the oldest are skipped, and
        // "skipped N lines" is said first.
        std::size_t max_announced = 100;
    };

    tarv_reader_text(tarv_ansi_display& display, tarv_reader_sink& sink, options opts);
    ~tarv_reader_text() override;
    tarv_reader_text(const tarv_reader_text&) = delete;
    tarv_reader_text& operator=(const tarv_reader_text&) = delete;

    void text_changed(const tarv_text_change& change) override;

    // Tells the sink what changed since the last sync. A last line without
    // its line end may still grow: it is said only with flush_partial.
    // True when such a line waits to be said.
    bool sync(bool flush_partial = false);
    // The text as the reader has it, brought up to date first.
    const std::string& text();
    // The display is being destroyed (its text is gone already): nothing
    // of it is touched any more, not even to stop listening.
    void display_gone() { display_gone_ = true; }

private:
    // Calls out(position, character) for each character the reader gets of
    // stored [from, to): shown text only, tabs as blanks, control bytes
    // left out.
    template <class F>
    void read_shown(std::uint64_t from, std::uint64_t to, F&& out) const;
    // Appends what the reader gets of [from, to) to text, noting where each
    // line after a line end begins; at_start: text begins the reader's text.
    // Of more than keep_lines new lines only about the newest keep_lines are
    // kept (a flood between two syncs is megabytes); then the stored
    // position where the kept text begins is returned, and what text held
    // before is gone too.
    std::optional<std::uint64_t> append_shown(std::uint64_t from, std::uint64_t to, std::string& text,
                                              std::deque<std::pair<std::uint64_t, std::size_t>>& starts,
                                              bool at_start, std::size_t keep_lines) const;
    // append_shown into added for the text after told_: when it dropped
    // lines, told_ goes as a whole and begin_ moves to what was kept.
    void append_new(std::uint64_t from, std::uint64_t to, std::string& added,
                    std::deque<std::pair<std::uint64_t, std::size_t>>& added_starts);
    void rebuild();
    void trim_into(std::string& added, std::deque<std::pair<std::uint64_t, std::size_t>>& added_starts);
    bool announce_new(bool flush_partial);
    bool quiet(std::uint64_t position) const;

    tarv_ansi_display& display_;
    tarv_reader_sink& sink_;
    options options_;
    std::string told_;              // the text as the sink was told it
    std::uint64_t begin_ = 0;       // stored position where told_ begins
    std::uint64_t end_ = 0;         // stored text up to here is in told_
    std::uint64_t said_ = 0;        // stored text up to here was said (or passed over)
    // For each line end in told_: the stored position and the offset in
    // told_ of the line after it.
    std::deque<std::pair<std::uint64_t, std::size_t>> line_starts_;
    // Stored ranges of the player's own commands echoed: shown, not said.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> quiet_;
    bool pending_ = false;
    bool cleared_ = false;
    std::uint64_t cleared_at_ = 0;
    bool changed_ = false;  // hidden or shown text where told_ lies
    bool display_gone_ = false;
};
