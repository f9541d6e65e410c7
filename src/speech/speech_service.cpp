#include "speech/speech_service.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "support/debug_log.h"

namespace {

using clock_type = std::chrono::steady_clock;
using kind = tarv_speech_queue::kind;
using event = tarv_speech_backend::event;

// How often the worker looks whether the service is still there.
constexpr auto alive_check = std::chrono::seconds(1);
// A line another program cut off waits this long before it is sent again:
// a service that cuts off everything at once costs a few calls a second.
constexpr auto again_pause = std::chrono::milliseconds(50);

// A service that never reports the end of an utterance must not stop
// speech for good: past this the utterance counts as said.
clock_type::duration longest_utterance(std::size_t characters)
{
    return std::chrono::seconds(5) + std::chrono::milliseconds(150) * static_cast<long>(characters);
}

// A message waits in the service while other programs' speech of a higher
// priority is said (a screen reader reading a dialog, its key echo): it is
// given up only after this long without beginning. Sending the next one
// instead would cancel it in the service, and the player would lose it.
constexpr auto longest_wait = std::chrono::seconds(120);

// Connecting again after a loss: soon at first, then less often.
clock_type::duration backoff(int attempt)
{
    const int shift = std::min(attempt, 6);
    return std::min<clock_type::duration>(std::chrono::milliseconds(250) * (1 << shift), std::chrono::seconds(15));
}

// A setting the connection was given cannot be taken back by sending
// nothing: only a new connection has the desktop's own again.
bool needs_new_connection(const tarv_speech_voice& sent, const tarv_speech_voice& wanted)
{
    return (sent.rate && !wanted.rate) || (sent.pitch && !wanted.pitch) || (sent.volume && !wanted.volume) ||
           (!sent.voice.empty() && wanted.voice.empty()) || (!sent.language.empty() && wanted.language.empty());
}

}  // namespace

struct tarv_speech_service::state {
    std::mutex mutex;
    std::condition_variable wake;
    tarv_speech_backend_factory factory;
    tarv_speech_queue queue;
    int skip_after = tarv_speech_queue::default_skip_after;
    bool stop = false;
    // Stop what is being said; with resume, say it again afterwards (an
    // urgent line cut it off).
    bool interrupt = false;
    bool resume = false;
    bool voice_changed = true;
    tarv_speech_voice voice;

    // What is being said. Its id is -1 until the service has given one;
    // events that come before are kept in `early`.
    bool speaking = false;
    int current_id = -1;
    std::string current_text;
    kind current_kind = kind::plain;
    bool current_cut = false;
    bool current_begun = false;
    std::vector<std::pair<int, event>> early;
    clock_type::time_point speaking_until;
    clock_type::time_point not_before;

    // An utterance an urgent line cut off: said again once the service
    // confirms it was cut, not when it reports (late) that it had ended.
    struct cut_line {
        int id;
        std::string text;
        kind k;
        clock_type::time_point until;
    };
    std::optional<cut_line> cut_by_us;

    bool connected = false;
    bool ever_connected = false;
    bool finished = false;
    std::optional<std::string> failure;
    std::vector<tarv_speech_news> news;
    std::vector<tarv_speech_voice_info> voices;

    bool ready_to_say(clock_type::time_point now) const
    {
        return !speaking && now >= not_before && queue.has_ready(now);
    }
};

namespace {

using state = tarv_speech_service::state;

// The message being said began: from now on it has the time it takes to say.
void begun(state& s, clock_type::time_point now)
{
    if (s.current_begun) return;
    s.current_begun = true;
    s.speaking_until = now + longest_utterance(s.current_text.size());
}

void on_event(state& s, int id, event what)
{
    std::lock_guard<std::mutex> lock(s.mutex);
    if (what == event::begun) {
        if (s.speaking && s.current_id == id)
            begun(s, clock_type::now());
        else if (s.speaking && s.current_id < 0 && s.early.size() < 16)
            s.early.emplace_back(id, what);
        return;
    }
    if (s.cut_by_us && s.cut_by_us->id == id) {
        if (what == event::cut_off) s.queue.push_again(std::move(s.cut_by_us->text), s.cut_by_us->k);
        s.cut_by_us.reset();
        s.wake.notify_all();
        return;
    }
    if (!s.speaking) return;
    if (s.current_id == id) {
        if (what == event::ended)
            s.speaking = false;
        else
            s.current_cut = true;
        s.wake.notify_all();
    } else if (s.current_id < 0 && s.early.size() < 16) {
        s.early.emplace_back(id, what);
    }
}

// The line being said goes back to be said again (after a cut, on a new
// connection).
void say_again(state& s)
{
    if (!s.speaking) return;
    s.queue.push_again(std::move(s.current_text), s.current_kind);
    s.speaking = false;
    s.current_id = -1;
    s.current_cut = false;
    s.early.clear();
}

enum class served { stopped, lost, reopen };

// Says what the queue gives on one connection, until the worker stops, the
// service dies or the voice needs a new connection.
served serve(std::unique_lock<std::mutex>& lock, state& s, tarv_speech_backend& backend)
{
    tarv_speech_voice sent;
    auto next_check = clock_type::now() + alive_check;
    for (;;) {
        if (s.stop) return served::stopped;
        const auto now = clock_type::now();
        if (s.voice_changed) {
            s.voice_changed = false;
            if (needs_new_connection(sent, s.voice)) return served::reopen;
            const tarv_speech_voice voice = s.voice;
            lock.unlock();
            backend.apply_voice(voice);
            lock.lock();
            sent = voice;
            continue;
        }
        if (s.cut_by_us && now >= s.cut_by_us->until) {
            // No word from the service: better said twice than never.
            s.queue.push_again(std::move(s.cut_by_us->text), s.cut_by_us->k);
            s.cut_by_us.reset();
            continue;
        }
        if (s.interrupt) {
            s.interrupt = false;
            const bool was_speaking = s.speaking;
            if (s.resume && s.speaking && s.current_id >= 0 && !s.current_cut) {
                // It may have ended just now; the service's answer to the
                // cancel says which.
                if (s.cut_by_us) s.queue.push_again(std::move(s.cut_by_us->text), s.cut_by_us->k);
                s.cut_by_us = state::cut_line{s.current_id, std::move(s.current_text), s.current_kind,
                                              now + std::chrono::seconds(1)};
                s.speaking = false;
            } else if (s.resume) {
                say_again(s);
            } else {
                s.speaking = false;
            }
            s.resume = false;
            s.current_id = -1;
            s.early.clear();
            if (was_speaking) {
                lock.unlock();
                backend.cancel();
                lock.lock();
            }
            continue;
        }
        if (s.speaking && s.current_cut) {
            // Another program spoke over it (a screen reader's key echo):
            // what the player never heard is said again after it.
            TARV_LOG(2, "tarv_speech_service::serve() - message %d cut off; said again.\n", s.current_id);
            say_again(s);
            s.not_before = now + again_pause;
            continue;
        }
        if (s.speaking && now >= s.speaking_until) {
            TARV_LOG(2, "Warning in tarv_speech_service::serve(), no %s reported for message %d.\n",
                     s.current_begun ? "end" : "beginning", s.current_id);
            s.speaking = false;
            s.current_id = -1;
            continue;
        }
        if (now >= next_check) {
            lock.unlock();
            const bool alive = backend.alive();
            lock.lock();
            next_check = clock_type::now() + alive_check;
            if (!alive) return served::lost;
            continue;
        }
        if (s.ready_to_say(now)) {
            kind taken = kind::plain;
            std::optional<std::string> text = s.queue.take(now, &taken);
            if (!text) continue;
            s.current_text = std::move(*text);
            s.current_kind = taken;
            s.current_cut = false;
            s.current_begun = false;
            s.current_id = -1;
            s.early.clear();
            s.speaking = true;
            s.speaking_until = now + longest_wait;
            const std::string utf8 = tarv_speech_utf8(s.current_text);
            lock.unlock();
            const int id = backend.say(utf8);
            const bool alive = id >= 0 || backend.alive();
            lock.lock();
            if (id < 0) {
                if (!alive) {
                    say_again(s);
                    return served::lost;
                }
                TARV_LOG(1, "Warning in tarv_speech_service::serve(), the speech service refused a message.\n");
                s.speaking = false;
                continue;
            }
            s.current_id = id;
            for (const auto& [message, what] : s.early) {
                if (message != id) continue;
                if (what == event::begun)
                    begun(s, clock_type::now());
                else if (what == event::ended)
                    s.speaking = false;
                else
                    s.current_cut = true;
            }
            s.early.clear();
            continue;
        }
        auto deadline = next_check;
        if (s.cut_by_us) deadline = std::min(deadline, s.cut_by_us->until);
        if (s.speaking) {
            deadline = std::min(deadline, s.speaking_until);
        } else {
            if (s.not_before > now) deadline = std::min(deadline, s.not_before);
            if (auto ready = s.queue.ready_at()) deadline = std::min(deadline, *ready);
        }
        s.wake.wait_until(lock, deadline, [&] {
            return s.stop || s.interrupt || s.voice_changed || (s.speaking && s.current_cut) ||
                   s.ready_to_say(clock_type::now());
        });
    }
}

void run_worker(std::shared_ptr<state> s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    int attempt = 0;
    while (!s->stop) {
        tarv_speech_backend_factory factory = s->factory;
        lock.unlock();
        // The back-end is made, used for calls and destroyed without the
        // lock: its events take the lock from the library's thread.
        std::unique_ptr<tarv_speech_backend> backend = factory ? factory() : tarv_speechd_backend();
        std::string why = "no reason given";
        std::weak_ptr<state> weak = s;
        const bool opened =
            backend && backend->open([weak](int id, event what) {
                if (auto held = weak.lock()) on_event(*held, id, what);
            }, &why);
        std::vector<tarv_speech_voice_info> voices;
        if (opened) voices = backend->voices();
        lock.lock();
        if (!opened) {
            lock.unlock();
            backend.reset();
            lock.lock();
            if (!s->ever_connected) {
                TARV_LOG(1, "Error in tarv_speech_service::run_worker(), cannot reach the speech service: %s\n",
                         why.c_str());
                s->failure = std::move(why);
                break;
            }
            TARV_LOG(2, "tarv_speech_service::run_worker() - connecting again failed: %s\n", why.c_str());
            s->wake.wait_for(lock, backoff(attempt++), [&] { return s->stop; });
            continue;
        }
        attempt = 0;
        s->voices = std::move(voices);
        s->connected = true;
        if (s->ever_connected) {
            TARV_LOG(1, "tarv_speech_service::run_worker() - connected to the speech service again.\n");
            s->news.push_back(tarv_speech_news::back);
        } else {
            TARV_LOG(2, "tarv_speech_service::run_worker() - connected to the speech service.\n");
        }
        s->ever_connected = true;
        s->voice_changed = true;
        const served how = serve(lock, *s, *backend);
        s->connected = false;
        // What was being said went with the connection.
        if (how != served::stopped) {
            say_again(*s);
            if (s->cut_by_us) s->queue.push_again(std::move(s->cut_by_us->text), s->cut_by_us->k);
        }
        s->cut_by_us.reset();
        lock.unlock();
        backend.reset();
        lock.lock();
        if (how == served::lost) {
            TARV_LOG(1, "Warning in tarv_speech_service::run_worker(), the speech service died; connecting again.\n");
            s->news.push_back(tarv_speech_news::lost);
            s->wake.wait_for(lock, backoff(attempt++), [&] { return s->stop; });
        }
    }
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
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
            out += ' ';
        } else if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

tarv_speech_service::tarv_speech_service(tarv_speech_backend_factory factory) : factory_(std::move(factory)) {}

tarv_speech_service::~tarv_speech_service()
{
    stop();
}

void tarv_speech_service::start(const tarv_speech_voice& voice, int skip_after_seconds)
{
    if (state_) return;
    auto s = std::make_shared<state>();
    s->factory = factory_;
    s->voice = voice;
    s->skip_after = skip_after_seconds;
    s->queue.set_limits(skip_after_seconds, tarv_speech_pace(voice.rate));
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

void tarv_speech_service::say(std::string text, tarv_speech_queue::kind k)
{
    if (!state_ || text.empty()) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.push(std::move(text), k, clock_type::now());
    if (k == kind::urgent) {
        // One urgent line does not cut off another: it comes next.
        if (state_->speaking && state_->current_kind != kind::urgent) {
            state_->interrupt = true;
            state_->resume = true;
        }
        state_->wake.notify_all();
    } else if (!state_->speaking) {
        // While it speaks the worker comes back for more by itself.
        state_->wake.notify_all();
    }
}

void tarv_speech_service::say_lines(std::vector<std::string> lines, std::size_t skipped)
{
    if (!state_ || (lines.empty() && skipped == 0)) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.push_lines(std::move(lines), skipped, clock_type::now());
    if (!state_->speaking) state_->wake.notify_all();
}

void tarv_speech_service::say_now(std::string text)
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.drop_all_but_urgent();
    if (state_->cut_by_us && state_->cut_by_us->k != kind::urgent) state_->cut_by_us.reset();
    if (!text.empty()) state_->queue.push(std::move(text), kind::reply, clock_type::now());
    state_->interrupt = true;
    state_->resume = false;
    state_->wake.notify_all();
}

void tarv_speech_service::silence()
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.clear();
    state_->cut_by_us.reset();
    state_->interrupt = true;
    state_->resume = false;
    state_->wake.notify_all();
}

void tarv_speech_service::drop_waiting()
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queue.drop_all_but_urgent();
    if (state_->cut_by_us && state_->cut_by_us->k != kind::urgent) state_->cut_by_us.reset();
}

void tarv_speech_service::set_voice(const tarv_speech_voice& voice)
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (voice == state_->voice) return;
    state_->voice = voice;
    state_->voice_changed = true;
    state_->queue.set_limits(state_->skip_after, tarv_speech_pace(voice.rate));
    state_->wake.notify_all();
}

void tarv_speech_service::set_skip_after(int seconds)
{
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->skip_after = seconds;
    state_->queue.set_limits(seconds, tarv_speech_pace(state_->voice.rate));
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

std::vector<tarv_speech_news> tarv_speech_service::take_news()
{
    if (!state_) return {};
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::exchange(state_->news, {});
}

std::vector<tarv_speech_voice_info> tarv_speech_service::voices() const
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

tarv_speech_service::phase tarv_speech_service::current_phase() const
{
    if (!state_) return phase::stopped;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->failure || (state_->finished && !state_->stop)) return phase::failed;
    if (!state_->connected) return state_->ever_connected ? phase::reconnecting : phase::connecting;
    return state_->speaking ? phase::speaking : phase::ready;
}

double tarv_speech_service::queue_peak_seconds() const
{
    if (!state_) return 0;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->queue.peak_seconds();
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
