/*
 * Applies the rules to each completed line: the matcher finds which rules hit, the hits'
 * highlights and the hide and speech marks are written into the line's marks, and on a first
 * hearing of a game line the hits' sounds play and the line is copied to their tabs. A prompt's
 * hits are remembered so that a line continuing that prompt in the same display does not sound or
 * copy again. busy_ blocks lines produced while outputs run, and report_cut_short tells the player
 * once per pattern when matching ran out of time.
 */
#include "rules/rule_engine.h"

#include <algorithm>
#include <chrono>

#include "support/debug_log.h"

namespace {

std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The default clock is the steady clock in milliseconds; set_clock can replace it.
tarv_rule_engine::tarv_rule_engine(tarv_rule_outputs* outputs) : outputs_(outputs), now_ms_(steady_ms) {}

void tarv_rule_engine::set_rules(std::vector<tarv_rule> rules)
{
    rules_ = std::move(rules);
    matcher_.compile(rules_);
    // Forgetting when sounds last played lets the new rules sound at once.
    last_played_.clear();
}

void tarv_rule_engine::line_completed(const tarv_completed_line& line) { apply(line, line.first_hearing); }

void tarv_rule_engine::apply(const tarv_completed_line& line, bool first_hearing)
{
    // Nothing is matched without rules or marks, or for a line of a popup.
    if (busy_ || matcher_.empty() || !line.marks || line.place == tarv_line_place::popup) return;
    // A line a network pause cut in two is matched whole, as it would have
    // been had it come at once.
    const bool continued = !line.whole.empty();
    const std::string_view text = continued ? line.whole : line.text;
    matcher_.match(text, &hits_);
    // Same display means the place and the where of the last prompt; only then can this line
    // continue it.
    const bool same_display = prompt_place_ == line.place && prompt_where_ == line.where;
    // What the prompt's rules did once is not done again for its line.
    auto heard_in_prompt = [&](int hit) {
        return continued && same_display && std::find(prompt_hits_.begin(), prompt_hits_.end(), hit) != prompt_hits_.end();
    };
    if (hits_.empty()) {
        // A completed, non-prompt line in the prompt's display ends that prompt even when no rule
        // hits.
        if (first_hearing && same_display && !line.prompt) prompt_hits_.clear();
        report_cut_short();
        return;
    }
    busy_ = true;
    tarv_line_marks& marks = *line.marks;
    // The client's own messages are only ever coloured: they are never
    // hidden, sounded, copied or spoken otherwise.
    const bool game = line.origin == tarv_line_origin::game;
    const auto length = static_cast<std::uint32_t>(text.size());
    // The room for colours goes to the higher rules first...
    colours_.clear();
    colours_of_hit_.clear();
    // The room left is what the line's existing highlights leave of max_highlights; with 250
    // already there, 6 remain.
    std::size_t room = max_highlights - std::min(max_highlights, marks.highlights.size());
    for (int hit : hits_) {
        // colours_of_hit_ records where each hit's colours begin; the extra offset pushed after
        // the loop closes the last range, so hits with 2 and 1 colours give {0, 2, 3}.
        colours_of_hit_.push_back(colours_.size());
        for (const auto& action : rules_[static_cast<std::size_t>(hit)].actions) {
            if (action.kind != tarv_rule_action_kind::highlight || room == 0) continue;
            ranges_.clear();
            if (!action.whole_line)
                matcher_.find_all(hit, &ranges_, room);
            else if (length)
                ranges_.emplace_back(0, length);
            for (const auto& [begin, count] : ranges_)
                colours_.push_back(tarv_line_highlight{begin, count, action.colour.code, action.colour.attributes,
                                                       action.colour.background});
            // The min keeps room from wrapping below zero if more ranges came back than there was
            // room for.
            room -= std::min(room, ranges_.size());
        }
    }
    colours_of_hit_.push_back(colours_.size());
    // ...and they are drawn last: a mark later in the list is drawn over an
    // earlier one, so where two rules colour the same text, or both say how
    // to speak, the rule higher in the list has the last word.
    for (std::size_t h = hits_.size(); h-- > 0;) {
        marks.highlights.insert(marks.highlights.end(), colours_.begin() + static_cast<std::ptrdiff_t>(colours_of_hit_[h]),
                                colours_.begin() + static_cast<std::ptrdiff_t>(colours_of_hit_[h + 1]));
        if (!game) continue;
        for (const auto& action : rules_[static_cast<std::size_t>(hits_[h])].actions) {
            switch (action.kind) {
            case tarv_rule_action_kind::hide: marks.hidden = true; break;
            case tarv_rule_action_kind::speak: marks.speech = tarv_line_speech::urgent; break;
            case tarv_rule_action_kind::silence: marks.speech = tarv_line_speech::silent; break;
            default: break;
            }
        }
    }
    if (game && outputs_ && first_hearing) {
        // A continued line is copied with its whole text and spans, so the tab receives the full
        // line rather than the last piece.
        tarv_completed_line copy = line;
        if (continued) {
            copy.text = line.whole;
            copy.spans = line.whole_spans;
            copy.whole = {};
            copy.whole_spans = {};
        }
        tabs_.clear();
        for (int hit : hits_) {
            if (heard_in_prompt(hit)) continue;
            for (const auto& action : rules_[static_cast<std::size_t>(hit)].actions) {
                if (action.kind == tarv_rule_action_kind::sound) {
                    play(action.name);
                } else if (action.kind == tarv_rule_action_kind::tab) {
                    // Already there, or already copied for another rule.
                    if (line.place == tarv_line_place::channel && line.where == action.name) continue;
                    // Compares names through pointers into rules_, which stays unchanged for the
                    // rest of this call.
                    if (std::any_of(tabs_.begin(), tabs_.end(), [&](const std::string* t) { return *t == action.name; }))
                        continue;
                    tabs_.push_back(&action.name);
                    outputs_->copy_to_tab(action.name, copy);
                }
            }
        }
    }
    if (first_hearing) {
        if (line.prompt) {
            // A prompt continuing one in the same display adds its hits to the ones kept; any
            // other prompt starts a new set.
            if (!(continued && same_display)) prompt_hits_.clear();
            prompt_hits_.insert(prompt_hits_.end(), hits_.begin(), hits_.end());
            prompt_place_ = line.place;
            prompt_where_.assign(line.where);
        } else if (same_display) {
            prompt_hits_.clear();
        }
    }
    busy_ = false;
    report_cut_short();
}

void tarv_rule_engine::report_cut_short()
{
    const int rule = matcher_.cut_short();
    if (rule < 0 || !outputs_ || static_cast<std::size_t>(rule) >= rules_.size()) return;
    const std::string pattern = tarv_rule_pattern_text(rules_[static_cast<std::size_t>(rule)]);
    // Told once per pattern text for the life of the engine; set_rules does not clear this, so a
    // changed rule with the same pattern is not reported again.
    if (std::find(told_cut_short_.begin(), told_cut_short_.end(), pattern) != told_cut_short_.end()) return;
    told_cut_short_.push_back(pattern);
    TARV_LOG(1, "Warning in tarv_rule_engine::apply(), rule %d cut short after %d ms on a line.\n", rule + 1,
             static_cast<int>(tarv_rule_matcher::time_limit_ms));
    outputs_->tell_player("\nRule " + std::to_string(rule + 1) + " (" + pattern + ") was cut short: the rules took " +
                          "more than " + std::to_string(tarv_rule_matcher::time_limit_ms) +
                          " ms on one line, which lacks the marks of this rule and the ones after it.\n");
}

void tarv_rule_engine::play(const std::string& name)
{
    const std::int64_t now = now_ms_();
    auto last = std::find_if(last_played_.begin(), last_played_.end(), [&](const auto& e) { return e.first == name; });
    if (last != last_played_.end()) {
        // A skipped sound does not move the time: after a play at 1000 ms, a call at 1200 is
        // skipped and one at 1260 plays.
        if (now - last->second < sound_interval_ms) return;
        last->second = now;
    } else {
        last_played_.emplace_back(name, now);
    }
    outputs_->play_sound(name);
}
