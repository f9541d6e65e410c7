// The reference stream through the main display with no rules and with the
// first 100 and 200 rules of the book tests/bench/ingest_e2e.py --rules N
// gives the character: the matching and what the marks cost the display
// (hidden lines, restyled runs), without the socket and the toolkit. Its
// counters: the memory the display's stores hold at the end (store_MB) and
// their runs of one style (runs): the stored highlights.
//
// BM_RulesCraftedLines/N: lines a server would craft against the same
// rules, 6,000 characters of the words the rules look for, so that every
// rule is found and marks all it may; its time is per line (the longest
// the rules hold the window on one line).
//
//   python3 /work/shared/bench/game_stream.py 20 > /tmp/stream.bin
//   build/tests/rules_flood_bench   (reads TESSEL_STREAM, default /tmp/stream.bin)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/flood_stream.h"
#include "bench/ingest_rule_book.h"
#include "rules/rule_engine.h"
#include "support/random.h"
#include "text/main_window.h"

namespace {

struct no_outputs : tarv_rule_outputs {
    void play_sound(const std::string&) override {}
    void copy_to_tab(const std::string&, const tarv_completed_line&) override {}
};

void BM_RulesFlood(benchmark::State& state)
{
    const std::string& data = reference_stream();
    if (data.empty()) {
        state.SkipWithError("no stream: run game_stream.py 20 > /tmp/stream.bin");
        return;
    }
    auto font = flood_font();
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(ingest_rule_book(static_cast<int>(state.range(0))));
    std::size_t store = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        tarv_main_window display(font.get(), 0, 0, 800, 600);
        tarv_line_feed feed;
        feed.add(&engine);
        display.set_line_feed(&feed, tarv_line_place::main);
        // As the socket hands it over: 4 KB reads.
        for (std::size_t at = 0; at < data.size(); at += 4096)
            display.process_ansi_text(data.data() + at, std::min<std::size_t>(4096, data.size() - at));
        store = display.text.bytes_reserved();
        runs = display.text.run_count();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["store_MB"] = static_cast<double>(store) / 1e6;
    state.counters["runs"] = static_cast<double>(runs);
}

BENCHMARK(BM_RulesFlood)->Arg(0)->Arg(100)->Arg(200)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// 6,000 characters of the book's own words and names, in any order.
std::string crafted_line(unsigned seed)
{
    using namespace ingest_book;
    tarv_random rng;
    rng.reseed(seed);
    std::string line;
    while (line.size() < 6000) {
        switch (rng.next() % 4) {
        case 0: line += words[rng.next() % std::size(words)]; break;
        case 1: line += names[rng.next() % std::size(names)]; break;
        case 2: line += phrases[rng.next() % std::size(phrases)]; break;
        default: line += "dark old stone bridge over the river"; break;
        }
        line += rng.next() % 3 ? " " : "  ";
    }
    line.resize(6000);
    return line;
}

void BM_RulesCraftedLines(benchmark::State& state)
{
    auto font = flood_font();
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(ingest_rule_book(static_cast<int>(state.range(0))));
    tarv_main_window display(font.get(), 0, 0, 800, 600);
    tarv_line_feed feed;
    feed.add(&engine);
    display.set_line_feed(&feed, tarv_line_place::main);
    std::vector<std::string> lines;
    for (unsigned i = 0; i < 20; ++i) lines.push_back(crafted_line(i + 1) + "\n");
    std::size_t i = 0;
    for (auto _ : state) {
        display.process_ansi_text(lines[i].data(), lines[i].size());
        i = (i + 1) % lines.size();
    }
}

BENCHMARK(BM_RulesCraftedLines)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
