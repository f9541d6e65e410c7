// The rules at work: the first listener of the window's line feed. For each
// completed line of the main display or a channel it marks what the
// matching rules ask (hidden, highlighted, spoken at once or never), plays
// their sounds and copies the line to their tabs. The display itself
// applies the marks; sounds and tabs go through tarv_rule_outputs, so the
// engine reaches into nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rules/rule.h"
#include "rules/rule_matcher.h"
#include "text/line_listener.h"

class tarv_rule_outputs {
public:
    virtual ~tarv_rule_outputs() = default;
    // A name of the sound pack, or tarv_rule_sound_click / _bump.
    virtual void play_sound(const std::string& name) = 0;
    // The line, in its colours, at the end of the named channel tab (made
    // as the server's channels are, if need be).
    virtual void copy_to_tab(const std::string& tab, const tarv_completed_line& line) = 0;
    // A message for the player in the game text (shown after the line).
    virtual void tell_player(const std::string& text) {}
};

class tarv_rule_engine : public tarv_line_listener {
public:
    // One sound name plays at most once in this long: a flood of matching
    // lines rings once, not a thousand times.
    static constexpr std::int64_t sound_interval_ms = 250;
    // Marks one line can carry: a pattern found everywhere in a long line
    // colours its first ones, and the higher rules have theirs first.
    static constexpr std::size_t max_highlights = 256;

    explicit tarv_rule_engine(tarv_rule_outputs* outputs);

    // Takes effect for the next line.
    void set_rules(std::vector<tarv_rule> rules);
    const std::vector<tarv_rule>& rules() const { return rules_; }
    // Milliseconds of a steady clock (tests give their own).
    void set_clock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }
    // Nanoseconds of the clock that bounds the matching of one line.
    void set_match_clock(std::function<std::int64_t()> now_ns) { matcher_.set_clock(std::move(now_ns)); }

    void line_completed(const tarv_completed_line& line) override;
    // For a display that shows lines another display's listeners have
    // heard already (the channel window's "(all)"): the same marks, without
    // the sounds and tab copies of the first hearing.
    tarv_line_listener& marker() { return marker_; }

private:
    struct marks_only : tarv_line_listener {
        explicit marks_only(tarv_rule_engine& engine) : engine_(engine) {}
        void line_completed(const tarv_completed_line& line) override { engine_.apply(line, false); }
        tarv_rule_engine& engine_;
    };

    void apply(const tarv_completed_line& line, bool first_hearing);
    void play(const std::string& name);
    void report_cut_short();

    tarv_rule_outputs* outputs_;
    std::vector<tarv_rule> rules_;
    tarv_rule_matcher matcher_;
    std::function<std::int64_t()> now_ms_;
    // When each sound name last played.
    std::vector<std::pair<std::string, std::int64_t>> last_played_;
    // Reused from line to line.
    std::vector<int> hits_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
    std::vector<tarv_line_highlight> colours_;
    std::vector<std::size_t> colours_of_hit_;  // where each hit's colours begin in colours_
    std::vector<const std::string*> tabs_;
    // The rules found in the last prompt of a display: when its line is
    // completed they have sounded and copied it already.
    std::vector<int> prompt_hits_;
    tarv_line_place prompt_place_ = tarv_line_place::main;
    std::string prompt_where_;
    // Patterns whose cutting short the player has been told of.
    std::vector<std::string> told_cut_short_;
    // A line the engine's own outputs produce is not matched again.
    bool busy_ = false;
    marks_only marker_{*this};
};
