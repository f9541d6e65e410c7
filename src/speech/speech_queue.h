// What is waiting to be said. Bounded: when game text comes faster than it
// can be said, the oldest plain lines are dropped and "skipped N lines" is
// said in their place, once. Plain C++, no locking: the speech service
// guards it.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

class tarv_speech_queue {
public:
    enum class kind : unsigned char {
        plain,   // a line of text: may be skipped
        kept,    // said in its turn, never skipped ("Speech on.")
        reply,   // kept, and said again when an urgent line cuts it off
        urgent,  // said before everything else
    };

    // Plain lines waiting beyond this are skipped.
    static constexpr std::size_t default_bound = 6;

    explicit tarv_speech_queue(std::size_t bound = default_bound) : bound_(bound ? bound : 1) {}

    void push(std::string text, kind k);
    // The next thing to say: urgent items first, then the skipped notice
    // (a plain item), then the rest in order. `taken` gets its kind.
    std::optional<std::string> take(kind* taken = nullptr);
    // Lines dropped before they reached the queue count as skipped here.
    void note_skipped(std::size_t lines)
    {
        skipped_ += lines;
        skipped_total_ += lines;
    }
    // A reply an urgent line cut off: said next after the urgent items.
    void push_front(std::string text);
    // Everything waiting is dropped, the skipped count too.
    void clear();

    bool empty() const { return items_.empty() && skipped_ == 0; }
    std::size_t size() const { return items_.size(); }
    std::size_t plain_count() const { return plain_; }
    std::size_t bound() const { return bound_; }
    // The most plain lines that ever waited at once (never above the
    // bound), and lines skipped in all.
    std::size_t peak() const { return peak_; }
    std::size_t skipped_total() const { return skipped_total_; }

    static std::string skipped_text(std::size_t lines);

private:
    struct item {
        std::string text;
        kind k;
    };
    std::deque<item> items_;
    std::size_t bound_;
    std::size_t plain_ = 0;
    std::size_t skipped_ = 0;
    std::size_t peak_ = 0;
    std::size_t skipped_total_ = 0;
    bool notice_last_ = false;
};
