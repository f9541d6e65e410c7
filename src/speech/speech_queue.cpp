/*
 * Queues text to say, by kind: replies go to the very front, urgent items after the urgent ones
 * waiting, and plain lines and other kinds at the back. Each item carries its speaking time,
 * estimated from its length and the pace. Plain lines that arrive without a pause of piece_gap
 * form one piece; once a piece counts as a flood, older unguarded lines give way to "skipped N
 * lines" notices, so that roughly skip_after seconds of the newest text remain. take hands items
 * out in order, holding a flooding piece back while it still arrives and merging notices. Running
 * totals of waiting seconds and urgent items are kept per change and summed afresh after bulk
 * drops.
 */
#include "speech/speech_queue.h"

#include <algorithm>
#include <utility>

namespace {

// espeak-ng through speech-dispatcher: 170 words a minute at rate 0, 80 at
// -100 and 449 at 100; it says about 17 characters of game text a second at
// 170 (measured on the demo world's rooms, help and notices).
constexpr double normal_wpm = 170, slowest_wpm = 80, fastest_wpm = 449;
// 170 words a minute times 0.1 gives the 17 characters a second measured above.
constexpr double chars_per_word_minute = 0.1;
// A pause between utterances, counted as two characters.
constexpr std::size_t utterance_overhead = 2;

}  // namespace

// Each side of rate 0 scales on its own line: rate -50 gives 170 - 90 * 0.5 = 125 words a minute,
// which is 12.5 characters a second; rate 100 gives 449, which is 44.9 characters a second.
double tarv_speech_pace(int rate)
{
    rate = std::clamp(rate, -100, 100);
    const double wpm = rate < 0 ? normal_wpm + (normal_wpm - slowest_wpm) * rate / 100.0
                                : normal_wpm + (fastest_wpm - normal_wpm) * rate / 100.0;
    return wpm * chars_per_word_minute;
}

// The pace is floored at 1, so a pace of zero or below never divides. A line of 32 characters at
// 17 a second takes (32 + 2) / 17 = 2 seconds.
double tarv_speech_seconds(std::size_t characters, double chars_per_second)
{
    return static_cast<double>(characters + utterance_overhead) / (chars_per_second > 1 ? chars_per_second : 1);
}

tarv_speech_queue::tarv_speech_queue(int skip_after_seconds, double chars_per_second)
{
    set_limits(skip_after_seconds, chars_per_second);
}

// The skip limit is at least one second and the pace at least one character a second, so the
// limits never reach zero.
void tarv_speech_queue::set_limits(int skip_after_seconds, double chars_per_second)
{
    skip_after_ = std::max(1, skip_after_seconds);
    chars_per_second_ = chars_per_second > 1 ? chars_per_second : 1;
}

double tarv_speech_queue::seconds_of(const std::string& text) const
{
    return tarv_speech_seconds(text.size(), chars_per_second_);
}

// A plain line goes through push_lines as a piece of one line, so the piece and flood rules apply
// to it too. Other kinds are guarded and are never counted in the plain total.
void tarv_speech_queue::push(std::string text, kind k, time_point now)
{
    if (k == kind::plain) {
        std::vector<std::string> one;
        one.push_back(std::move(text));
        push_lines(std::move(one), 0, now);
        return;
    }
    item it;
    it.seconds = seconds_of(text);
    it.text = std::move(text);
    it.k = k;
    it.guarded = true;
    switch (k) {
    case kind::reply:
        items_.push_front(std::move(it));
        break;
    // The urgent totals grow before trim_urgent, which then enforces the urgent limits on the
    // queue that includes this item.
    case kind::urgent: {
        // After the urgent items already waiting, before everything else.
        auto at = std::find_if(items_.begin(), items_.end(), [](const item& i) { return i.k != kind::urgent; });
        urgent_seconds_ += it.seconds;
        ++urgent_count_;
        items_.insert(at, std::move(it));
        trim_urgent();
        break;
    }
    default:
        items_.push_back(std::move(it));
        break;
    }
}

// Only plain lines that are not notices count towards plain_seconds_, and towards piece_seconds_
// only when they belong to the piece still open.
void tarv_speech_queue::add_item(item it)
{
    if (it.k == kind::plain && !it.notice) {
        plain_seconds_ += it.seconds;
        if (it.piece == piece_ && piece_open_) piece_seconds_ += it.seconds;
    }
    items_.push_back(std::move(it));
}

// `dropped` counts lines already skipped before they came here. A call with no lines and nothing
// dropped returns before piece_last_ is touched, so it does not keep a piece open.
void tarv_speech_queue::push_lines(std::vector<std::string> lines, std::size_t dropped, time_point now)
{
    if (lines.empty() && dropped == 0) return;
    const double limit = skip_after_;
    const bool continuing = piece_open_ && now - piece_last_ <= piece_gap;
    if (!continuing) {
        // Text after a pause. When what waits is a flood's, it goes: the
        // newest is what matters now.
        if (plain_seconds_ > limit) drop_where([](std::size_t, const item& i) { return !i.guarded; });
        ++piece_;
        piece_open_ = true;
        piece_flood_ = false;
        piece_seconds_ = 0;
        piece_start_ = now;
        // Arriving while little waits: a room or a reply, said whole.
        piece_guarded_ = plain_seconds_ <= limit;
    }
    piece_last_ = now;
    // Joins a plain notice at the back, so skips in a row give one count; the notice takes the
    // current piece for take's same-flood test.
    if (dropped > 0) {
        skipped_total_ += dropped;
        if (!items_.empty() && items_.back().notice && items_.back().k == kind::plain) {
            items_.back().count += dropped;
            items_.back().piece = piece_;
        } else {
            item notice;
            notice.notice = true;
            notice.count = dropped;
            notice.piece = piece_;
            items_.push_back(std::move(notice));
        }
    }
    for (auto& line : lines) {
        item it;
        it.seconds = seconds_of(line);
        it.text = std::move(line);
        it.guarded = piece_guarded_;
        it.piece = piece_;
        add_item(std::move(it));
    }
    // A piece still arriving after a while, with more waiting than can be
    // said soon, or one too long to be anyone's reply, is a flood.
    const bool flood = dropped > 0 || piece_seconds_ > limit * piece_limit ||
                       (now - piece_start_ > piece_span && plain_seconds_ > limit);
    if (flood || piece_flood_) {
        if (!piece_flood_) flood_since_ = now;
        piece_flood_ = true;
        trim_newest_piece();
    }
    // Records the most plain speaking time ever waiting at once.
    peak_seconds_ = std::max(peak_seconds_, plain_seconds_);
}

// Walking back from the newest line, the plain lines of this piece are kept while their total
// stays within skip_after, and the newest is kept even when it alone is longer. With skip_after 10
// and newest lines of 4, 4 and 4 seconds, two are kept (8), the third would make 12, so it and
// everything older in the piece go.
void tarv_speech_queue::trim_newest_piece()
{
    // The newest piece keeps its last skip_after seconds; whatever else
    // waits unguarded goes with its start.
    double kept = 0;
    std::size_t first_kept = items_.size();
    for (std::size_t i = items_.size(); i-- > 0;) {
        const item& it = items_[i];
        if (it.piece != piece_ || it.notice || it.k != kind::plain) continue;
        if (kept + it.seconds > skip_after_ && kept > 0) break;
        kept += it.seconds;
        first_kept = i;
    }
    drop_where([&](std::size_t index, const item& i) {
        return i.piece == piece_ ? index < first_kept : !i.guarded;
    });
}

// Rebuilds the queue in order. Each dropped plain line becomes a notice or adds to the plain
// notice just before it, and plain notices that end up side by side merge; a merged notice takes
// the piece of the latest line in it. Recount follows because the totals no longer match.
template <class Pick>
void tarv_speech_queue::drop_where(Pick drop)
{
    std::deque<item> out;
    std::size_t index = 0;
    for (auto& it : items_) {
        const std::size_t at = index++;
        if (it.k == kind::plain && !it.notice && drop(at, it)) {
            ++skipped_total_;
            if (!out.empty() && out.back().notice && out.back().k == kind::plain) {
                ++out.back().count;
                out.back().piece = it.piece;
            } else {
                item notice;
                notice.notice = true;
                notice.count = 1;
                notice.piece = it.piece;
                out.push_back(std::move(notice));
            }
            continue;
        }
        // Two notices that now meet are one.
        if (it.notice && it.k == kind::plain && !out.empty() && out.back().notice && out.back().k == kind::plain) {
            out.back().count += it.count;
            out.back().piece = it.piece;
            continue;
        }
        out.push_back(std::move(it));
    }
    items_ = std::move(out);
    recount();
}

// Drops the oldest urgent items while more than one waits and either their count or their seconds
// are over the limit, so at least one always remains. An urgent notice at the front keeps the
// oldest urgent line at index 1, and that notice's count grows; otherwise a new urgent notice goes
// to the front.
void tarv_speech_queue::trim_urgent()
{
    while (urgent_count_ > 1 && (urgent_count_ > urgent_limit || urgent_seconds_ > skip_after_)) {
        // The oldest urgent line after the notice (if any) at the front.
        std::size_t at = (!items_.empty() && items_.front().notice && items_.front().k == kind::urgent) ? 1 : 0;
        item& oldest = items_[at];
        urgent_seconds_ -= oldest.seconds;
        --urgent_count_;
        ++skipped_total_;
        items_.erase(items_.begin() + static_cast<long>(at));
        if (at == 1) {
            ++items_.front().count;
        } else {
            item notice;
            notice.notice = true;
            notice.k = kind::urgent;
            notice.count = 1;
            items_.push_front(std::move(notice));
        }
    }
}

// Urgent text goes to the very front, ahead even of the urgent items already waiting; any other
// kind goes after the urgent items and ahead of all else. Plain text adds to plain_seconds_ but
// not to piece_seconds_.
void tarv_speech_queue::push_again(std::string text, kind k)
{
    item it;
    it.seconds = seconds_of(text);
    it.text = std::move(text);
    it.k = k;
    it.guarded = true;
    if (k == kind::urgent) {
        urgent_seconds_ += it.seconds;
        ++urgent_count_;
        items_.push_front(std::move(it));
        return;
    }
    if (k == kind::plain) plain_seconds_ += it.seconds;
    auto at = std::find_if(items_.begin(), items_.end(), [](const item& i) { return i.k != kind::urgent; });
    items_.insert(at, std::move(it));
}

// While a flooding piece still arrives (its last line less than piece_gap ago) and for at most
// flood_hold after the flood began, its lines are not said, so trimming settles what is left
// first.
bool tarv_speech_queue::held(const item& it, time_point now) const
{
    return it.k == kind::plain && it.piece == piece_ && piece_open_ && piece_flood_ &&
           now - piece_last_ < piece_gap && now - flood_since_ < flood_hold;
}

// When a held front item becomes available: at the piece's pause or at the end of the flood hold,
// whichever comes first. Nothing is returned when the front is not held in this way.
std::optional<tarv_speech_queue::time_point> tarv_speech_queue::ready_at() const
{
    if (items_.empty() || !piece_flood_ || !piece_open_) return std::nullopt;
    const item& front = items_.front();
    if (front.k != kind::plain || front.piece != piece_) return std::nullopt;
    const time_point pause = piece_last_ + std::chrono::duration_cast<clock_type::duration>(piece_gap);
    const time_point late = flood_since_ + std::chrono::duration_cast<clock_type::duration>(flood_hold);
    return std::min(pause, late);
}

// A held front item stops the whole take, since order is kept. A notice right after another one,
// or for the same piece within skip_after seconds of the last spoken notice, is passed over and
// the loop goes on to the next item.
std::optional<std::string> tarv_speech_queue::take(time_point now, kind* taken)
{
    kind ignored;
    if (!taken) taken = &ignored;
    while (!items_.empty()) {
        if (held(items_.front(), now)) return std::nullopt;
        item it = std::move(items_.front());
        items_.pop_front();
        if (it.k == kind::urgent && !it.notice) {
            urgent_seconds_ -= it.seconds;
            --urgent_count_;
        } else if (it.k == kind::plain && !it.notice) {
            plain_seconds_ -= it.seconds;
            if (it.piece == piece_ && piece_open_) piece_seconds_ -= it.seconds;
        }
        // Clears what repeated subtraction of doubles leaves behind, so an empty queue reads as
        // zero seconds.
        if (plain_seconds_ < 1e-9) plain_seconds_ = 0;
        *taken = it.k;
        if (it.notice) {
            // One notice for one stretch of skipping: right after another
            // one, or soon after one of the same flood, the lines skipped
            // meanwhile go unsaid.
            const bool same_flood = it.piece != 0 && it.piece == notice_piece_ &&
                                    now - notice_time_ < std::chrono::seconds(skip_after_);
            if (notice_last_ || same_flood) continue;
            notice_last_ = true;
            notice_piece_ = it.piece;
            notice_time_ = now;
            return skipped_text(it.count);
        }
        // A real line in between lets the next notice be said.
        notice_last_ = false;
        return std::move(it.text);
    }
    return std::nullopt;
}

// Notices carry no seconds and are skipped; piece_seconds_ counts only the open piece.
void tarv_speech_queue::recount()
{
    plain_seconds_ = urgent_seconds_ = piece_seconds_ = 0;
    urgent_count_ = 0;
    for (const item& it : items_) {
        if (it.notice) continue;
        if (it.k == kind::urgent) {
            urgent_seconds_ += it.seconds;
            ++urgent_count_;
        } else if (it.k == kind::plain) {
            plain_seconds_ += it.seconds;
            if (it.piece == piece_ && piece_open_) piece_seconds_ += it.seconds;
        }
    }
}

// Drops everything, urgent items too. Closing the piece makes the next plain line start a new one,
// and the notice state is reset.
void tarv_speech_queue::clear()
{
    items_.clear();
    piece_open_ = false;
    piece_flood_ = false;
    notice_last_ = false;
    recount();
}

// Removes replies, plain lines, other kinds and plain notices; urgent items and urgent notices
// stay, and the piece is closed.
void tarv_speech_queue::drop_all_but_urgent()
{
    std::erase_if(items_, [](const item& i) { return i.k != kind::urgent; });
    piece_open_ = false;
    piece_flood_ = false;
    recount();
}

// One line gives "skipped 1 line"; any other count gives the plural, as in "skipped 3 lines".
std::string tarv_speech_queue::skipped_text(std::size_t lines)
{
    return lines == 1 ? std::string("skipped 1 line") : "skipped " + std::to_string(lines) + " lines";
}
