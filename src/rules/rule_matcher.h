// Finds which of a character's rules occur in a line, and where, in one
// pass: the plain patterns are literals of one scanner (vectorscan), their
// word edges checked where they are found; the regular expressions another
// scanner's automaton, written out from RE2's syntax (rule_syntax.h). A
// line that matches nothing costs two scans however many rules there are,
// and a rule found costs only its own marks. Both scanners run in time
// linear in the line, whatever it holds.
//
// RE2 stays the player's language: it checks every pattern (what it
// refuses is refused, with its reason), finds the exact stretches a
// highlighting regular expression colours, and alone matches the few
// patterns the scanner cannot say the same way. Its work on a line is
// bounded: a rule too costly for the window is refused when it is added
// (tarv_rule_pattern_cost), and what RE2 does for one line stops after
// time_limit_ms, the rule it stopped at reported by cut_short().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/rule.h"

namespace re2 {
class RE2;
}  // namespace re2

// What a rule may cost. A regular expression is measured by the size of
// RE2's program for it: RE2 on a 6,000-character line the server crafted
// for it needs about 3 ns per character and step of the program where its
// automaton gives up (a pattern like a.{990}b), so 500 steps stay under
// 10 ms; the scanner's work and its preparation when the rules change grow
// with the same size. Plain words cost their length.
inline constexpr int tarv_rule_max_program = 500;
// All of a character's regular expressions together.
inline constexpr int tarv_rule_max_total_program = 20000;

// The RE2 expression a rule's pattern stands for: a plain pattern becomes
// its words, escaped, separated by blanks, in any case; where it begins or
// ends with a letter or digit, the letters next to it (Latin-1's too) must
// not be letters.
std::string tarv_rule_expression(std::string_view pattern, bool regex);
// True when RE2 accepts the pattern; otherwise false with RE2's reason.
bool tarv_rule_pattern_ok(std::string_view pattern, bool regex, std::string* error);
// What the pattern costs (the size of RE2's program; a plain pattern's
// length), or -1 with the reason when RE2 refuses it or it is too costly.
int tarv_rule_pattern_cost(std::string_view pattern, bool regex, std::string* error);

class tarv_rule_matcher {
public:
    // RE2's work for one line stops after this long.
    static constexpr std::int64_t time_limit_ms = 25;

    tarv_rule_matcher();
    ~tarv_rule_matcher();
    tarv_rule_matcher(const tarv_rule_matcher&) = delete;
    tarv_rule_matcher& operator=(const tarv_rule_matcher&) = delete;

    // The enabled rules take part; a rule RE2 refuses, or one past the
    // limits, is left out (logged).
    void compile(const std::vector<tarv_rule>& rules);
    bool empty() const { return patterns_ == 0; }
    // How many rules RE2 matches alone (the scanner cannot say them).
    int slow_rules() const { return slow_count_; }

    // The positions in the compiled list of the rules found in text,
    // ascending; hits is reused. The text must live until the next match:
    // find_all reads it.
    void match(std::string_view text, std::vector<int>* hits);
    // Where a rule found by the last match occurs in its text: non-empty,
    // left to right, not overlapping, at most limit of them appended to
    // ranges (begin, length). The first of the stretches RE2 finds where
    // more than one begin at the same place, as RE2 finds them.
    void find_all(int rule, std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges, std::size_t limit);
    // The first rule whose work the time limit stopped on the last line
    // (-1: none). Its marks, and those of the rules after it, are missing.
    int cut_short() const { return cut_short_; }

    // Nanoseconds of a steady clock (tests give their own).
    void set_clock(std::function<std::int64_t()> now_ns) { now_ns_ = std::move(now_ns); }

private:
    struct scanners;
    struct plain_rule {
        int rule = 0;
        std::uint32_t length = 0;  // of the pattern with one blank between its words
        bool word_start = false;   // begins with a letter or digit: no letter before it
        bool word_end = false;
    };
    struct plain_found {
        std::uint32_t plain = 0;  // index into plain_
        std::uint32_t end = 0;    // in the text with blanks joined
    };

    bool over_time(int rule);
    void scan_plain(std::string_view text);

    std::unique_ptr<scanners> scan_;
    std::vector<plain_rule> plain_;
    // For each regular expression the scanner takes: its rule.
    std::vector<int> scanned_rule_;
    // One RE2 per rule where it is needed (null elsewhere): highlighting
    // regular expressions, and the ones the scanner cannot take.
    std::vector<std::unique_ptr<re2::RE2>> regexes_;
    std::vector<int> slow_;  // rules only RE2 matches, in order
    std::vector<bool> is_plain_;
    int patterns_ = 0;
    int slow_count_ = 0;

    // The last line.
    std::string_view text_;
    std::string joined_;                  // the text with each run of blanks as one blank
    std::vector<std::uint32_t> joined_at_;  // where each of its characters was
    bool blanks_joined_ = false;
    std::vector<plain_found> found_;
    std::vector<std::uint16_t> found_count_;  // of each plain rule
    std::uint32_t found_total_ = 0;
    // Where a plain rule is found more often in a line, the rest is not kept;
    // past the total the scan of the words stops (a few milliseconds).
    static constexpr std::uint16_t max_found = 512;
    static constexpr std::uint32_t max_found_total = 32768;
    std::vector<int> scanned_hits_;
    bool started_ = false;  // the clock, with RE2's first work on the line
    std::int64_t started_ns_ = 0;
    int cut_short_ = -1;
    std::function<std::int64_t()> now_ns_;
};
