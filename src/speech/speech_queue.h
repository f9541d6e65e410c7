// What is waiting to be said. Everything that arrives is said, in order;
// only a real flood is skipped: when game text keeps coming while what waits
// would take longer than `skip_after` seconds to say, the older lines go and
// "skipped N lines" is said once in their place. Time is estimated from the
// length of the text at the current speech rate. Plain C++, no locking: the
// speech service guards it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// Characters per second a voice says at a speech rate (-100 ... 100; 0, the
// desktop's own, is taken as the synthesizer's usual pace): espeak-ng's
// words per minute for the rate, about ten characters to a word-minute.
double tarv_speech_pace(int rate);
// Seconds it takes to say so many characters at that pace.
double tarv_speech_seconds(std::size_t characters, double chars_per_second);

class tarv_speech_queue {
public:
    using clock_type = std::chrono::steady_clock;
    using time_point = clock_type::time_point;

    enum class kind : unsigned char {
        plain,   // a line of text: may be skipped in a flood
        kept,    // said in its turn, never skipped ("Speech on.")
        reply,   // what the player asked for
        urgent,  // said before everything else
    };

    static constexpr int default_skip_after = 30;
    // Text arriving this soon after the text before it belongs with it: a
    // room or a reply that came in several reads is one piece.
    static constexpr auto piece_gap = std::chrono::milliseconds(500);
    // A piece still arriving after this, while more waits than
    // skip_after, is a flood.
    static constexpr auto piece_span = std::chrono::seconds(1);
    // A flood's newest lines wait for it to pause, this long at most, so
    // that it is skipped once, not again and again as it goes on.
    static constexpr auto flood_hold = std::chrono::seconds(2);
    // One piece is said whole up to this many times skip_after; past it,
    // it is a flood of its own.
    static constexpr int piece_limit = 10;
    // Urgent lines waiting beyond skip_after seconds or this many are
    // dropped, the oldest first.
    static constexpr std::size_t urgent_limit = 32;

    explicit tarv_speech_queue(int skip_after_seconds = default_skip_after, double chars_per_second = 17.0);
    void set_limits(int skip_after_seconds, double chars_per_second);

    // A single item: "Speech on.", a reply, an urgent line.
    void push(std::string text, kind k, time_point now);
    // Plain lines that arrived together, after `dropped` more that never
    // got here (they count as skipped).
    void push_lines(std::vector<std::string> lines, std::size_t dropped, time_point now);
    // A line that was cut off before it was heard: said again next, after
    // the urgent lines (or first among them, if it was one).
    void push_again(std::string text, kind k);
    // The next thing to say, and its kind. A flood's newest lines wait
    // while it goes on (flood_hold at most); of a flood that goes on
    // longer, "skipped N lines" is said once every skip_after seconds.
    std::optional<std::string> take(time_point now, kind* taken = nullptr);
    // When take will give what it holds back now; nullopt when nothing is
    // held back.
    std::optional<time_point> ready_at() const;
    // True when take has something to give now.
    bool has_ready(time_point now) const { return !items_.empty() && !held(items_.front(), now); }

    // Everything waiting is dropped.
    void clear();
    // All but the urgent lines are dropped (a command was sent; an alarm
    // still counts).
    void drop_all_but_urgent();

    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    // Estimated seconds of plain text waiting.
    double plain_seconds() const { return plain_seconds_; }
    double urgent_seconds() const { return urgent_seconds_; }
    int skip_after() const { return skip_after_; }
    // The most plain text that ever waited, in seconds, and lines skipped in all.
    double peak_seconds() const { return peak_seconds_; }
    std::size_t skipped_total() const { return skipped_total_; }

    static std::string skipped_text(std::size_t lines);

private:
    struct item {
        std::string text;
        kind k = kind::plain;
        bool notice = false;       // "skipped N lines", N in `count`
        bool guarded = false;      // of a piece that arrived while little waited
        std::size_t count = 0;
        double seconds = 0;
        std::uint64_t piece = 0;
    };

    double seconds_of(const std::string& text) const;
    void add_item(item it);
    // Drops the plain items `drop` picks, each run of them becoming one
    // notice (or joining the notice just before it).
    template <class Pick>
    void drop_where(Pick drop);
    void trim_urgent();
    void trim_newest_piece();
    bool held(const item& it, time_point now) const;
    void recount();

    std::deque<item> items_;
    int skip_after_;
    double chars_per_second_;
    double plain_seconds_ = 0;
    double urgent_seconds_ = 0;
    std::size_t urgent_count_ = 0;
    double peak_seconds_ = 0;
    std::size_t skipped_total_ = 0;
    bool notice_last_ = false;
    std::uint64_t notice_piece_ = 0;
    time_point notice_time_{};

    // The newest piece: the only one that can still grow.
    std::uint64_t piece_ = 0;
    bool piece_open_ = false;
    bool piece_guarded_ = false;
    bool piece_flood_ = false;
    double piece_seconds_ = 0;
    time_point piece_start_{};
    time_point piece_last_{};
    time_point flood_since_{};
};
