// What listening to every line costs the main display: the display alone,
// with Tab completion's word set, with the session log (HTML, written to a
// temporary folder as it fills under a flood), with both, and with both and
// the log in plain text; and the session log alone. The text is generated,
// or the file named by the environment variable TESSEL_BENCH_STREAM (the
// reference stream game_stream.py writes). Process CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "draw/font.h"
#include "input/word_set.h"
#include "session/session_log.h"
#include "support/random.h"
#include "text/ansi_display.h"

namespace {

// Coloured lines of 40 to 120 characters, a few colour changes each, words
// from a small vocabulary as in a fight: 4 MB.
const std::string& game_lines()
{
    static const std::string stream = [] {
        if (const char* path = std::getenv("TESSEL_BENCH_STREAM")) {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        static const char* const vocabulary[] = {"the",    "cellar", "rat",   "bites", "you",     "and",   "misses",
                                                 "Lamplighter", "lantern", "sways", "north", "harbour", "gulls", "argue",
                                                 "Whiskers", "purrs", "at",    "gate",  "cobbles", "bright", "fountain"};
        static const char* const colours[] = {"\x1b[31m", "\x1b[1m\x1b[32m", "\x1b[33m", "\x1b[0m\x1b[36m", "\x1b[2m"};
        tarv_random rng;
        rng.reseed(4242);
        std::string s;
        while (s.size() < (4u << 20)) {
            std::size_t length = 40 + rng.next() % 81, start = s.size();
            while (s.size() - start < length) {
                if (rng.next() % 6 == 0) s += colours[rng.next() % 5];
                s += vocabulary[rng.next() % (sizeof vocabulary / sizeof *vocabulary)];
                s += ' ';
            }
            s += "\x1b[0m\r\n";
        }
        return s;
    }();
    return stream;
}

tarv_font& bench_font()
{
    static tarv_font font(10, 75, 90, 90, false, "");
    return font;
}

enum listeners { none = 0, words = 1, session = 2, plain_text = 4 };

void BM_MainDisplayLines(benchmark::State& state)
{
    const std::string& s = game_lines();
    const int which = static_cast<int>(state.range(0));
    const std::string folder = (std::filesystem::temp_directory_path() / "tessel-session-bench").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        auto display = std::make_unique<tarv_ansi_display>(&bench_font(), 0, 0, 900, 434);
        tarv_line_feed feed;
        tarv_word_set word_set;
        tarv_session_log log;
        log.set_folder(folder);
        log.set_server("bench.example", 3102);
        log.set_logging_setting(true);
        if (which & plain_text) log.set_format(tarv_session_format::text);
        if (which & words) feed.add(&word_set);
        if (which & session) feed.add(&log);
        display->set_line_feed(&feed, tarv_line_place::main);
        state.ResumeTiming();
        // In socket-sized blocks, with the tick.
        for (std::size_t at = 0; at < s.size(); at += 4096) {
            display->process_ansi_text(s.data() + at, std::min<std::size_t>(4096, s.size() - at));
            display->refresh_display();
            log.tick(0);
        }
        log.close();
        state.PauseTiming();
        display.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_MainDisplayLines)
    ->Arg(none)
    ->Arg(words)
    ->Arg(session)
    ->Arg(words | session)
    ->Arg(words | session | plain_text)
    ->ArgName("listeners")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The lines the main display completes from the text, kept with their
// spans: the texts one after another, as they stream through the display.
struct recorded_lines : tarv_line_listener {
    struct line {
        std::size_t text_at, text_length, spans_at, spans_length;
        tarv_line_origin origin;
    };
    std::vector<line> lines;
    std::string text;
    std::vector<tarv_line_span> spans;
    void line_completed(const tarv_completed_line& l) override
    {
        lines.push_back({text.size(), l.text.size(), spans.size(), l.spans.size(), l.origin});
        text += l.text;
        spans.insert(spans.end(), l.spans.begin(), l.spans.end());
    }
    std::size_t bytes() const { return text.size() + lines.size(); }  // with their line ends
};

const recorded_lines& display_lines()
{
    static const recorded_lines recorded = [] {
        recorded_lines r;
        tarv_line_feed feed;
        feed.add(&r);
        tarv_ansi_display display(&bench_font(), 0, 0, 900, 434);
        display.set_line_feed(&feed, tarv_line_place::main);
        display.process_ansi_text(game_lines().data(), game_lines().size());
        return r;
    }();
    return recorded;
}

// The session log alone, HTML (0) or plain text (1), its writes included;
// written_per_byte is the file's size per byte of the lines' text.
void BM_SessionLogLines(benchmark::State& state)
{
    const recorded_lines& recorded = display_lines();
    const std::string folder = (std::filesystem::temp_directory_path() / "tessel-session-bench").string();
    std::size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        tarv_session_log log;
        log.set_folder(folder);
        log.set_server("bench.example", 3102);
        log.set_logging_setting(true);
        if (state.range(0)) log.set_format(tarv_session_format::text);
        state.ResumeTiming();
        std::string current;
        for (const recorded_lines::line& l : recorded.lines) {
            // Through a buffer of the line as the display's own, which it has
            // just written: the text is in the cache.
            current.assign(recorded.text, l.text_at, l.text_length);
            tarv_completed_line line;
            line.text = current;
            line.spans = std::span(recorded.spans).subspan(l.spans_at, l.spans_length);
            line.origin = l.origin;
            log.line_completed(line);
        }
        log.close();
        state.PauseTiming();
        written = std::filesystem::file_size(log.current_path());
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["written_per_byte"] = static_cast<double>(written) / static_cast<double>(recorded.bytes());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(recorded.bytes()));
}
BENCHMARK(BM_SessionLogLines)->Arg(0)->Arg(1)->ArgName("text")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The word set alone, per line of text.
void BM_WordSetLine(benchmark::State& state)
{
    tarv_word_set set;
    const std::string line = "The Lamplighter waves at you, and the cellar rat bites your ankle.";
    tarv_completed_line l;
    l.text = line;
    for (auto _ : state) set.line_completed(l);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_WordSetLine);

// Tab: the candidates of a prefix in a full word set, with nothing new.
void BM_WordSetCandidates(benchmark::State& state)
{
    tarv_word_set set;
    for (int i = 0; i < 20000; ++i) set.add_command("lamp" + std::to_string(i) + " lantern");
    for (auto _ : state) benchmark::DoNotOptimize(set.candidates("lam"));
}
BENCHMARK(BM_WordSetCandidates)->Unit(benchmark::kMicrosecond);

// Tab after a flood: a full ring of new lines is read first.
void BM_TabAfterAFlood(benchmark::State& state)
{
    tarv_word_set set;
    const std::string& s = game_lines();
    tarv_completed_line line;
    std::size_t at = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t fed = 0; fed < tarv_word_set::ring_size;) {
            std::size_t end = s.find('\n', at);
            if (end == std::string::npos) at = end = 0;
            line.text = std::string_view(s).substr(at, end - at);
            set.line_completed(line);
            fed += end - at + 1;
            at = end + 1;
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(set.candidates("lam"));
    }
}
BENCHMARK(BM_TabAfterAFlood)->Unit(benchmark::kMillisecond);

}  // namespace
