// The stream callback's cost: one 1024-frame buffer mixed from 1, 8 and 32
// playing sounds. The "period_percent" counter is the part of the buffer's
// playing time (1024 / 44100 s = 23.2 ms) that mixing it takes, in percent
// (of CPU time; "m" is a thousandth). Also what reading a hostile sound pack
// manifest costs.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/remote_manifest.h"
#include "audio/sound_sources.h"
#include "common/private_memory.h"

namespace {

// A device that accepts everything; the benchmark calls the callback itself.
const tarv_audio_backend silent_device = {
    [] { return PaError(paNoError); },
    [] { return PaError(paNoError); },
    [] { return PaDeviceIndex(0); },
    [](PaDeviceIndex) -> const PaDeviceInfo* {
        static PaDeviceInfo info{};
        return &info;
    },
    [](PaStream** stream, const PaStreamParameters*, const PaStreamParameters*, double, unsigned long, PaStreamFlags,
       PaStreamCallback*, void*) {
        static int token;
        *stream = &token;
        return PaError(paNoError);
    },
    [](PaStream*) { return PaError(paNoError); },
    [](PaStream*) { return PaError(paNoError); },
    [](PaStream*) { return PaError(paNoError); },
    Pa_GetErrorText,
};

// Ten seconds of stereo noise, as long as a sound may be.
const std::vector<unsigned char>& sound_data()
{
    static std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(1764000);
        unsigned seed = 1;
        for (auto& byte : d) byte = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
        return d;
    }();
    return data;
}

void BM_MixBuffer(benchmark::State& state)
{
    const int sounds = static_cast<int>(state.range(0));
    const auto& data = sound_data();
    tarv_audio_set_backend(&silent_device);
    start_audio();
    std::vector<short> out(2 * tarv_audio_frames_per_buffer);
    const int buffers_per_sound = 400;  // well inside ten seconds
    int played = buffers_per_sound;
    for (auto _ : state) {
        if (played == buffers_per_sound) {
            state.PauseTiming();
            stop_audio();
            start_audio();
            for (int i = 0; i < sounds; ++i)
                tarv_audio_play<tarv_audio_playout_stereo_memory>(data.data() + 4 * 97 * i,
                                                                  int(data.size()) - 4 * 97 * i, nullptr);
            played = 0;
            state.ResumeTiming();
        }
        audio_stream_callback(nullptr, out.data(), tarv_audio_frames_per_buffer, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
        ++played;
    }
    stop_audio();
    tarv_audio_set_backend(nullptr);
    const double period = double(tarv_audio_frames_per_buffer) / tarv_audio_sample_rate;
    state.counters["period_percent"] = benchmark::Counter(
        period / 100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixBuffer)->Arg(1)->Arg(8)->Arg(32);

// A hostile manifest just under the inflated limit: 4.4 million lines of one
// name (arg 0), or 3 million different names (arg 1), gzip-compressed.
const std::string& hostile_manifest(int distinct)
{
    static std::string made[2];
    std::string& gz = made[distinct];
    if (gz.empty()) {
        std::string text;
        const int lines = distinct ? 3000000 : 4400000;
        text.reserve(static_cast<std::size_t>(lines) * 22);
        char line[32];
        for (int i = 0; i < lines; ++i) {
            if (distinct) std::snprintf(line, sizeof line, "0123456789 1 n%07d\n", i);
            text += distinct ? line : "0123456789 1 a\n";
        }
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        gz.resize(size);
        compress2(reinterpret_cast<Bytef*>(gz.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9);
        gz.resize(size);
    }
    return gz;
}

// What reading such a manifest costs: time, the private memory it holds
// once read, and the entries kept.
void BM_HostileManifest(benchmark::State& state)
{
    const std::string& gz = hostile_manifest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        malloc_trim(0);
        long before = private_bytes();
        qdu_remote_manifest remote;
        for (std::size_t at = 0; at < gz.size(); at += 8192)
            remote.take(gz.data() + at, std::min<std::size_t>(8192, gz.size() - at));
        bool whole = remote.finish();
        state.counters["private_MB"] = static_cast<double>(private_bytes() - before) / 1e6;
        state.counters["entries"] = remote.manifest().size();
        state.counters["whole"] = whole;
        state.counters["compressed_KB"] = static_cast<double>(gz.size()) / 1e3;
    }
}
BENCHMARK(BM_HostileManifest)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
