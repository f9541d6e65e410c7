// A flood of game text through the main display with speech on and off: the
// CPU the process spends (the speech worker's thread included) and the
// largest backlog speech ever had, in seconds of speech. The service is the
// real speech-dispatcher with a module that takes a tenth of a second per
// message, far slower than the flood, so speech has to skip.
//
//   python3 /work/shared/bench/game_stream.py 20 > /tmp/stream.bin
//   build/tests/speech_flood_bench --benchmark_min_time=1x   (reads TESSEL_STREAM, default /tmp/stream.bin)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/flood_stream.h"
#include "common/speech_service_setup.h"
#include "speech/speech.h"
#include "text/main_window.h"

namespace {

struct service_for_the_run {
    service_for_the_run() { service.start("0.1"); }
    ~service_for_the_run() { service.stop(); }
    tarv_test_speech_service service;
} speech_service;

class bench_host : public tarv_speech_host {
public:
    tarv_speech_config& speech_config() override { return config; }
    void switch_speech(bool) override {}
    bool channel_window_shown() const override { return false; }
    bool in_game() const override { return true; }
    tarv_speech_status status() const override { return {}; }
    std::string area_name() const override { return {}; }
    int exit_mask() const override { return 0; }
    std::vector<tarv_speech_member> group() const override { return {}; }
    std::vector<tarv_speech_window> windows() const override { return {}; }
    int review_line_count() const override { return 0; }
    std::string review_line(int) const override { return {}; }
    void copy_to_clipboard(const std::string&) override {}
    void speech_message(const std::string&) override {}
    tarv_speech_config config;
};

void BM_Flood(benchmark::State& state)
{
    const bool speaking = state.range(0) != 0;
    const std::string& data = reference_stream();
    if (data.empty()) {
        state.SkipWithError("no stream: run game_stream.py 20 > /tmp/stream.bin");
        return;
    }
    auto font = flood_font();
    double peak = 0;
    std::size_t skipped = 0;
    for (auto _ : state) {
        tarv_main_window display(font.get(), 0, 0, 800, 600);
        bench_host host;
        tarv_speech speech(host);
        tarv_line_feed feed;
        feed.add(&speech);
        display.set_line_feed(&feed, tarv_line_place::main);
        if (speaking) speech.turn_on();
        // As the socket hands it over: 4 KB reads, and a tick (which hands
        // held lines to the service) after every 64 KB.
        for (std::size_t at = 0; at < data.size(); at += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, data.size() - at);
            display.process_ansi_text(data.data() + at, n);
            if (at % 65536 == 0) speech.tick();
        }
        speech.tick();
        peak = speech.service().queue_peak_seconds();
        skipped = speech.service().skipped_total();
        speech.turn_off();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["backlog_peak_s"] = peak;
    state.counters["lines_skipped"] = static_cast<double>(skipped);
}

BENCHMARK(BM_Flood)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
