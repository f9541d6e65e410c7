/*
 * Keeps a plain copy of a display's shown text for a reader. told_ holds the newest max_lines
 * shown lines as the sink was told them, and line_starts_ pairs the store position after each line
 * end with its offset in told_. Change notices only set flags and ask the sink once, through
 * reader_pending, for a sync. sync then applies a clear, a re-read after hiding or showing, and
 * new text, telling the sink each removal and insertion, and finally announces new lines. begin_,
 * end_ and said_ are store positions: where told_ starts, how far it was read and how far it was
 * said.
 */
#include "text/reader_text.h"

#include <algorithm>

#include "text/ansi_display.h"

namespace {

// A line worth saying holds a letter or a digit: separators and box edges
// alone stay in the text but are not read out.
bool has_words(std::string_view line)
{
    // One letter or digit is enough; besides ASCII, only the bytes above 127 that the test lists
    // count.
    for (char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xaa || c == 0xb5 ||
            c == 0xba || (c >= 0xc0 && c != 0xd7 && c != 0xf7))
            return true;
    }
    return false;
}

// Strips spaces only; read_shown has already turned tabs into spaces, so tab indentation goes too.
std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    return line;
}

}  // namespace

tarv_reader_text::tarv_reader_text(tarv_ansi_display& display, tarv_reader_sink& sink, options opts)
    : display_(display), sink_(sink), options_(std::move(opts))
{
    // A zero setting is raised to one, so the newest line is still kept and said.
    options_.max_lines = std::max<std::size_t>(options_.max_lines, 1);
    options_.max_announced = std::max<std::size_t>(options_.max_announced, 1);
    // What the display holds already is the reader's from the start, not news.
    const tarv_textctrl& text = display_.text;
    begin_ = end_ = said_ = text.text_begin();
    display_.text.observe(this);
    // told_ and line_starts_ are moved out and handed to trim_into as new text while told_ is
    // empty, so trimming to max_lines tells the sink nothing. append_shown drops lines in batches
    // and can leave up to twice max_lines less one.
    if (text.text_store().stream_end() > end_) {
        // Trimmed before it is the reader's: the sink was told none of it.
        if (const auto kept_from = append_shown(end_, text.text_store().stream_end(), told_, line_starts_, true,
                                                options_.max_lines))
            begin_ = *kept_from;
        // said_ moves to the end too, so text present before the reader is not announced.
        end_ = said_ = text.text_store().stream_end();
        std::string held = std::move(told_);
        told_.clear();
        std::deque<std::pair<std::uint64_t, std::size_t>> starts = std::move(line_starts_);
        line_starts_.clear();
        trim_into(held, starts);
        told_ = std::move(held);
        line_starts_ = std::move(starts);
    }
}

tarv_reader_text::~tarv_reader_text()
{
    if (!display_gone_) display_.text.unobserve(this);
}

void tarv_reader_text::text_changed(const tarv_text_change& change)
{
    switch (change.kind) {
    case tarv_text_change_kind::appended:
        // The echo of the player's own command: the typing was heard already.
        if (display_.line_origin() == tarv_line_origin::command) {
            // Consecutive echoes extend the last quiet range: [10,14) then [14,20) become [10,20).
            if (!quiet_.empty() && quiet_.back().second == change.from)
                quiet_.back().second = change.to;
            else
                quiet_.emplace_back(change.from, change.to);
        }
        break;
    case tarv_text_change_kind::hidden:
    case tarv_text_change_kind::shown:
        // Only text already read can change what told_ holds; a change past end_ is picked up when
        // appended.
        if (change.from < end_) changed_ = true;
        break;
    case tarv_text_change_kind::cleared:
        cleared_ = true;
        cleared_at_ = change.from;
        // A clear outranks an earlier hide or show, and the echo ranges before it are gone.
        changed_ = false;
        quiet_.clear();
        break;
    case tarv_text_change_kind::restyled:
    case tarv_text_change_kind::rewrapped: return;  // the same characters
    }
    // Every kind but restyled and rewrapped reaches here; the sink is asked once until sync clears
    // pending_.
    if (pending_) return;
    pending_ = true;
    sink_.reader_pending();
}

template <class F>
void tarv_reader_text::read_shown(std::uint64_t from, std::uint64_t to, F&& out) const
{
    const tarv_textctrl& text = display_.text;
    from = std::max(from, text.text_begin());
    to = std::min(to, text.text_store().stream_end());
    // With no runs, the whole range is read as shown.
    std::size_t run = text.run_count() > 0 ? text.run_at(from) : 0;
    // Neighbouring shown runs are read as one stretch: a flood's lines have
    // several runs each, and the rules' colours more.
    std::uint64_t stretch = from;
    auto read = [&](std::uint64_t begin, std::uint64_t end) {
        std::uint64_t at = begin;
        text.text_store().for_each_piece(begin, end - begin, [&](const char* bytes, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, ++at) {
                const auto c = static_cast<unsigned char>(bytes[i]);
                // Line ends pass, tabs become one space, and bytes below 32 or from 127 to 159 are
                // dropped; each character carries its store position.
                if (c == '\n')
                    out(at, '\n');
                else if (c == '\t')
                    out(at, ' ');
                else if (c >= 32 && (c < 127 || c >= 160))
                    out(at, static_cast<char>(c));
            }
        });
    };
    std::uint64_t p = from;
    while (p < to) {
        std::uint64_t stop = to;
        bool shown = true;
        if (run < text.run_count()) {
            // A gap before the next run counts as shown; the run itself is reached on the next
            // pass.
            if (text.run(run).start() > p) {
                stop = std::min(to, text.run(run).start());
            } else {
                stop = std::min(to, text.run_end(run));
                ++run;
                // A run ending at or before p adds nothing, so the next one is tried.
                if (stop <= p) continue;
                // One style for the whole run; its last byte is asked, as
                // the line ends before the text are never shown.
                shown = text.position_shown(stop - 1, run - 1);
            }
        }
        // A hidden run ends the stretch, which is read, and the next starts after it: [0,5) shown,
        // [5,8) hidden, [8,12) shown read as [0,5) and [8,12).
        if (!shown) {
            if (stretch < p) read(stretch, p);
            stretch = stop;
        }
        p = stop;
    }
    if (stretch < p) read(stretch, p);
}

std::optional<std::uint64_t> tarv_reader_text::append_shown(std::uint64_t from, std::uint64_t to, std::string& text,
                                                           std::deque<std::pair<std::uint64_t, std::size_t>>& starts,
                                                           bool at_start, std::size_t keep_lines) const
{
    const std::size_t held = starts.size();
    std::optional<std::uint64_t> kept_from;
    // Line ends before any text are never shown either.
    bool leading = at_start && text.empty();
    read_shown(from, to, [&](std::uint64_t at, char c) {
        if (c == '\n' && leading) return;
        leading = false;
        text.push_back(c);
        if (c != '\n') return;
        // Each entry gives where the next line starts, both in the store and in text.
        starts.emplace_back(at + 1, text.size());
        // Dropped in batches, so each byte moves at most once or twice.
        if (starts.size() - held < 2 * keep_lines) return;
        // With keep_lines 3, at the sixth line end three lines go: text through the third line end
        // is erased, kept_from is the position after it, and the three offsets left shrink by the
        // erased length.
        const std::size_t drop = starts.size() - keep_lines;
        const std::size_t cut = starts[drop - 1].second;
        kept_from = starts[drop - 1].first;
        text.erase(0, cut);
        starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(drop));
        for (auto& start : starts) start.second -= cut;
    });
    return kept_from;
}

void tarv_reader_text::append_new(std::uint64_t from, std::uint64_t to, std::string& added,
                                  std::deque<std::pair<std::uint64_t, std::size_t>>& added_starts)
{
    // Leading line ends are skipped only while nothing has been told.
    const auto kept_from = append_shown(from, to, added, added_starts, told_.empty(), options_.max_lines);
    if (!kept_from) return;
    // Lines newer than the whole of told_ were dropped: none of it stays.
    begin_ = *kept_from;
    line_starts_.clear();
    if (!told_.empty()) {
        const std::string gone = std::move(told_);
        told_.clear();
        sink_.reader_removed(0, gone);
    }
}

void tarv_reader_text::trim_into(std::string& added, std::deque<std::pair<std::uint64_t, std::size_t>>& added_starts)
{
    // Only complete lines count; an unfinished last line has no entry.
    const std::size_t lines = line_starts_.size() + added_starts.size();
    if (lines <= options_.max_lines) return;
    std::size_t drop = lines - options_.max_lines;
    // The oldest go from told_ first. With max_lines 100, 90 told and 30 new, 20 told lines are
    // removed in one removal at offset 0, and all 30 new ones stay.
    const std::size_t from_told = std::min(drop, line_starts_.size());
    if (from_told > 0) {
        const std::size_t cut = line_starts_[from_told - 1].second;
        begin_ = line_starts_[from_told - 1].first;
        const std::string gone = told_.substr(0, cut);
        told_.erase(0, cut);
        line_starts_.erase(line_starts_.begin(), line_starts_.begin() + static_cast<std::ptrdiff_t>(from_told));
        for (auto& start : line_starts_) start.second -= cut;
        sink_.reader_removed(0, gone);
        drop -= from_told;
    }
    if (drop == 0) return;
    // The new text alone is more than is kept: it is told only from the
    // first line kept, and what is left of the old goes.
    if (!told_.empty()) {
        const std::string gone = std::move(told_);
        told_.clear();
        sink_.reader_removed(0, gone);
    }
    const std::size_t cut = added_starts[drop - 1].second;
    // begin_ moves to the first kept new line; the caller then tells the sink what is left of
    // added as an insertion.
    begin_ = added_starts[drop - 1].first;
    added.erase(0, cut);
    added_starts.erase(added_starts.begin(), added_starts.begin() + static_cast<std::ptrdiff_t>(drop));
    for (auto& start : added_starts) start.second -= cut;
}

void tarv_reader_text::rebuild()
{
    std::string now;
    std::deque<std::pair<std::uint64_t, std::size_t>> starts;
    if (const auto kept_from = append_shown(begin_, end_, now, starts, true, options_.max_lines))
        begin_ = *kept_from;
    // One change: what lies between the common start and the common end.
    std::size_t same_start = 0;
    while (same_start < now.size() && same_start < told_.size() && now[same_start] == told_[same_start]) ++same_start;
    std::size_t same_end = 0;
    // Bounded by what follows the common start, so prefix and suffix never overlap in either
    // string.
    while (same_end < now.size() - same_start && same_end < told_.size() - same_start &&
           now[now.size() - 1 - same_end] == told_[told_.size() - 1 - same_end])
        ++same_end;
    const std::string gone = told_.substr(same_start, told_.size() - same_start - same_end);
    const std::string came = now.substr(same_start, now.size() - same_start - same_end);
    // Told as it happens: the text is at each step what the sink was told.
    if (!gone.empty()) {
        told_.erase(same_start, gone.size());
        sink_.reader_removed(same_start, gone);
    }
    told_ = std::move(now);
    line_starts_ = std::move(starts);
    if (!came.empty()) sink_.reader_inserted(same_start, came);
    std::string none;
    std::deque<std::pair<std::uint64_t, std::size_t>> no_starts;
    // Text shown again can take told_ past max_lines; trimming with no new text cuts told_'s
    // oldest lines.
    trim_into(none, no_starts);
}

bool tarv_reader_text::quiet(std::uint64_t position) const
{
    for (const auto& range : quiet_)
        if (position >= range.first && position < range.second) return true;
    return false;
}

bool tarv_reader_text::sync(bool flush_partial)
{
    // Cleared first, so a change made while the sink is being told asks for another sync.
    pending_ = false;
    // Once the display is gone nothing is read.
    if (display_gone_) return false;
    const tarv_textctrl& text = display_.text;
    const std::uint64_t stored_end = text.text_store().stream_end();
    if (!cleared_ && stored_end < end_) {
        // The store is shorter than what was read: it was replaced unseen.
        cleared_ = true;
        cleared_at_ = text.text_begin();
    }
    if (cleared_) {
        cleared_ = false;
        changed_ = false;
        if (!told_.empty()) {
            const std::string gone = std::move(told_);
            told_.clear();
            sink_.reader_removed(0, gone);
        }
        line_starts_.clear();
        begin_ = end_ = said_ = cleared_at_;
    }
    // Rebuilt before new text joins, so told_ matches what lies between begin_ and end_ when it
    // does.
    if (changed_) {
        changed_ = false;
        rebuild();
    }
    if (stored_end > end_) {
        std::string added;
        std::deque<std::pair<std::uint64_t, std::size_t>> starts;
        append_new(end_, stored_end, added, starts);
        end_ = stored_end;
        // Trimmed before insertion, so the sink hears old lines removed first, and offsets in
        // starts stay relative to added.
        trim_into(added, starts);
        if (!added.empty()) {
            const std::size_t at = told_.size();
            told_ += added;
            // New line starts are shifted by told_'s old length to become offsets into it.
            for (const auto& start : starts) line_starts_.emplace_back(start.first, start.second + at);
            sink_.reader_inserted(at, added);
        }
    }
    // True while an unfinished last line waits to be said. Echo ranges wholly before said_ can
    // silence nothing again and are dropped.
    const bool waits = announce_new(flush_partial);
    std::erase_if(quiet_, [&](const auto& range) { return range.second <= said_; });
    return waits;
}

bool tarv_reader_text::announce_new(bool flush_partial)
{
    if (said_ >= end_) return false;
    // A refusing announce callback skips all unsaid text; it is not said later.
    if (options_.announce && !options_.announce()) {
        said_ = end_;
        return false;
    }
    // Only the newest lines are said: the older ones of a flood are
    // counted, not kept.
    std::deque<std::string> said;
    std::size_t worded = 0;
    auto take = [&](std::string_view line) {
        if (!has_words(line)) return;
        ++worded;
        said.emplace_back(trimmed(line));
        if (said.size() > options_.max_announced) said.pop_front();
    };
    std::string line;
    // Follows the last complete line, where reading resumes if a partial line waits.
    std::uint64_t line_end = said_;
    read_shown(said_, end_, [&](std::uint64_t at, char c) {
        if (c == '\n') {
            take(line);
            line.clear();
            line_end = at + 1;
        } else if (!quiet(at)) {
            line.push_back(c);
        }
    });
    bool waits = false;
    // Without flush_partial an unfinished line is held back and said once it ends; with it, it is
    // said now.
    if (!line.empty() && !flush_partial) {
        said_ = line_end;
        waits = true;
    } else {
        if (!line.empty()) take(line);
        said_ = end_;
    }
    // With max_announced 3 and five worded lines, "skipped 2 lines" is said, then the last three.
    if (worded > said.size()) sink_.reader_announce("skipped " + std::to_string(worded - said.size()) + " lines");
    for (const std::string& l : said) sink_.reader_announce(l);
    return waits;
}

const std::string& tarv_reader_text::text()
{
    // A pending change is applied first with partial lines left waiting; that sync also announces.
    if (pending_ && !display_gone_) sync(false);
    return told_;
}
