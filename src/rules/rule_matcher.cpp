#include "rules/rule_matcher.h"

#include <hs/hs.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "rules/rule_syntax.h"
#include "support/debug_log.h"

namespace {

bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A letter or digit of the text, Latin-1's accented letters among them:
// "Ren" is not a whole word in "Renée".
bool is_word_byte(unsigned char c)
{
    return is_word_char(static_cast<char>(c)) || c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// RE2's memory for the rules' automata, shared among the expressions that
// keep one (the few that highlight, as a rule).
constexpr std::int64_t re2_memory = 8 << 20;

RE2::Options rule_options(std::int64_t max_mem = 8 << 20)
{
    RE2::Options options;
    // The lines are bytes, and RE2 must not write to standard error about
    // the player's patterns.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    options.set_max_mem(max_mem);
    return options;
}

// A plain pattern with each run of blanks as one blank, as the scanner
// looks for it.
std::string joined_words(std::string_view pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        if (is_blank(pattern[i])) {
            while (i < pattern.size() && is_blank(pattern[i])) ++i;
            if (!out.empty() && i < pattern.size()) out += ' ';
            continue;
        }
        out += pattern[i++];
    }
    return out;
}

std::int64_t steady_ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// A compiled database of the scanner, shared: databases are only read.
using shared_db = std::shared_ptr<hs_database_t>;

shared_db own(hs_database_t* db)
{
    return shared_db(db, [](hs_database_t* d) {
        if (d) hs_free_database(d);
    });
}

// What the scanner made of a list of patterns: the database, and the
// positions of the patterns it refused.
struct compiled {
    shared_db db;
    std::vector<std::size_t> refused;
};

// The databases made lately, by what they were made from: a character's
// rules taken again (at every login, and when a plain rule changes) are not
// compiled again, and switching between characters compiles nothing.
struct recent_compile {
    bool literal = false;
    std::vector<std::string> source;
    compiled result;
};
constexpr std::size_t recent_compiles = 6;

std::vector<recent_compile>& recent()
{
    static std::vector<recent_compile> list;
    return list;
}

compiled compile_cached(const std::vector<std::string>& source, bool literal)
{
    auto& list = recent();
    for (auto at = list.begin(); at != list.end(); ++at) {
        if (at->literal != literal || at->source != source) continue;
        std::rotate(list.begin(), at, at + 1);
        return list.front().result;
    }
    compiled result;
    std::vector<std::size_t> left(source.size());
    for (std::size_t k = 0; k < left.size(); ++k) left[k] = k;
    while (!left.empty()) {
        std::vector<const char*> text;
        std::vector<std::size_t> lengths;
        std::vector<unsigned> ids;
        for (std::size_t k : left) {
            text.push_back(source[k].c_str());
            lengths.push_back(source[k].size());
            ids.push_back(static_cast<unsigned>(k));
        }
        std::vector<unsigned> flags(left.size(), literal ? HS_FLAG_CASELESS : HS_FLAG_ALLOWEMPTY | HS_FLAG_SINGLEMATCH);
        hs_database_t* db = nullptr;
        hs_compile_error_t* error = nullptr;
        const hs_error_t status =
            literal ? hs_compile_lit_multi(text.data(), flags.data(), ids.data(), lengths.data(),
                                           static_cast<unsigned>(left.size()), HS_MODE_BLOCK, nullptr, &db, &error)
                    : hs_compile_multi(text.data(), flags.data(), ids.data(), static_cast<unsigned>(left.size()),
                                       HS_MODE_BLOCK, nullptr, &db, &error);
        if (status == HS_SUCCESS) {
            result.db = own(db);
            break;
        }
        const int bad = error ? error->expression : -1;
        TARV_LOG(2, "tarv_rule_matcher::compile() - the scanner refused %s: %s.\n",
                 bad >= 0 ? "a pattern" : "the patterns", error ? error->message : "?");
        hs_free_compile_error(error);
        if (bad < 0 || static_cast<std::size_t>(bad) >= left.size()) {
            result.refused.insert(result.refused.end(), left.begin(), left.end());
            break;
        }
        result.refused.push_back(left[static_cast<std::size_t>(bad)]);
        left.erase(left.begin() + bad);
    }
    std::sort(result.refused.begin(), result.refused.end());
    list.insert(list.begin(), recent_compile{literal, source, result});
    if (list.size() > recent_compiles) list.pop_back();
    return result;
}

}  // namespace

struct tarv_rule_matcher::scanners {
    shared_db literals;
    shared_db expressions;
    hs_scratch_t* scratch = nullptr;

    ~scanners()
    {
        if (scratch) hs_free_scratch(scratch);
    }
};

std::string tarv_rule_expression(std::string_view pattern, bool regex)
{
    if (regex) return std::string(pattern);
    while (!pattern.empty() && is_blank(pattern.front())) pattern.remove_prefix(1);
    while (!pattern.empty() && is_blank(pattern.back())) pattern.remove_suffix(1);
    // Not \b: that knows ASCII letters only.
    static const char* const letter = "0-9A-Za-z_\\x{aa}\\x{b5}\\x{ba}\\x{c0}-\\x{d6}\\x{d8}-\\x{f6}\\x{f8}-\\x{ff}";
    std::string out = "(?i)";
    if (!pattern.empty() && is_word_char(pattern.front())) out += std::string("(?:^|[^") + letter + "])";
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
    if (!pattern.empty() && is_word_char(pattern.back())) out += std::string("(?:$|[^") + letter + "])";
    return out;
}

bool tarv_rule_pattern_ok(std::string_view pattern, bool regex, std::string* error)
{
    RE2 re(tarv_rule_expression(pattern, regex), rule_options());
    if (re.ok()) return true;
    if (error) *error = re.error();
    return false;
}

int tarv_rule_pattern_cost(std::string_view pattern, bool regex, std::string* error)
{
    if (!regex) return static_cast<int>(pattern.size());
    RE2 re(tarv_rule_expression(pattern, regex), rule_options());
    if (!re.ok()) {
        if (error) *error = "the regular expression is refused: " + re.error();
        return -1;
    }
    const int size = re.ProgramSize();
    if (size > tarv_rule_max_program) {
        if (error)
            *error = "the regular expression is too costly to match in time: RE2 makes " + std::to_string(size) +
                     " steps of it, " + std::to_string(tarv_rule_max_program) +
                     " at most (long counted repeats such as .{900} cost the most)";
        return -1;
    }
    return size;
}

tarv_rule_matcher::tarv_rule_matcher() : now_ns_(steady_ns) {}
tarv_rule_matcher::~tarv_rule_matcher() = default;

void tarv_rule_matcher::compile(const std::vector<tarv_rule>& rules)
{
    scan_ = std::make_unique<scanners>();
    plain_.clear();
    scanned_rule_.clear();
    slow_.clear();
    regexes_.clear();
    regexes_.resize(rules.size());
    is_plain_.assign(rules.size(), false);
    patterns_ = 0;

    std::vector<std::string> literals;
    std::vector<std::string> expressions;
    std::vector<int> expression_rule;
    std::vector<int> re2_rules;
    int total = 0;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const tarv_rule& rule = rules[i];
        if (!rule.enabled) continue;
        const int number = static_cast<int>(i + 1);
        std::string reason;
        const int cost = tarv_rule_pattern_cost(rule.pattern, rule.regex, &reason);
        if (cost < 0) {
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), rule %d left out: %s\n", number,
                     reason.substr(reason.find(": ") + 2).c_str());
            continue;
        }
        if (rule.regex && total + cost > tarv_rule_max_total_program) {
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), rule %d left out: the regular expressions "
                        "together are too costly.\n", number);
            continue;
        }
        ++patterns_;
        if (!rule.regex) {
            const std::string words = joined_words(rule.pattern);
            if (words.empty()) continue;
            is_plain_[i] = true;
            plain_.push_back({static_cast<int>(i), static_cast<std::uint32_t>(words.size()),
                              is_word_byte(static_cast<unsigned char>(words.front())),
                              is_word_byte(static_cast<unsigned char>(words.back()))});
            literals.push_back(words);
            continue;
        }
        total += cost;
        bool colours = false;
        for (const auto& action : rule.actions)
            colours = colours || (action.kind == tarv_rule_action_kind::highlight && !action.whole_line);
        std::string expression;
        if (tarv_rule_scan_expression(rule.pattern, &expression)) {
            expressions.push_back(std::move(expression));
            expression_rule.push_back(static_cast<int>(i));
            if (colours) re2_rules.push_back(static_cast<int>(i));
        } else {
            slow_.push_back(static_cast<int>(i));
            re2_rules.push_back(static_cast<int>(i));
        }
    }

    // The plain patterns: literals in any case (ASCII: the patterns are).
    if (!literals.empty()) {
        compiled words = compile_cached(literals, true);
        if (!words.refused.empty()) {
            // Never seen (memory): the words are left out.
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), the scanner refused the words.\n");
            for (const plain_rule& p : plain_) is_plain_[static_cast<std::size_t>(p.rule)] = false;
            patterns_ -= static_cast<int>(plain_.size());
            plain_.clear();
        } else {
            scan_->literals = std::move(words.db);
        }
    }

    // The regular expressions: one automaton. One the scanner refuses
    // (too large, or a construct it lacks) is left to RE2.
    if (!expressions.empty()) {
        compiled automaton = compile_cached(expressions, false);
        for (std::size_t k = automaton.refused.size(); k-- > 0;) {
            const std::size_t at = automaton.refused[k];
            const int rule = expression_rule[at];
            slow_.push_back(rule);
            if (std::find(re2_rules.begin(), re2_rules.end(), rule) == re2_rules.end()) re2_rules.push_back(rule);
            expression_rule.erase(expression_rule.begin() + static_cast<std::ptrdiff_t>(at));
        }
        scan_->expressions = std::move(automaton.db);
    }
    scanned_rule_ = std::move(expression_rule);
    std::sort(slow_.begin(), slow_.end());
    slow_count_ = static_cast<int>(slow_.size());

    for (hs_database_t* db : {scan_->literals.get(), scan_->expressions.get()}) {
        if (db && hs_alloc_scratch(db, &scan_->scratch) != HS_SUCCESS) {
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), no memory for the scanner.\n");
            scan_.reset();
            plain_.clear();
            scanned_rule_.clear();
            patterns_ = 0;
            return;
        }
    }

    const std::int64_t each = std::clamp<std::int64_t>(
        re2_memory / std::max<std::int64_t>(1, static_cast<std::int64_t>(re2_rules.size())), 256 << 10, 8 << 20);
    for (int rule : re2_rules) {
        const tarv_rule& r = rules[static_cast<std::size_t>(rule)];
        auto re = std::make_unique<RE2>(tarv_rule_expression(r.pattern, r.regex), rule_options(each));
        if (!re->ok()) {
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), rule %d left out: %s\n", rule + 1,
                     re->error().c_str());
            std::erase(slow_, rule);
            continue;
        }
        regexes_[static_cast<std::size_t>(rule)] = std::move(re);
    }
    slow_count_ = static_cast<int>(slow_.size());
}

bool tarv_rule_matcher::over_time(int rule)
{
    if (cut_short_ >= 0) return true;
    // The clock starts with RE2's first work on the line: the scanners'
    // is bounded by what the rules may cost.
    if (!started_) {
        started_ = true;
        started_ns_ = now_ns_();
        return false;
    }
    if (now_ns_() - started_ns_ <= time_limit_ms * 1000000) return false;
    cut_short_ = rule;
    return true;
}

void tarv_rule_matcher::scan_plain(std::string_view text)
{
    // Runs of blanks are one blank to the patterns: the text gets the same.
    blanks_joined_ = false;
    for (std::size_t i = 0; i < text.size() && !blanks_joined_; ++i)
        blanks_joined_ = text[i] == '\t' || (text[i] == ' ' && i + 1 < text.size() && is_blank(text[i + 1]));
    std::string_view scanned = text;
    if (blanks_joined_) {
        joined_.clear();
        joined_at_.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (is_blank(text[i])) {
                if (i > 0 && is_blank(text[i - 1])) continue;
                joined_ += ' ';
            } else {
                joined_ += text[i];
            }
            joined_at_.push_back(static_cast<std::uint32_t>(i));
        }
        scanned = joined_;
    }
    found_count_.assign(plain_.size(), 0);
    found_total_ = 0;
    struct context {
        tarv_rule_matcher* self;
        std::string_view text;
    } ctx{this, scanned};
    auto on_match = [](unsigned id, unsigned long long, unsigned long long to, unsigned, void* data) -> int {
        auto* c = static_cast<context*>(data);
        const plain_rule& p = c->self->plain_[id];
        // Words found everywhere, by many rules: the scan stops, and the
        // rule it stopped at is said to be cut short.
        if (++c->self->found_total_ > max_found_total) {
            c->self->cut_short_ = p.rule;
            return 1;
        }
        const auto end = static_cast<std::size_t>(to);
        const std::size_t begin = end - p.length;
        if (p.word_start && begin > 0 && is_word_byte(static_cast<unsigned char>(c->text[begin - 1]))) return 0;
        if (p.word_end && end < c->text.size() && is_word_byte(static_cast<unsigned char>(c->text[end]))) return 0;
        // A line carries no more marks than this of one rule: a pattern
        // found everywhere costs the line no more.
        std::uint16_t& count = c->self->found_count_[id];
        if (count >= max_found) return 0;
        ++count;
        c->self->found_.push_back({id, static_cast<std::uint32_t>(end)});
        return 0;
    };
    hs_scan(scan_->literals.get(), scanned.empty() ? "" : scanned.data(), static_cast<unsigned>(scanned.size()), 0,
            scan_->scratch, on_match, &ctx);
    std::sort(found_.begin(), found_.end(), [](const plain_found& a, const plain_found& b) {
        return a.plain != b.plain ? a.plain < b.plain : a.end < b.end;
    });
}

void tarv_rule_matcher::match(std::string_view text, std::vector<int>* hits)
{
    hits->clear();
    found_.clear();
    cut_short_ = -1;
    text_ = text;
    started_ = false;
    if (!scan_) return;
    if (scan_->literals) {
        scan_plain(text);
        for (std::size_t k = 0; k < found_.size(); ++k)
            if (k == 0 || found_[k].plain != found_[k - 1].plain) hits->push_back(plain_[found_[k].plain].rule);
    }
    if (scan_->expressions) {
        scanned_hits_.clear();
        auto on_match = [](unsigned id, unsigned long long, unsigned long long, unsigned, void* data) -> int {
            static_cast<std::vector<int>*>(data)->push_back(static_cast<int>(id));
            return 0;
        };
        hs_scan(scan_->expressions.get(), text.empty() ? "" : text.data(), static_cast<unsigned>(text.size()), 0,
                scan_->scratch, on_match, &scanned_hits_);
        for (int id : scanned_hits_) hits->push_back(scanned_rule_[static_cast<std::size_t>(id)]);
    }
    const re2::StringPiece piece(text.data(), text.size());
    for (int rule : slow_) {
        if (over_time(rule)) break;
        if (RE2::PartialMatch(piece, *regexes_[static_cast<std::size_t>(rule)])) hits->push_back(rule);
    }
    std::sort(hits->begin(), hits->end());
}

void tarv_rule_matcher::find_all(int rule, std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges,
                                 std::size_t limit)
{
    if (rule < 0 || static_cast<std::size_t>(rule) >= regexes_.size() || limit == 0) return;
    if (is_plain_[static_cast<std::size_t>(rule)]) {
        // Found by the scan: the first match from the left, then the next
        // one after it.
        const auto p = std::lower_bound(plain_.begin(), plain_.end(), rule,
                                        [](const plain_rule& r, int value) { return r.rule < value; });
        if (p == plain_.end() || p->rule != rule) return;
        const auto index = static_cast<std::uint32_t>(p - plain_.begin());
        auto at = std::lower_bound(found_.begin(), found_.end(), index,
                                   [](const plain_found& f, std::uint32_t value) { return f.plain < value; });
        std::uint32_t free_from = 0;
        std::size_t taken = 0;
        for (; at != found_.end() && at->plain == index && taken < limit; ++at) {
            const std::uint32_t begin = at->end - p->length;
            if (begin < free_from) continue;
            free_from = at->end;
            if (blanks_joined_) {
                const std::uint32_t from = joined_at_[begin];
                ranges->emplace_back(from, joined_at_[at->end - 1] + 1 - from);
            } else {
                ranges->emplace_back(begin, p->length);
            }
            ++taken;
        }
        return;
    }
    const RE2* re = regexes_[static_cast<std::size_t>(rule)].get();
    if (!re || over_time(rule)) return;
    const re2::StringPiece piece(text_.data(), text_.size());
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
