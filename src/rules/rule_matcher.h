// Finds which of a character's rules occur in a line: one pass of an RE2
// set over the line for all of them, so a line that matches nothing costs
// one match however many rules there are. RE2 runs in time linear in the
// line, so no pattern and no text from the server can make it hang.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/rule.h"

namespace re2 {
class RE2;
}  // namespace re2

// The RE2 expression a rule's pattern stands for: a plain pattern becomes
// its words, escaped, separated by blanks and kept whole at their edges,
// in any case.
std::string tarv_rule_expression(std::string_view pattern, bool regex);
// True when RE2 accepts the pattern; otherwise false with RE2's reason.
bool tarv_rule_pattern_ok(std::string_view pattern, bool regex, std::string* error);

class tarv_rule_matcher {
public:
    tarv_rule_matcher();
    ~tarv_rule_matcher();
    tarv_rule_matcher(const tarv_rule_matcher&) = delete;
    tarv_rule_matcher& operator=(const tarv_rule_matcher&) = delete;

    // The enabled rules take part; a rule RE2 refuses is left out (logged).
    void compile(const std::vector<tarv_rule>& rules);
    bool empty() const { return patterns_ == 0; }

    // The positions in the compiled list of the rules found in text,
    // ascending. hits is reused.
    void match(std::string_view text, std::vector<int>* hits) const;
    // Where rule's pattern occurs in text: non-empty, left to right, not
    // overlapping, at most limit of them appended to ranges (begin, length).
    void find_all(int rule, std::string_view text, std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges,
                  std::size_t limit) const;

private:
    struct set_holder;
    std::unique_ptr<set_holder> set_;
    // One expression per rule, null for the rules left out.
    std::vector<std::unique_ptr<re2::RE2>> regexes_;
    int patterns_ = 0;
};
