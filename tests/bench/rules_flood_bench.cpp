// The reference stream through the main display with no rules and with the
// hundred rules tests/bench/ingest_e2e.py --rules 100 gives the character:
// the matching and what the marks cost the display (hidden lines, restyled
// runs), without the socket and the toolkit.
//
//   python3 /work/shared/bench/game_stream.py 20 > /tmp/stream.bin
//   build/tests/rules_flood_bench   (reads TESSEL_STREAM, default /tmp/stream.bin)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/flood_stream.h"
#include "bench/ingest_rule_book.h"
#include "rules/rule_engine.h"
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
    for (auto _ : state) {
        tarv_main_window display(font.get(), 0, 0, 800, 600);
        tarv_line_feed feed;
        feed.add(&engine);
        display.set_line_feed(&feed, tarv_line_place::main);
        // As the socket hands it over: 4 KB reads.
        for (std::size_t at = 0; at < data.size(); at += 4096)
            display.process_ansi_text(data.data() + at, std::min<std::size_t>(4096, data.size() - at));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK(BM_RulesFlood)->Arg(0)->Arg(100)->Arg(200)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
