#include "text/line_listener.h"

#include <algorithm>

void tarv_line_feed::add(tarv_line_listener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void tarv_line_feed::remove(tarv_line_listener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void tarv_line_feed::deliver(const tarv_completed_line& line) const
{
    // By index: a listener that adds or removes listeners leaves this pass
    // well defined.
    for (std::size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->line_completed(line);
}
