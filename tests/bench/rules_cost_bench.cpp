// Costly patterns a player may try, against the lines a server would craft
// for them (6,000 characters). For each set: how many of its rules the
// client takes (the others are refused, as //rule add refuses them), the
// time to prepare the rules (compile_ms, as at an edit or the first login),
// the memory they hold then (heap_MB), and the time per crafted line: how
// long the rules hold the window on one line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include <chrono>
#include <malloc.h>

#include "rules/rule.h"
#include "rules/rule_engine.h"
#include "support/random.h"

namespace {

// The heap in use: what the rules hold once prepared.
double heap_mb()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

std::string random_of(const char* letters, unsigned seed, std::size_t size = 6000)
{
    tarv_random rng;
    rng.reseed(seed);
    std::string line;
    const std::size_t n = std::strlen(letters);
    while (line.size() < size) line += letters[rng.next() % n];
    return line;
}

struct cost_case {
    const char* name;
    std::vector<std::string> patterns;  // "re:" before an expression
    std::vector<std::string> lines;
};

std::vector<cost_case> cases()
{
    std::vector<cost_case> all;
    std::vector<std::string> ab;
    for (unsigned i = 0; i < 20; ++i) ab.push_back(random_of("ab", i + 1));
    std::vector<std::string> xyz;
    for (unsigned i = 0; i < 20; ++i) {
        std::string line;
        tarv_random rng;
        rng.reseed(i + 7);
        while (line.size() < 6000) line += rng.next() % 2 ? "xyz" : "xy";
        line.resize(6000);
        xyz.push_back(line);
    }
    std::vector<std::string> words;
    for (unsigned i = 0; i < 20; ++i) {
        std::string line;
        while (line.size() < 6000) line += "a ";
        line.resize(6000);
        words.push_back(line);
    }
    all.push_back({"a.{990}b", {"re:a.{990}b"}, ab});
    all.push_back({"5 like a.{990}b", {"re:a.{990}b", "re:b.{990}a", "re:a.{991}b", "re:a.{992}b", "re:b.{993}a"}, ab});
    {
        cost_case c{"500 like (?:a|b)*a(?:a|b){20}x1", {}, ab};
        for (int i = 0; i < 500; ++i) c.patterns.push_back("re:(?:a|b)*a(?:a|b){20}x" + std::to_string(i));
        all.push_back(c);
    }
    {
        cost_case c{"100 like xyz.{0,30}xyz", {}, xyz};
        for (int i = 0; i < 100; ++i) c.patterns.push_back("re:xyz.{0,30}xyz" + std::to_string(i));
        all.push_back(c);
    }
    {
        cost_case c{"500 words of 1,000 characters", {}, words};
        for (int i = 0; i < 500; ++i) {
            std::string p;
            while (p.size() < 996) p += "a ";
            c.patterns.push_back(p + "a" + std::to_string(i));
        }
        all.push_back(c);
    }
    all.push_back({"a.{240}b (the largest taken)", {"re:a.{240}b"}, ab});
    {
        // Each found in every line: RE2 colours them one after another.
        cost_case c{"40 like a.{240}b", {}, ab};
        for (int i = 0; i < 40; ++i)
            c.patterns.push_back("re:" + std::string(i % 2 ? "b" : "a") + ".{" + std::to_string(200 + i) + "}" +
                                 (i % 2 ? "a" : "b"));
        all.push_back(c);
    }
    all.push_back({"(a+)+$", {"re:(a+)+$"}, std::vector<std::string>(20, std::string(6000, 'a'))});
    {
        // Found at every word of the line, each of them.
        cost_case c{"500 words a, a a, a a a...", {}, words};
        std::string p = "a";
        for (int i = 0; i < 500; ++i, p += " a") c.patterns.push_back(p);
        all.push_back(c);
    }
    {
        // Found everywhere, and no word whole.
        cost_case c{"500 words a, aa, aaa... in aaaa", {}, std::vector<std::string>(20, std::string(6000, 'a'))};
        for (int i = 1; i <= 500; ++i) c.patterns.push_back(std::string(static_cast<std::size_t>(i), 'a'));
        all.push_back(c);
    }
    {
        // As many expressions of 400 steps as may be in use together: what
        // an edit or a login prepares.
        cost_case c{"50 like (?:a|b){394}x", {}, ab};
        for (int i = 0; i < 50; ++i) c.patterns.push_back("re:(?:a|b){394}x" + std::to_string(i));
        all.push_back(c);
    }
    return all;
}

void BM_CostlyRules(benchmark::State& state)
{
    const cost_case c = cases()[static_cast<std::size_t>(state.range(0))];
    std::vector<tarv_rule> taken;
    std::string refusal;
    for (const std::string& written : c.patterns) {
        tarv_rule rule;
        rule.regex = written.rfind("re:", 0) == 0;
        rule.pattern = rule.regex ? written.substr(3) : written;
        tarv_rule_action action;
        tarv_parse_rule_action("highlight red", &action, nullptr);
        rule.actions.push_back(action);
        std::string reason;
        if (tarv_check_rule(rule, &reason))
            taken.push_back(rule);
        else if (refusal.empty())
            refusal = reason;
    }
    tarv_rule_engine engine(nullptr);
    const double before = heap_mb();
    const auto start = std::chrono::steady_clock::now();
    engine.set_rules(taken);
    const auto compiled = std::chrono::steady_clock::now();
    const double after = heap_mb();
    std::size_t i = 0;
    for (auto _ : state) {
        tarv_line_marks marks;
        tarv_completed_line line;
        line.text = c.lines[i];
        line.marks = &marks;
        engine.line_completed(line);
        benchmark::DoNotOptimize(marks.highlights.data());
        i = (i + 1) % c.lines.size();
    }
    state.counters["taken"] = static_cast<double>(taken.size());
    state.counters["of"] = static_cast<double>(c.patterns.size());
    // The benchmark runs more than once: the first preparation is the one
    // a player waits for (the client keeps the last few it made).
    static std::map<std::int64_t, std::pair<double, double>> first;
    first.emplace(state.range(0),
                  std::make_pair(std::chrono::duration<double, std::milli>(compiled - start).count(), after - before));
    state.counters["compile_ms"] = first[state.range(0)].first;
    state.counters["heap_MB"] = first[state.range(0)].second;
    state.SetLabel(std::string(c.name) + (refusal.empty() ? "" : "; refused: " + refusal.substr(0, 60)));
}

BENCHMARK(BM_CostlyRules)->DenseRange(0, 10)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace
