/*
 * Keeps the character's rules in two lists that walk in step: rules_ holds the usable rules in
 * their order, and entries_ holds one entry per rule of the character file, either a marker for
 * the next rule of rules_ or a stored rule kept exactly as read. load() builds both from the
 * configuration, and each editing call checks first and then calls changed(). changed() hands
 * rules_ to the engine and writes the entries back to the configuration, so unused rules return to
 * their places in the file. The used entries must number rules_.size() and follow its order.
 */
#include "rules/rule_book.h"

#include <algorithm>
#include <utility>

#include "config/config.h"
#include "rules/rule_engine.h"
#include "rules/rule_matcher.h"
#include "rules/rule_words.h"
#include "support/debug_log.h"

namespace {

// What a rule adds to the cost of the regular expressions together.
int regex_cost(const tarv_rule& rule)
{
    // Only regular expressions that are switched on count; plain words and rules switched off cost
    // 0, and a negative cost from tarv_rule_pattern_cost is counted as 0.
    return rule.regex && rule.enabled ? std::max(0, tarv_rule_pattern_cost(rule.pattern, true, nullptr)) : 0;
}

// leaving_out is the index of a rule whose present cost is left out, as when it is about to be
// replaced or switched on; -1 leaves none out.
int regex_total(const std::vector<tarv_rule>& rules, int leaving_out = -1)
{
    int total = 0;
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (static_cast<int>(i) != leaving_out) total += regex_cost(rules[i]);
    return total;
}

std::string too_costly_together(int total)
{
    return "your regular expressions together would be too costly to match in time (RE2 would make " +
           std::to_string(total) + " steps of them, " + std::to_string(tarv_rule_max_total_program) +
           " at most): switch one off or make one shorter first";
}

std::string plural(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string tarv_rule_book::load()
{
    // Loading starts from nothing, so calling it again for another character drops the previous
    // character's rules entirely.
    rules_.clear();
    entries_.clear();
    // The character's name may be null; the empty name then stands for it in the log and in told_.
    const std::string name = TConfig::instance().name() ? TConfig::instance().name() : "";
    int number = 0;
    int total = 0;
    int over_limit = 0;
    int over_cost = 0;
    std::vector<std::string> damaged;
    for (const auto& stored : TConfig::instance().rule_list()) {
        ++number;
        entry kept{false, stored};
        tarv_rule rule;
        std::string reason;
        // A damaged rule keeps its place as an unused entry holding the stored form, so changed()
        // writes it back unchanged.
        if (!tarv_rule_from_stored(stored, &rule, &reason)) {
            TARV_LOG(1, "Warning in tarv_rule_book::load(), rule %d of '%s' cannot be used and is kept as it is: %s.\n",
                     number, name.c_str(), reason.c_str());
            damaged.push_back("rule " + std::to_string(number) + " (" + reason + ")");
            entries_.push_back(std::move(kept));
            continue;
        }
        // count() is the number of rules taken so far, so the rules past the first max_rules
        // usable ones in the file are the ones kept unused.
        if (count() >= max_rules) {
            ++over_limit;
            entries_.push_back(std::move(kept));
            continue;
        }
        const int cost = regex_cost(rule);
        // The budget goes to the file's regular expressions in order: one that would push the
        // running total past tarv_rule_max_total_program is kept unused, yet a cheaper one after
        // it may still fit.
        if (total + cost > tarv_rule_max_total_program) {
            ++over_cost;
            entries_.push_back(std::move(kept));
            continue;
        }
        total += cost;
        rules_.push_back(std::move(rule));
        // The stored form is not kept for a rule in use; changed() rebuilds it from rules_.
        entries_.push_back({true, {}});
    }
    engine_.set_rules(rules_);
    if (unused() == 0) return {};
    TARV_LOG(1, "Warning in tarv_rule_book::load(), %d of the %d rules of '%s' are kept unused.\n", unused(), number,
             name.c_str());
    // The player is told only once per character name for the life of this book; a later load of
    // the same character returns nothing.
    if (std::find(told_.begin(), told_.end(), name) != told_.end()) return {};
    told_.push_back(name);
    std::string text = "\nYour character file holds " + plural(number, "rule", "rules") + "; " +
                       plural(count(), "is", "are") + " in use. The " + plural(unused(), "other is", "others are") +
                       " kept in the file as they are, unused:";
    if (over_limit)
        text += "\n  " + plural(over_limit, "rule", "rules") + " past the " + std::to_string(max_rules) +
                " that Tessel holds";
    if (over_cost)
        text += "\n  " + plural(over_cost, "regular expression", "regular expressions") +
                " past what can be matched in time together";
    // At most five damaged rules are listed one by one; with eight, five lines follow and then
    // "and 3 more".
    for (std::size_t i = 0; i < damaged.size() && i < 5; ++i) text += "\n  " + damaged[i];
    if (damaged.size() > 5) text += "\n  and " + plural(static_cast<int>(damaged.size() - 5), "more", "more");
    return text + "\n";
}

std::string tarv_rule_book::check(tarv_rule& rule, int replacing) const
{
    // Blanks at the ends of plain words do not count; an expression keeps
    // them (re:you  is not re:you).
    if (!rule.regex) rule.pattern = std::string(tarv_rule_trim(rule.pattern));
    std::string reason;
    if (!tarv_check_rule(rule, &reason)) return reason;
    // Only a rule that costs something can break the shared budget; the total leaves out the rule
    // being replaced, so its old cost does not count twice.
    if (const int cost = regex_cost(rule); cost > 0) {
        const int total = regex_total(rules_, replacing) + cost;
        if (total > tarv_rule_max_total_program) return too_costly_together(total);
    }
    return {};
}

std::string tarv_rule_book::check_index(int index) const
{
    // index counts from 0, but the message counts from 1, as the player does.
    if (index >= 0 && index < count()) return {};
    if (rules_.empty()) return "there are no rules";
    return "there is no rule " + std::to_string(index + 1) + " (the rules are numbered 1 to " +
           std::to_string(count()) + ")";
}

// Counts only the used entries; with entries used, unused, used, entry_of(1) is 2. An index past
// the last rule gives entries_.size().
std::size_t tarv_rule_book::entry_of(int index) const
{
    int seen = -1;
    for (std::size_t e = 0; e < entries_.size(); ++e)
        if (entries_[e].used && ++seen == index) return e;
    return entries_.size();
}

std::string tarv_rule_book::add(tarv_rule rule)
{
    if (count() >= max_rules) return "there are " + std::to_string(max_rules) + " rules already";
    if (std::string reason = check(rule, -1); !reason.empty()) return reason;
    // After the last rule in use: the rules kept unused stay behind it, so
    // that the next start finds the new one in use too.
    const std::size_t at = rules_.empty() ? entries_.size() : entry_of(count() - 1) + 1;
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), entry{true, {}});
    rules_.push_back(std::move(rule));
    changed();
    return {};
}

std::string tarv_rule_book::replace(int index, tarv_rule rule)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    if (std::string reason = check(rule, index); !reason.empty()) return reason;
    // The entry in use stays where it is, so the replaced rule keeps its place in the file.
    rules_[static_cast<std::size_t>(index)] = std::move(rule);
    changed();
    return {};
}

std::string tarv_rule_book::remove(int index)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    // The entry and the rule are removed together, so the used entries still match rules_ one for
    // one.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(entry_of(index)));
    rules_.erase(rules_.begin() + index);
    changed();
    return {};
}

std::string tarv_rule_book::set_enabled(int index, bool on)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    tarv_rule& rule = rules_[static_cast<std::size_t>(index)];
    // Switching off never fails, and neither does switching on a plain rule; only switching on a
    // regular expression adds to the cost. The copy is needed because regex_cost counts only
    // enabled rules.
    if (on && !rule.enabled && rule.regex) {
        tarv_rule switched = rule;
        switched.enabled = true;
        const int total = regex_total(rules_, index) + regex_cost(switched);
        if (total > tarv_rule_max_total_program) return too_costly_together(total);
    }
    rule.enabled = on;
    changed();
    return {};
}

std::string tarv_rule_book::move(int index, int delta)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    const int to = index + delta;
    if (to < 0) return "rule " + std::to_string(index + 1) + " is the first already";
    if (to >= count()) return "rule " + std::to_string(index + 1) + " is the last already";
    // Only rules_ is swapped: both entries are in use and hold nothing, so the file keeps its
    // pattern of used and kept entries.
    std::swap(rules_[static_cast<std::size_t>(index)], rules_[static_cast<std::size_t>(to)]);
    changed();
    return {};
}

void tarv_rule_book::changed()
{
    engine_.set_rules(rules_);
    std::vector<tarv_stored_rule> stored;
    stored.reserve(entries_.size());
    std::size_t next = 0;
    // Used entries take the rules of rules_ in order through next, so this relies on the two lists
    // staying paired.
    for (const entry& e : entries_) stored.push_back(e.used ? tarv_rule_to_stored(rules_[next++]) : e.stored);
    TConfig::instance().set_rule_list(std::move(stored));
}
