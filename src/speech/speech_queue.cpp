#include "speech/speech_queue.h"

#include <algorithm>

void tarv_speech_queue::push(std::string text, kind k)
{
    if (k == kind::urgent) {
        // After the urgent items already waiting, before everything else.
        auto at = std::find_if(items_.begin(), items_.end(), [](const item& i) { return i.k != kind::urgent; });
        items_.insert(at, item{std::move(text), k});
    } else {
        items_.push_back(item{std::move(text), k});
        if (k == kind::plain) ++plain_;
    }
    while (plain_ > bound_) {
        auto oldest = std::find_if(items_.begin(), items_.end(), [](const item& i) { return i.k == kind::plain; });
        items_.erase(oldest);
        --plain_;
        ++skipped_;
        ++skipped_total_;
    }
    peak_ = std::max(peak_, plain_);
}

std::optional<std::string> tarv_speech_queue::take(kind* taken)
{
    kind ignored;
    if (!taken) taken = &ignored;
    *taken = kind::plain;
    if (!items_.empty() && items_.front().k == kind::urgent) {
        *taken = kind::urgent;
        std::string text = std::move(items_.front().text);
        items_.pop_front();
        notice_last_ = false;
        return text;
    }
    if (skipped_ > 0) {
        const std::size_t lines = skipped_;
        skipped_ = 0;
        // Right after a notice, lines skipped meanwhile go unsaid: one
        // notice per stretch of skipping.
        if (!notice_last_) {
            notice_last_ = true;
            return skipped_text(lines);
        }
    }
    if (items_.empty()) return std::nullopt;
    item next = std::move(items_.front());
    items_.pop_front();
    if (next.k == kind::plain) --plain_;
    notice_last_ = false;
    *taken = next.k;
    return std::move(next.text);
}

void tarv_speech_queue::clear()
{
    items_.clear();
    plain_ = 0;
    skipped_ = 0;
    notice_last_ = false;
}

void tarv_speech_queue::push_front(std::string text)
{
    auto at = std::find_if(items_.begin(), items_.end(), [](const item& i) { return i.k != kind::urgent; });
    items_.insert(at, item{std::move(text), kind::reply});
}

std::string tarv_speech_queue::skipped_text(std::size_t lines)
{
    return lines == 1 ? std::string("skipped 1 line") : "skipped " + std::to_string(lines) + " lines";
}
