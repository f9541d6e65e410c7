#include "rules/rule_engine.h"

#include <algorithm>
#include <chrono>

namespace {

std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

tarv_rule_engine::tarv_rule_engine(tarv_rule_outputs* outputs) : outputs_(outputs), now_ms_(steady_ms) {}

void tarv_rule_engine::set_rules(std::vector<tarv_rule> rules)
{
    rules_ = std::move(rules);
    matcher_.compile(rules_);
    last_played_.clear();
}

void tarv_rule_engine::line_completed(const tarv_completed_line& line) { apply(line, line.first_hearing); }

void tarv_rule_engine::apply(const tarv_completed_line& line, bool first_hearing)
{
    if (busy_ || matcher_.empty() || !line.marks || line.place == tarv_line_place::popup) return;
    matcher_.match(line.text, &hits_);
    if (hits_.empty()) return;
    busy_ = true;
    tarv_line_marks& marks = *line.marks;
    // The client's own messages are only ever coloured: they are never
    // hidden, sounded, copied or spoken otherwise.
    const bool game = line.origin == tarv_line_origin::game;
    const auto length = static_cast<std::uint32_t>(line.text.size());
    // Lower rules first: a mark later in the list is drawn over an earlier
    // one, so where two rules colour the same text, or both say how to
    // speak, the rule higher in the list has the last word.
    for (auto hit = hits_.rbegin(); hit != hits_.rend(); ++hit) {
        for (const auto& action : rules_[static_cast<std::size_t>(*hit)].actions) {
            switch (action.kind) {
            case tarv_rule_action_kind::highlight: {
                const std::size_t room = max_highlights - std::min(max_highlights, marks.highlights.size());
                ranges_.clear();
                if (action.whole_line && length && room)
                    ranges_.emplace_back(0, length);
                else if (!action.whole_line)
                    matcher_.find_all(*hit, line.text, &ranges_, room);
                for (const auto& [begin, count] : ranges_)
                    marks.highlights.push_back(tarv_line_highlight{begin, count, action.colour.code,
                                                                   action.colour.attributes, action.colour.background});
                break;
            }
            case tarv_rule_action_kind::hide:
                if (game) marks.hidden = true;
                break;
            case tarv_rule_action_kind::speak:
                if (game) marks.speech = tarv_line_speech::urgent;
                break;
            case tarv_rule_action_kind::silence:
                if (game) marks.speech = tarv_line_speech::silent;
                break;
            default: break;
            }
        }
    }
    if (game && outputs_ && first_hearing) {
        tabs_.clear();
        for (int hit : hits_) {
            for (const auto& action : rules_[static_cast<std::size_t>(hit)].actions) {
                if (action.kind == tarv_rule_action_kind::sound) {
                    play(action.name);
                } else if (action.kind == tarv_rule_action_kind::tab) {
                    // Already there, or already copied for another rule.
                    if (line.place == tarv_line_place::channel && line.where == action.name) continue;
                    if (std::any_of(tabs_.begin(), tabs_.end(), [&](const std::string* t) { return *t == action.name; }))
                        continue;
                    tabs_.push_back(&action.name);
                    outputs_->copy_to_tab(action.name, line);
                }
            }
        }
    }
    busy_ = false;
}

void tarv_rule_engine::play(const std::string& name)
{
    const std::int64_t now = now_ms_();
    auto last = std::find_if(last_played_.begin(), last_played_.end(), [&](const auto& e) { return e.first == name; });
    if (last != last_played_.end()) {
        if (now - last->second < sound_interval_ms) return;
        last->second = now;
    } else {
        last_played_.emplace_back(name, now);
    }
    outputs_->play_sound(name);
}
