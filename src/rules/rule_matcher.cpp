#include "rules/rule_matcher.h"

#include <hs/hs.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "rules/rule_syntax.h"
#include "support/debug_log.h"
#include "support/thread.h"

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

// Whether the text holds a tab or two blanks in a row (runs of blanks are
// joined before the scan), eight bytes at a time: every line is asked.
bool has_blank_run(std::string_view text)
{
    std::size_t i = 0;
    bool space_before = false;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
        // The high bit of each byte of word that is c, and no other bit.
        auto bytes_of = [](std::uint64_t word, unsigned char c) {
            const std::uint64_t x = word ^ (ones * c);
            return ~(((x & low7) + low7) | x | low7);
        };
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (bytes_of(word, '\t')) return true;
            const std::uint64_t spaces = bytes_of(word, ' ');
            // A byte and the one after it (the next higher byte).
            if ((spaces & (spaces << 8)) || (space_before && (spaces & 0x80))) return true;
            space_before = (spaces >> 63) != 0;
        }
    }
    for (; i < text.size(); ++i) {
        if (text[i] == '\t' || (text[i] == ' ' && space_before)) return true;
        space_before = text[i] == ' ';
    }
    return false;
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

using compiled = tarv_scanner_database;

// The databases made lately, by what they were made from: a character's
// rules taken again (at every login, and when a plain rule changes) are not
// compiled again, and switching between characters compiles nothing.
struct recent_compile {
    bool literal = false;
    std::vector<std::string> source;
    compiled result;
};
constexpr std::size_t recent_compiles = 6;

// Read and written by the preparing threads too; never destroyed, as a
// preparation may outlive the matcher that asked for it.
std::mutex& recent_mutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<recent_compile>& recent()
{
    static auto* list = new std::vector<recent_compile>;
    return *list;
}

// The database made of source before, if it is among the recent ones.
bool find_cached(const std::vector<std::string>& source, bool literal, compiled* out)
{
    std::lock_guard<std::mutex> lock(recent_mutex());
    auto& list = recent();
    for (auto at = list.begin(); at != list.end(); ++at) {
        if (at->literal != literal || at->source != source) continue;
        std::rotate(list.begin(), at, at + 1);
        *out = list.front().result;
        return true;
    }
    return false;
}

// The machine the databases are made for: this one, without the wide
// vector engines, which on lines of about a hundred characters cost more to
// start than they save (the expressions' scan of the reference stream takes
// a seventh less without them).
const hs_platform_info_t* scan_target()
{
    static const hs_platform_info_t target = [] {
        hs_platform_info_t info{};
        if (hs_populate_platform(&info) != HS_SUCCESS) info = hs_platform_info_t{};
        info.cpu_features = 0;
        return info;
    }();
    return &target;
}

compiled compile_cached(const std::vector<std::string>& source, bool literal)
{
    const hs_platform_info_t* target = scan_target();
    compiled cached;
    if (find_cached(source, literal, &cached)) return cached;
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
                                           static_cast<unsigned>(left.size()), HS_MODE_BLOCK, target, &db, &error)
                    : hs_compile_multi(text.data(), flags.data(), ids.data(), static_cast<unsigned>(left.size()),
                                       HS_MODE_BLOCK, target, &db, &error);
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
    std::lock_guard<std::mutex> lock(recent_mutex());
    auto& list = recent();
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

// A preparation of the scanner's databases on a thread of its own. The
// matcher that asked for it may have gone, or asked for another, by the
// time it is done: it then only fills the recent databases.
struct tarv_rule_matcher::preparation {
    std::vector<std::string> expressions;
    compiled words;
    compiled automaton;
    std::atomic<bool> done{false};
};

namespace {

// Tests hold the preparing threads back, to see what the player gets
// meanwhile.
struct held_preparations {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
};

held_preparations& holding()
{
    static auto* h = new held_preparations;
    return *h;
}

}  // namespace

void tarv_rule_matcher::hold_preparations(bool held)
{
    auto& h = holding();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.held = held;
    }
    h.changed.notify_all();
}

void tarv_rule_matcher::prepare(void* raw)
{
    auto* job = static_cast<std::shared_ptr<preparation>*>(raw);
    {
        auto& h = holding();
        std::unique_lock<std::mutex> lock(h.mutex);
        h.changed.wait(lock, [&] { return !h.held; });
    }
    preparation& p = **job;
    if (!p.expressions.empty()) p.automaton = compile_cached(p.expressions, false);
    p.done.store(true, std::memory_order_release);
    delete job;
}

void tarv_rule_matcher::compile(const std::vector<tarv_rule>& rules, bool in_background)
{
    scan_ = std::make_unique<scanners>();
    pending_.reset();
    rules_ = rules;
    plain_.clear();
    scanned_rule_.clear();
    slow_.clear();
    regexes_.clear();
    regexes_.resize(rules.size());
    is_plain_.assign(rules.size(), false);
    patterns_ = 0;

    std::vector<std::string> literals;
    std::vector<std::string> expressions;
    expression_rule_.clear();
    re2_rules_.clear();
    accepted_.clear();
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
            accepted_.push_back(static_cast<int>(i));
            plain_.push_back({static_cast<int>(i), static_cast<std::uint32_t>(words.size()),
                              is_word_byte(static_cast<unsigned char>(words.front())),
                              is_word_byte(static_cast<unsigned char>(words.back()))});
            literals.push_back(words);
            continue;
        }
        total += cost;
        accepted_.push_back(static_cast<int>(i));
        bool colours = false;
        for (const auto& action : rule.actions)
            colours = colours || (action.kind == tarv_rule_action_kind::highlight && !action.whole_line);
        std::string expression;
        if (tarv_rule_scan_expression(rule.pattern, &expression)) {
            expressions.push_back(std::move(expression));
            expression_rule_.push_back(static_cast<int>(i));
            if (colours) re2_rules_.push_back(static_cast<int>(i));
        } else {
            slow_.push_back(static_cast<int>(i));
            re2_rules_.push_back(static_cast<int>(i));
        }
    }

    // The words are quick to prepare (tens of milliseconds for 500 of
    // 1,000 characters); the expressions may take seconds.
    compiled words;
    if (!literals.empty()) words = compile_cached(literals, true);
    compiled automaton;
    if (expressions.empty() || find_cached(expressions, false, &automaton) || !in_background) {
        if (!expressions.empty() && !automaton.db && automaton.refused.empty())
            automaton = compile_cached(expressions, false);
        finish(std::move(words), std::move(automaton));
        return;
    }

    // RE2 matches every regular expression alone until the automaton is
    // ready.
    auto job = std::make_shared<preparation>();
    job->expressions = std::move(expressions);
    job->words = words;
    auto* handle = new std::shared_ptr<preparation>(job);
    if (tarv_thread_create("rules", &tarv_rule_matcher::prepare, handle) == 0) {
        delete handle;
        finish(std::move(words), compile_cached(job->expressions, false));
        return;
    }
    pending_ = std::move(job);
    preparing_ = true;
    if (!plain_.empty() && words.db && words.refused.empty()) {
        scan_->literals = words.db;
        if (hs_alloc_scratch(scan_->literals.get(), &scan_->scratch) != HS_SUCCESS) scan_->literals.reset();
    }
    const std::int64_t each = std::clamp<std::int64_t>(
        re2_memory / std::max<std::int64_t>(1, static_cast<std::int64_t>(accepted_.size())), 256 << 10, 8 << 20);
    slow_.clear();
    for (int rule : accepted_) {
        const tarv_rule& r = rules[static_cast<std::size_t>(rule)];
        if (!r.regex) continue;
        auto re = std::make_unique<RE2>(r.pattern, rule_options(each));
        if (!re->ok()) {
            TARV_LOG(1, "Warning in tarv_rule_matcher::compile(), rule %d left out: %s\n", rule + 1,
                     re->error().c_str());
            continue;
        }
        regexes_[static_cast<std::size_t>(rule)] = std::move(re);
        slow_.push_back(rule);
    }
    slow_count_ = static_cast<int>(slow_.size());
}

bool tarv_rule_matcher::prepared()
{
    if (preparing_ && pending_ && pending_->done.load(std::memory_order_acquire)) {
        auto job = std::move(pending_);
        finish(std::move(job->words), std::move(job->automaton));
    }
    return !preparing_;
}

void tarv_rule_matcher::wait_prepared()
{
    while (!prepared()) tarv_sleep_ms(1);
}

void tarv_rule_matcher::finish(compiled words, compiled automaton)
{
    preparing_ = false;
    pending_.reset();
    const std::vector<tarv_rule>& rules = rules_;
    std::vector<int> expression_rule = std::move(expression_rule_);
    std::vector<int> re2_rules = std::move(re2_rules_);
    // What RE2 matched alone meanwhile: the scanners take it over.
    regexes_.clear();
    regexes_.resize(rules.size());
    slow_.clear();
    for (int rule : re2_rules)
        if (std::find(expression_rule.begin(), expression_rule.end(), rule) == expression_rule.end())
            slow_.push_back(rule);

    // The plain patterns: literals in any case (ASCII: the patterns are).
    if (!plain_.empty()) {
        if (!words.refused.empty() || !words.db) {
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
    if (!expression_rule.empty()) {
        for (std::size_t k = automaton.refused.size(); k-- > 0;) {
            const std::size_t at = automaton.refused[k];
            const int rule = expression_rule[at];
            slow_.push_back(rule);
            if (std::find(re2_rules.begin(), re2_rules.end(), rule) == re2_rules.end()) re2_rules.push_back(rule);
            // The scanner tells the others by their places in the list:
            // the refused one's place stays, empty.
            expression_rule[at] = -1;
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
            slow_.clear();
            slow_count_ = 0;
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
    rules_.clear();
    accepted_.clear();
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
    blanks_joined_ = has_blank_run(text);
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
    if (preparing_) prepared();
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
        for (int id : scanned_hits_)
            if (const int rule = scanned_rule_[static_cast<std::size_t>(id)]; rule >= 0) hits->push_back(rule);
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
