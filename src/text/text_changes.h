// What changed in a text display's text, told by the text model to whoever
// shows or reads it (the view, the scrollbar, the screen-reader bridge, the
// search), so that none of them has to watch a repaint to find out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

enum class tarv_text_change_kind : std::uint8_t {
    appended,   // [from, to) of the stored text is new, at its end
    restyled,   // [from, to) is drawn in other colours (a rule's highlight)
    hidden,     // [from, to) was hidden by a rule (it stays stored)
    shown,      // hidden text is shown again or left out again: any line may differ
    cleared,    // the text is gone; what comes next is stored from `from` on
    rewrapped,  // the same text laid out anew (width, font, held layout released)
};

// Positions are those of the model's text store.
struct tarv_text_change {
    tarv_text_change_kind kind = tarv_text_change_kind::appended;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

class tarv_text_observer {
public:
    virtual ~tarv_text_observer() = default;
    // Called on the main thread after the change is made, with the model's
    // lock released: an observer may read the model.
    virtual void text_changed(const tarv_text_change& change) = 0;
};

// The observers of one model, told in the order they were added.
class tarv_text_notice {
public:
    void add(tarv_text_observer* observer)
    {
        if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
            observers_.push_back(observer);
    }
    void remove(tarv_text_observer* observer)
    {
        observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    }
    void tell(const tarv_text_change& change) const
    {
        // By index: an observer may remove itself while it is told.
        for (std::size_t i = 0; i < observers_.size(); ++i) observers_[i]->text_changed(change);
    }
    bool empty() const { return observers_.empty(); }

private:
    std::vector<tarv_text_observer*> observers_;
};
