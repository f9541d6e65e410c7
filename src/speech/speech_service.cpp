#include "speech/speech_service.h"

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/debug_log.h"

struct tarv_speech_service::state {
    std::mutex mutex;
    std::condition_variable wake;
    tarv_speech_queue queue;
    bool stop = false;
    bool interrupt = false;
    // The utterance an urgent line cuts off is said again after it when it
    // was a reply to the player. (A reply that had just ended when the
    // urgent line came, its end not yet reported, is said twice: better
    // than one never heard.)
    bool resume_reply = false;
    tarv_speech_queue::kind current_kind = tarv_speech_queue::kind::plain;
    std::string current_text;
    bool voice_changed = true;
    bool speaking = false;
    bool connected = false;
    bool finished = false;
    int current_id = -1;
    int last_ended_id = -1;
    std::chrono::steady_clock::time_point speaking_until;
    tarv_speech_voice voice;
    std::optional<std::string> failure;
    std::vector<std::string> voices;
};

namespace {

using clock_type = std::chrono::steady_clock;

// The library's callbacks carry no user pointer: they look for their
// worker among the connected ones here. Message ids are the service's own
// and never repeat, so a worker still closing never takes another's end.
std::mutex callback_mutex;
std::vector<std::weak_ptr<tarv_speech_service::state>> callback_states;

void register_callbacks(const std::shared_ptr<tarv_speech_service::state>& s, bool on)
{
    std::lock_guard<std::mutex> lock(callback_mutex);
    std::erase_if(callback_states, [&](const auto& w) {
        auto held = w.lock();
        return !held || held == s;
    });
    if (on) callback_states.push_back(s);
}

void on_speech_ended(size_t msg_id, size_t client_id, SPDNotificationType type)
{
    (void)client_id;
    (void)type;
    std::vector<std::shared_ptr<tarv_speech_service::state>> states;
    {
        std::lock_guard<std::mutex> lock(callback_mutex);
        for (const auto& w : callback_states)
            if (auto s = w.lock()) states.push_back(std::move(s));
    }
    for (const auto& s : states) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->current_id == static_cast<int>(msg_id)) {
            s->speaking = false;
            s->wake.notify_all();
        } else if (s->speaking && s->current_id < 0) {
            s->last_ended_id = static_cast<int>(msg_id);
        }
    }
}

// A service that never reports the end of an utterance must not stop
// speech for good: past this the utterance counts as said.
clock_type::duration longest_utterance(std::size_t characters)
{
    return std::chrono::seconds(5) + std::chrono::milliseconds(150) * static_cast<long>(characters);
}

void apply_voice(SPDConnection* connection, const tarv_speech_voice& voice)
{
    spd_set_voice_rate(connection, voice.rate);
    spd_set_voice_pitch(connection, voice.pitch);
    spd_set_volume(connection, voice.volume);
    if (!voice.language.empty() && spd_set_language(connection, voice.language.c_str()) != 0)
        TARV_LOG(1, "Warning in tarv_speech_service::apply_voice(), language '%s' refused.\n", voice.language.c_str());
    if (!voice.voice.empty() && spd_set_synthesis_voice(connection, voice.voice.c_str()) != 0)
        TARV_LOG(1, "Warning in tarv_speech_service::apply_voice(), voice '%s' refused.\n", voice.voice.c_str());
}

std::vector<std::string> list_voices(SPDConnection* connection)
{
    std::vector<std::string> out;
    SPDVoice** voices = spd_list_synthesis_voices(connection);
    if (!voices) return out;
    for (SPDVoice** v = voices; *v && out.size() < 500; ++v) {
        std::string entry = (*v)->name ? (*v)->name : "";
        if ((*v)->language && *(*v)->language) entry += std::string(" (") + (*v)->language + ")";
        out.push_back(std::move(entry));
    }
    free_spd_voices(voices);
    return out;
}

void fail(tarv_speech_service::state& s, std::string why)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failure = std::move(why);
}

void run_worker(std::shared_ptr<tarv_speech_service::state> s)
{
    char* error = nullptr;
    SPDConnection* connection = spd_open2("tessel", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (!connection) {
        std::string why = error ? error : "no reason given";
        std::free(error);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        TARV_LOG(1, "Error in tarv_speech_service::run_worker(), cannot reach the speech service: %s\n", why.c_str());
        fail(*s, std::move(why));
    } else {
        register_callbacks(s, true);
        connection->callback_end = on_speech_ended;
        connection->callback_cancel = on_speech_ended;
        spd_set_notification_on(connection, SPD_END);
        spd_set_notification_on(connection, SPD_CANCEL);
        std::vector<std::string> voices = list_voices(connection);
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->voices = std::move(voices);
            s->connected = true;
        }
        TARV_LOG(2, "tarv_speech_service::run_worker() - connected to the speech service.\n");

        std::unique_lock<std::mutex> lock(s->mutex);
        for (;;) {
            auto ready = [&] {
                return s->stop || s->interrupt || s->voice_changed || (!s->speaking && !s->queue.empty());
            };
            if (s->speaking)
                s->wake.wait_until(lock, s->speaking_until, ready);
            else
                s->wake.wait(lock, ready);
            if (s->stop) break;
            if (s->speaking && !ready() && clock_type::now() >= s->speaking_until) {
                TARV_LOG(2, "Warning in tarv_speech_service::run_worker(), no end reported for message %d.\n",
                         s->current_id);
                s->speaking = false;
            }
            if (s->interrupt) {
                s->interrupt = false;
                const bool was_speaking = s->speaking;
                if (was_speaking && s->resume_reply && s->current_kind == tarv_speech_queue::kind::reply)
                    s->queue.push_front(std::move(s->current_text));
                s->resume_reply = false;
                s->speaking = false;
                s->current_id = -1;
                lock.unlock();
                if (was_speaking) spd_cancel(connection);
                lock.lock();
                continue;
            }
            if (s->voice_changed) {
                s->voice_changed = false;
                tarv_speech_voice voice = s->voice;
                lock.unlock();
                apply_voice(connection, voice);
                lock.lock();
                continue;
            }
            if (s->speaking) continue;
            tarv_speech_queue::kind kind = tarv_speech_queue::kind::plain;
            std::optional<std::string> text = s->queue.take(&kind);
            if (!text) continue;
            s->current_kind = kind;
            s->current_text = *text;
            s->speaking = true;
            s->current_id = -1;
            s->speaking_until = clock_type::now() + longest_utterance(text->size());
            lock.unlock();
            const int id = spd_say(connection, SPD_TEXT, tarv_speech_utf8(*text).c_str());
            lock.lock();
            if (id < 0) {
                TARV_LOG(1, "Error in tarv_speech_service::run_worker(), the speech service stopped answering.\n");
                s->failure = "the speech service stopped answering";
                break;
            }
            s->current_id = id;
            if (s->last_ended_id == id) s->speaking = false;
        }
        lock.unlock();
        register_callbacks(s, false);
        spd_close(connection);
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    s->finished = true;
    s->wake.notify_all();
}

}  // namespace

std::string tarv_speech_utf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

tarv_speech_service::tarv_speech_service() = default;

tarv_speech_service::~tarv_speech_service()
{
    stop();
}

void tarv_speech_service::start(const tarv_speech_voice& voice)
{
    if (state_) return;
    auto s = std::make_shared<state>();
    s->voice = voice;
    try {
        std::thread(run_worker, s).detach();
    } catch (const std::exception& e) {
        TARV_LOG(1, "Error in tarv_speech_service::start(), no thread: %s\n", e.what());
        s->failure = "no thread for speech";
        s->finished = true;
    }
    state_ = std::move(s);
}

void tarv_speech_service::stop()
{
    if (!state_) return;
    std::shared_ptr<state> s = std::move(state_);
    std::unique_lock<std::mutex> lock(s->mutex);
    s->stop = true;
    s->queue.clear();
    s->wake.notify_all();
    // A worker stuck in a call to a hung service is left behind; it owns its
    // state and ends whenever the call returns.
    s->wake.wait_for(lock, std::chrono::milliseconds(300), [&] { return s->finished; });
}

void tarv_speech_service::say(std::string text, tarv_speech_queue::kind kind)
{
    if (!state_ || text.empty()) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.push(std::move(text), kind);
    // While it speaks the worker comes back for more by itself: waking it
    // for every line of a flood would cost more than the flood.
    if (kind == tarv_speech_queue::kind::urgent) {
        // One urgent line does not cut off another: it comes next.
        if (!(state_->speaking && state_->current_kind == tarv_speech_queue::kind::urgent)) {
            state_->interrupt = true;
            state_->resume_reply = true;
        }
        state_->wake.notify_all();
    } else if (!state_->speaking) {
        state_->wake.notify_all();
    }
}

void tarv_speech_service::say_lines(std::vector<std::string> lines, std::size_t skipped)
{
    if (!state_ || (lines.empty() && skipped == 0)) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.note_skipped(skipped);
    for (auto& line : lines) state_->queue.push(std::move(line), tarv_speech_queue::kind::plain);
    if (!state_->speaking) state_->wake.notify_all();
}

void tarv_speech_service::say_now(std::string text)
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.clear();
    if (!text.empty()) state_->queue.push(std::move(text), tarv_speech_queue::kind::reply);
    state_->interrupt = true;
    state_->resume_reply = false;
    state_->wake.notify_all();
}

void tarv_speech_service::silence()
{
    say_now(std::string());
}

void tarv_speech_service::drop_waiting()
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.clear();
}

void tarv_speech_service::set_voice(const tarv_speech_voice& voice)
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->voice = voice;
    state_->voice_changed = true;
    state_->wake.notify_all();
}

std::optional<std::string> tarv_speech_service::take_failure()
{
    if (!state_) return std::nullopt;
    std::optional<std::string> failure;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        failure = std::move(state_->failure);
        state_->failure.reset();
    }
    if (failure) stop();
    return failure;
}

std::vector<std::string> tarv_speech_service::voices() const
{
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->voices;
}

bool tarv_speech_service::connected() const
{
    if (!state_) return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->connected;
}

std::size_t tarv_speech_service::queue_peak() const
{
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queue.peak();
}

std::size_t tarv_speech_service::queue_bound() const
{
    if (!state_) return tarv_speech_queue::default_bound;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queue.bound();
}

std::size_t tarv_speech_service::skipped_total() const
{
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queue.skipped_total();
}

bool tarv_speech_service::idle() const
{
    if (!state_) return true;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->speaking && state_->queue.empty();
}
