/*
 * Synthesizes short sounds and plays 16-bit little-endian PCM from memory, as tarv_audio_object
 * sources. Each get_sample writes one frame to left and right and returns nonzero while more
 * frames follow. The synthesized sounds count frames_left or frame against their length, and the
 * playouts stop when too few bytes remain for a whole frame. The memory playouts raise a shared
 * tarv_sound_use counter in their constructor and lower it in their destructor, so its count is
 * the number of live playouts reading that data.
 */
#include "audio/sound_sources.h"

#include <cstdint>

namespace {

int sample_at(const unsigned char* data, int offset)
{
    // Low byte first, then sign-extended: the bytes 0x34 0x12 give 4660, and 0xFF 0xFF give -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8)));
}

void use_up(tarv_sound_use* use)
{
    // A null counter means the playout is not counted.
    if (!use) return;
    std::lock_guard<std::mutex> guard(use->lock);
    ++use->count;
}

void use_down(tarv_sound_use* use)
{
    if (!use) return;
    std::lock_guard<std::mutex> guard(use->lock);
    --use->count;
}

}  // namespace

tarv_audio_white_noise::tarv_audio_white_noise(int duration_ms)
    : frames_left(static_cast<int>(duration_ms * 44100.0 / 1000.0))
{
    random_.reseed(tarv_random_int());
}

int tarv_audio_white_noise::get_sample(int* left, int* right)
{
    std::uint32_t r1 = random_.next();
    std::uint32_t r2 = random_.next();
    *left = static_cast<int>(r1 & 0xFFF) - 2048;
    *right = static_cast<int>(r2 & 0xFFF) - 2048;
    --frames_left;
    return frames_left > 0;
}

int tarv_audio_noise_tick::get_sample(int* left, int* right)
{
    // 32-bit arithmetic that wraps, done unsigned so that it is defined.
    seed = static_cast<int>(static_cast<std::uint32_t>(seed) * 1103515245u + 12345u);
    // Falls linearly from 2048 at the start toward 0: 176 frames left of 352 gives 1024.
    int envelope = (frames_left * 2048) / length;
    // The state leaks a sixteenth of itself each frame and adds noise scaled by the envelope; the
    // output is state / 4096 cut to 16 bits.
    std::uint32_t mixed = static_cast<std::uint32_t>(((seed & 0xFFF) - 2048)) * static_cast<std::uint32_t>(envelope) +
                          static_cast<std::uint32_t>(state) - static_cast<std::uint32_t>(state >> 4);
    state = static_cast<int>(mixed);
    *left = *right = static_cast<std::int16_t>(state / 4096);
    --frames_left;
    return frames_left > 0;
}

int tarv_audio_wall_bump::get_sample(int* left, int* right)
{
    position = static_cast<short>(position + step);
    // The step turns at either limit, so the position can overshoot a limit by at most one step.
    if (position >= limit) step = -step;
    if (position <= -limit) step = -step;
    *left = *right = position;
    --frames_left;
    return frames_left > 0;
}

int tarv_audio_speech_lost::get_sample(int* left, int* right)
{
    constexpr int amplitude = 6000;
    // Steps per frame of a triangle wave: four times the amplitude a period.
    const int step = (frame < note_frames ? 4 * amplitude * 880 : 4 * amplitude * 587) / tarv_audio_sample_rate;
    position += direction * step;
    // The overshoot is reflected back inside, so 6100 becomes 5900 and the wave turns down.
    if (position >= amplitude) {
        position = 2 * amplitude - position;
        direction = -1;
    } else if (position <= -amplitude) {
        position = -2 * amplitude - position;
        direction = 1;
    }
    // Each note fades out over its length.
    const int left_in_note = note_frames - frame % note_frames;
    *left = *right = position * left_in_note / note_frames;
    ++frame;
    return frame < 2 * note_frames;
}

tarv_audio_playout_mono_memory::tarv_audio_playout_mono_memory(const unsigned char* data, int size,
                                                               tarv_sound_use* use)
    : size_(size), data_(data), use_(use)
{
    use_up(use_);
}

tarv_audio_playout_mono_memory::~tarv_audio_playout_mono_memory()
{
    use_down(use_);
}

int tarv_audio_playout_mono_memory::get_sample(int* left, int* right)
{
    // An odd trailing byte is ignored: with size 5, samples are read at offsets 0 and 2, then 4 +
    // 1 >= 5 stops.
    if (offset_ + 1 >= size_) return 0;
    *left = *right = sample_at(data_, offset_);
    offset_ += 2;
    return 1;
}

tarv_audio_playout_stereo_memory::tarv_audio_playout_stereo_memory(const unsigned char* data, int size,
                                                                   tarv_sound_use* use)
    : size_(size), data_(data), use_(use)
{
    use_up(use_);
}

tarv_audio_playout_stereo_memory::~tarv_audio_playout_stereo_memory()
{
    use_down(use_);
}

int tarv_audio_playout_stereo_memory::get_sample(int* left, int* right)
{
    // With size 10, frames are read at offsets 0 and 4, then 8 + 3 >= 10 stops and the last two
    // bytes are ignored.
    if (offset_ + 3 >= size_) return 0;
    *left = sample_at(data_, offset_);
    *right = sample_at(data_, offset_ + 2);
    offset_ += 4;
    return 1;
}

void tarv_audio_play_noise_tick()
{
    tarv_audio_play<tarv_audio_noise_tick>();
}

void tarv_audio_play_wall_bump()
{
    tarv_audio_play<tarv_audio_wall_bump>();
}

void tarv_audio_play_speech_lost()
{
    tarv_audio_play<tarv_audio_speech_lost>();
}
