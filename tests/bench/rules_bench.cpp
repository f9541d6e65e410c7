// What the player's rules cost per line of game text: no rules, a line that
// matches none of 1, 10 or 100 rules (one scan however many there are,
// against trying the rules one by one as a naive engine would), a line that
// several of them mark, lines like the reference stream's under the rule
// book of the end-to-end benchmark (and the same matched by an RE2 set and
// a search of each rule found), and a pathological pattern over a long line.
#include <benchmark/benchmark.h>

#include <re2/re2.h>
#include <re2/set.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ingest_rule_book.h"
#include "rules/rule_engine.h"
#include "rules/rule_matcher.h"
#include "support/random.h"

namespace {

struct no_outputs : tarv_rule_outputs {
    void play_sound(const std::string&) override {}
    void copy_to_tab(const std::string&, const tarv_completed_line&) override {}
};

// A player's kind of rule book: 60 % words, 40 % regular expressions, the
// actions spread over highlights, hiding and tabs. The words are not in the
// lines below unless a benchmark puts them there.
std::vector<tarv_rule> make_rules(int count)
{
    static const char* const words[] = {"Town crier", "tells you", "gossips", "auctions", "Pudding", "lamplighter",
                                        "bakery",     "harbour",   "dragon",  "wyvern",   "lich",    "paladin"};
    static const char* const expressions[] = {"^(\\w+) tells you '",  "\\[(gossip|trade|newbie)\\]",
                                              "^You receive \\d+ (gold|silver)", "(?i)level \\d+ (reached|gained)",
                                              "^\\w+ (arrives|leaves) \\w+\\.$", "HP: [0-9]{1,3}/[0-9]+ !",
                                              "\\b(wyrm|drake)s?\\b",              "^--> .* <--$"};
    static const char* const actions[] = {"highlight bright-cyan", "highlight line white-on-blue", "hide",
                                          "tab Tells", "silence"};
    return bench_rule_book(count, words, expressions, actions);
}

// Game-like lines of 40 to 120 characters that none of the rules match.
std::vector<std::string> make_lines(int count)
{
    static const char* const words[] = {"the", "goblin", "hits", "you", "with", "a", "rusty", "sword", "and",
                                        "misses", "north", "gate", "You", "see", "torch", "[exits:", "n", "e",
                                        "s", "w]", "Karthem", "mana", "gold", "coins.", "forest", "path"};
    tarv_random rng;
    rng.reseed(4242);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        const int length = 40 + static_cast<int>(rng.next() % 81);
        while (static_cast<int>(line.size()) < length) {
            line += words[rng.next() % (sizeof words / sizeof *words)];
            line += ' ';
        }
        lines.push_back(line);
    }
    return lines;
}

void feed(benchmark::State& state, tarv_rule_engine& engine, const std::vector<std::string>& lines)
{
    std::size_t i = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        tarv_line_marks marks;
        tarv_completed_line line;
        line.text = lines[i];
        line.marks = &marks;
        engine.line_completed(line);
        benchmark::DoNotOptimize(marks.hidden);
        bytes += static_cast<std::int64_t>(lines[i].size());
        i = (i + 1) % lines.size();
    }
    state.SetBytesProcessed(bytes);
}

void BM_LineWithoutRules(benchmark::State& state)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    feed(state, engine, make_lines(1000));
}
BENCHMARK(BM_LineWithoutRules);

void BM_LineMatchingNoRule(benchmark::State& state)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(make_rules(static_cast<int>(state.range(0))));
    feed(state, engine, make_lines(1000));
}
BENCHMARK(BM_LineMatchingNoRule)->Arg(1)->Arg(10)->Arg(100);

// What the set saves: the same 100 rules tried one expression at a time.
void BM_LineMatchingNoRuleOneByOne(benchmark::State& state)
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    std::vector<std::unique_ptr<RE2>> each;
    for (const auto& rule : make_rules(static_cast<int>(state.range(0))))
        each.push_back(std::make_unique<RE2>(tarv_rule_expression(rule.pattern, rule.regex), options));
    const auto lines = make_lines(1000);
    std::size_t i = 0;
    for (auto _ : state) {
        int found = 0;
        for (const auto& re : each) found += RE2::PartialMatch(lines[i], *re);
        benchmark::DoNotOptimize(found);
        i = (i + 1) % lines.size();
    }
}
BENCHMARK(BM_LineMatchingNoRuleOneByOne)->Arg(100);

void BM_LineMarkedByRules(benchmark::State& state)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(make_rules(100));
    std::vector<std::string> lines;
    for (const auto& line : make_lines(100))
        lines.push_back("Pudding tells you 'the dragon " + line + "' [gossip] wyrms");
    feed(state, engine, lines);
}
BENCHMARK(BM_LineMarkedByRules);

// Lines like the reference stream's (game_stream.py): its words, 40 to 120
// characters.
std::vector<std::string> stream_lines()
{
    static const char* const stream_words[] = {
        "the", "a", "dark", "forest", "path", "leads", "north", "east", "south", "west", "toward", "an", "old",
        "stone", "bridge", "over", "river", "you", "see", "goblin", "orc", "troll", "sword", "shield", "glowing",
        "rune", "hits", "misses", "slashes", "pierces", "your", "gold", "coins", "bag", "potion", "of", "healing",
        "mana", "guild", "master", "shopkeeper", "says", "hello", "traveler", "wind", "howls", "through", "trees",
        "rain", "falls", "softly", "on", "cobblestones", "lantern", "flickers"};
    tarv_random rng;
    rng.reseed(7);
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string line;
        const int length = 40 + static_cast<int>(rng.next() % 81);
        while (static_cast<int>(line.size()) < length) {
            line += stream_words[rng.next() % (sizeof stream_words / sizeof *stream_words)];
            line += ' ';
        }
        lines.push_back(line.substr(0, static_cast<std::size_t>(length)));
    }
    return lines;
}

// Those lines under the rule book tests/bench/ingest_e2e.py --rules N gives.
void BM_GameStreamLine(benchmark::State& state)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    if (state.range(0)) engine.set_rules(ingest_rule_book(static_cast<int>(state.range(0))));
    feed(state, engine, stream_lines());
}
BENCHMARK(BM_GameStreamLine)->Arg(0)->Arg(100)->Arg(200);

// The way rules were matched before one scan found them all, for the lines
// and the rule book of BM_GameStreamLine: an RE2 set tells which rules
// occur, then each rule found is searched for again, RE2 match by match,
// for where it is.
void BM_Re2SetThenEachRuleFound(benchmark::State& state)
{
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    RE2::Set set(options, RE2::UNANCHORED);
    std::vector<std::unique_ptr<RE2>> each;
    for (const auto& rule : ingest_rule_book(static_cast<int>(state.range(0)))) {
        // The words as the old expression had them (\b: ASCII edges).
        std::string expression = rule.pattern;
        if (!rule.regex) {
            expression = "(?i)\\b" + RE2::QuoteMeta(rule.pattern) + "\\b";
            for (std::size_t at = 0; (at = expression.find("\\ ", at)) != std::string::npos;)
                expression.replace(at, 2, "[ \\t]+");
        }
        set.Add(expression, nullptr);
        each.push_back(std::make_unique<RE2>(expression, options));
    }
    set.Compile();
    const auto lines = stream_lines();
    std::vector<int> hits;
    std::size_t i = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const re2::StringPiece line(lines[i]);
        hits.clear();
        set.Match(line, &hits);
        std::size_t found = 0;
        for (int hit : hits) {
            re2::StringPiece match;
            for (std::size_t at = 0; at <= line.size() &&
                                     each[static_cast<std::size_t>(hit)]->Match(line, at, line.size(), RE2::UNANCHORED,
                                                                                 &match, 1);) {
                ++found;
                at = static_cast<std::size_t>(match.data() - line.data()) + std::max<std::size_t>(match.size(), 1);
            }
        }
        benchmark::DoNotOptimize(found);
        bytes += static_cast<std::int64_t>(lines[i].size());
        i = (i + 1) % lines.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Re2SetThenEachRuleFound)->Arg(100)->Arg(200);

// Exponential for a backtracking engine; here linear in the line.
void BM_NestedRepetitionOverSixThousandAs(benchmark::State& state)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    tarv_rule rule;
    rule.pattern = "(a+)+$";
    rule.regex = true;
    tarv_rule_action hide;
    tarv_parse_rule_action(state.range(0) ? "highlight red" : "hide", &hide, nullptr);
    rule.actions.push_back(hide);
    engine.set_rules({rule});
    feed(state, engine, {std::string(6000, 'a')});
}
BENCHMARK(BM_NestedRepetitionOverSixThousandAs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
