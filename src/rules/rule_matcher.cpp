#include "rules/rule_matcher.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>

#include "support/debug_log.h"

namespace {

bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

RE2::Options rule_options()
{
    RE2::Options options;
    // The lines are bytes (the displays show nothing above 126), and RE2
    // must not write to standard error about the player's patterns.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    return options;
}

}  // namespace

struct tarv_rule_matcher::set_holder {
    RE2::Set set{rule_options(), RE2::UNANCHORED};
    // Set index to rule position.
    std::vector<int> rule_of;
    // The set's automaton ran out of memory once: the rules are then tried
    // one by one (slower, still linear).
    mutable bool one_by_one = false;
};

std::string tarv_rule_expression(std::string_view pattern, bool regex)
{
    while (!pattern.empty() && is_blank(pattern.front())) pattern.remove_prefix(1);
    while (!pattern.empty() && is_blank(pattern.back())) pattern.remove_suffix(1);
    if (regex) return std::string(pattern);
    std::string out = "(?i)";
    if (!pattern.empty() && is_word_char(pattern.front())) out += "\\b";
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (is_blank(pattern[i])) {
            while (i < pattern.size() && is_blank(pattern[i])) ++i;
            out += "[ \\t]+";
            continue;
        }
        std::size_t end = i;
        while (end < pattern.size() && !is_blank(pattern[end])) ++end;
        out += RE2::QuoteMeta(re2::StringPiece(pattern.data() + i, end - i));
        i = end;
    }
    if (!pattern.empty() && is_word_char(pattern.back())) out += "\\b";
    return out;
}

bool tarv_rule_pattern_ok(std::string_view pattern, bool regex, std::string* error)
{
    RE2 re(tarv_rule_expression(pattern, regex), rule_options());
    if (re.ok()) return true;
    if (error) *error = re.error();
    return false;
}

tarv_rule_matcher::tarv_rule_matcher() = default;
tarv_rule_matcher::~tarv_rule_matcher() = default;

void tarv_rule_matcher::compile(const std::vector<tarv_rule>& rules)
{
    set_ = std::make_unique<set_holder>();
    regexes_.clear();
    regexes_.resize(rules.size());
    patterns_ = 0;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const tarv_rule& rule = rules[i];
        if (!rule.enabled) continue;
        const std::string expression = tarv_rule_expression(rule.pattern, rule.regex);
        auto re = std::make_unique<RE2>(expression, rule_options());
        std::string error;
        if (!re->ok() || set_->set.Add(expression, &error) < 0) {
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), rule %d left out: %s\n", static_cast<int>(i + 1),
                     re->ok() ? error.c_str() : re->error().c_str());
            continue;
        }
        set_->rule_of.push_back(static_cast<int>(i));
        regexes_[i] = std::move(re);
        ++patterns_;
    }
    if (patterns_ == 0) {
        set_.reset();
        return;
    }
    if (!set_->set.Compile()) {
        TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), the rules are too large to match at once.\n");
        set_->one_by_one = true;
    }
}

void tarv_rule_matcher::match(std::string_view text, std::vector<int>* hits) const
{
    hits->clear();
    if (!set_) return;
    const re2::StringPiece piece(text.data(), text.size());
    if (!set_->one_by_one) {
        RE2::Set::ErrorInfo info{};
        if (set_->set.Match(piece, hits, &info)) {
            for (int& hit : *hits) hit = set_->rule_of[static_cast<std::size_t>(hit)];
            std::sort(hits->begin(), hits->end());
            return;
        }
        hits->clear();
        if (info.kind == RE2::Set::kNoError) return;
        TARV_LOG(2, "Warning in tarv_rule_matcher::match(), set match failed (%d); trying the rules one by one.\n",
                 static_cast<int>(info.kind));
        set_->one_by_one = true;
    }
    for (int rule : set_->rule_of)
        if (RE2::PartialMatch(piece, *regexes_[static_cast<std::size_t>(rule)])) hits->push_back(rule);
}

void tarv_rule_matcher::find_all(int rule, std::string_view text,
                                 std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges,
                                 std::size_t limit) const
{
    if (rule < 0 || static_cast<std::size_t>(rule) >= regexes_.size()) return;
    const RE2* re = regexes_[static_cast<std::size_t>(rule)].get();
    if (!re) return;
    const re2::StringPiece piece(text.data(), text.size());
    std::size_t at = 0;
    std::size_t found = 0;
    re2::StringPiece match;
    while (at <= piece.size() && found < limit) {
        if (!re->Match(piece, at, piece.size(), RE2::UNANCHORED, &match, 1)) break;
        const std::size_t begin = static_cast<std::size_t>(match.data() - piece.data());
        if (match.empty()) {
            // An empty match marks nothing; step over it.
            at = begin + 1;
            continue;
        }
        ranges->emplace_back(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(match.size()));
        ++found;
        at = begin + match.size();
    }
}
