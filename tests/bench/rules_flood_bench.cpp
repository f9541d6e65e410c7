// The reference stream through the main display with no rules and with the
// hundred rules tests/bench/ingest_e2e.py --rules 100 gives the character:
// the matching and what the marks cost the display (hidden lines, restyled
// runs), without the socket and the toolkit.
//
//   python3 /work/shared/bench/game_stream.py 20 > /tmp/stream.bin
//   build/tests/rules_flood_bench   (reads TESSEL_STREAM, default /tmp/stream.bin)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "draw/bitmap.h"
#include "draw/font.h"
#include "rules/rule_engine.h"
#include "text/main_window.h"

namespace {

struct no_outputs : tarv_rule_outputs {
    void play_sound(const std::string&) override {}
    void copy_to_tab(const std::string&, const tarv_completed_line&) override {}
};

const std::string& stream()
{
    static const std::string data = [] {
        const char* path = std::getenv("TESSEL_STREAM");
        std::ifstream in(path ? path : "/tmp/stream.bin", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return data;
}

std::unique_ptr<tarv_font> bench_font()
{
    auto font = std::make_unique<tarv_font>(tarv_font_desc{});
    for (int c = 32; c <= 126; ++c) {
        auto glyph = std::make_unique<tarv_bitmap>(8, 14);
        glyph->Clear(color_white);
        font->set_glyph(c, std::move(glyph));
    }
    return font;
}

// The rule book of ingest_e2e.py --rules N.
std::vector<tarv_rule> bench_rules(int count)
{
    static const char* const words[] = {"Town crier", "tells you", "gossips", "auctions", "Pudding", "lamplighter",
                                        "bakery", "dragon", "wyvern", "lich", "paladin", "goblin", "troll",
                                        "potion of healing"};
    static const char* const expressions[] = {"^(\\w+) tells you '", "\\[(gossip|trade|newbie)\\]",
                                              "^You receive \\d+ (gold|silver)", "(?i)level \\d+ (reached|gained)",
                                              "^\\w+ (arrives|leaves) \\w+\\.$", "(gold|silver) coins?",
                                              "\\b(wyrm|drake)s?\\b", "^--> .* <--$"};
    static const char* const actions[] = {"highlight bright-cyan", "highlight line white-on-blue", "hide", "silence",
                                          "highlight red"};
    std::vector<tarv_rule> rules;
    for (int i = 0; i < count; ++i) {
        tarv_rule rule;
        if (i % 5 < 3) {
            rule.pattern = std::string(words[i % 14]) + (i >= 14 ? " " + std::to_string(i) : "");
        } else {
            rule.regex = true;
            rule.pattern = std::string(expressions[i % 8]) + (i >= 8 ? "|x" + std::to_string(i) + "y" : "");
        }
        tarv_rule_action action;
        tarv_parse_rule_action(actions[i % 5], &action, nullptr);
        rule.actions.push_back(action);
        rules.push_back(std::move(rule));
    }
    return rules;
}

void BM_RulesFlood(benchmark::State& state)
{
    const std::string& data = stream();
    if (data.empty()) {
        state.SkipWithError("no stream: run game_stream.py 20 > /tmp/stream.bin");
        return;
    }
    auto font = bench_font();
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(bench_rules(static_cast<int>(state.range(0))));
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

BENCHMARK(BM_RulesFlood)->Arg(0)->Arg(100)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
