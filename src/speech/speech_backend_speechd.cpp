// The speech-dispatcher back-end: one libspeechd connection in threaded
// mode, whose begin, end and cancel notices become the worker's events.
#include <libspeechd.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "speech/speech_backend.h"
#include "support/debug_log.h"

namespace {

// A list of this many voices is enough for any module (espeak-ng offers
// some 13,000); the rest are not listed.
constexpr std::size_t max_voices = 50000;

// Declared ahead so that the registry below can hold pointers to back-ends before the class is
// defined.
class speechd_backend;

// The library's callbacks carry no user pointer, only the connection's
// client id: they find their back-end here.
std::mutex registry_mutex;
// Pairs of a connection's client id and its back-end: added by a successful open, removed by the
// destructor, and read by the library's callbacks, each time under registry_mutex.
std::vector<std::pair<std::size_t, speechd_backend*>> registry;

class speechd_backend final : public tarv_speech_backend {
public:
    // A back-end whose open failed has no connection and no registry entry. The entry is erased
    // before spd_close, so a notice that comes while the connection closes finds no back-end and
    // is dropped.
    ~speechd_backend() override
    {
        if (!connection_) return;
        {
            std::lock_guard<std::mutex> lock(registry_mutex);
            std::erase_if(registry, [this](const auto& entry) { return entry.second == this; });
        }
        spd_close(connection_);
    }

    // On failure the library's error text is copied, freed and stripped of trailing newlines and
    // spaces before it goes to `why`, which may be null; connection_ stays null. On success the
    // listener is stored before the registry entry is made, so any callback that finds the entry
    // copies a listener that is already set; the callbacks and the begin, end and cancel notices
    // are switched on last.
    bool open(listener events, std::string* why) override
    {
        char* error = nullptr;
        connection_ = spd_open2("tessel", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
        if (!connection_) {
            std::string reason = error ? error : "no reason given";
            std::free(error);
            while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
            if (why) *why = reason;
            return false;
        }
        std::free(error);
        events_ = std::move(events);
        // The client id is the only thing the callbacks receive that identifies the connection, so
        // it is the registry key.
        const int id = spd_get_client_id(connection_);
        {
            std::lock_guard<std::mutex> lock(registry_mutex);
            registry.emplace_back(static_cast<std::size_t>(id), this);
        }
        connection_->callback_begin = on_begin;
        connection_->callback_end = on_end;
        connection_->callback_cancel = on_cancel;
        spd_set_notification_on(connection_, SPD_BEGIN);
        spd_set_notification_on(connection_, SPD_END);
        spd_set_notification_on(connection_, SPD_CANCEL);
        return true;
    }

    // A null list from the library gives an empty result, and null name, language or variant
    // fields become empty strings. The list is freed after copying, including when max_voices cuts
    // it short.
    std::vector<tarv_speech_voice_info> voices() override
    {
        std::vector<tarv_speech_voice_info> out;
        SPDVoice** list = spd_list_synthesis_voices(connection_);
        if (!list) return out;
        for (SPDVoice** v = list; *v && out.size() < max_voices; ++v)
            out.push_back({(*v)->name ? (*v)->name : "", (*v)->language ? (*v)->language : "",
                           (*v)->variant ? (*v)->variant : ""});
        free_spd_voices(list);
        return out;
    }

    // Zero numbers and empty strings are skipped, so with rate 0 and pitch 20 only the pitch is
    // sent. A refused language or voice is only logged; the other settings still apply.
    void apply_voice(const tarv_speech_voice& voice) override
    {
        if (voice.rate) spd_set_voice_rate(connection_, voice.rate);
        if (voice.pitch) spd_set_voice_pitch(connection_, voice.pitch);
        if (voice.volume) spd_set_volume(connection_, voice.volume);
        if (!voice.language.empty() && spd_set_language(connection_, voice.language.c_str()) != 0)
            TARV_LOG(1, "Warning in tarv_speechd_backend::apply_voice(), language '%s' refused.\n",
                     voice.language.c_str());
        if (!voice.voice.empty() && spd_set_synthesis_voice(connection_, voice.voice.c_str()) != 0)
            TARV_LOG(1, "Warning in tarv_speechd_backend::apply_voice(), voice '%s' refused.\n", voice.voice.c_str());
    }

    // Passes on the library's result: the message id, which the listener's events carry, or -1.
    int say(const std::string& utf8) override { return spd_say(connection_, SPD_TEXT, utf8.c_str()); }

    void cancel() override { spd_cancel(connection_); }

    // Both poll's zero timeout and the 0 in the events field's place keep this a non-blocking
    // look. A failing poll counts as alive, and any hang-up or error flag counts as gone.
    bool alive() override
    {
        // The library's reader thread owns the socket; a look without
        // reading tells whether the service has hung up.
        pollfd p{connection_->socket, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) < 0) return true;
        return !(p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
    }

private:
    // The listener is copied under the lock and called after it is released, so the listener runs
    // without holding registry_mutex. A notice for a client id with no entry is ignored.
    static void deliver(std::size_t message, std::size_t client, event what)
    {
        listener events;
        {
            std::lock_guard<std::mutex> lock(registry_mutex);
            auto it = std::find_if(registry.begin(), registry.end(),
                                   [client](const auto& entry) { return entry.first == client; });
            if (it == registry.end()) return;
            events = it->second->events_;
        }
        if (events) events(static_cast<int>(message), what);
    }
    // Each callback is installed for one notice type, so the type argument goes unused and each
    // maps straight to one event.
    static void on_begin(size_t message, size_t client, SPDNotificationType)
    {
        deliver(message, client, event::begun);
    }
    static void on_end(size_t message, size_t client, SPDNotificationType) { deliver(message, client, event::ended); }
    static void on_cancel(size_t message, size_t client, SPDNotificationType)
    {
        deliver(message, client, event::cut_off);
    }

    SPDConnection* connection_ = nullptr;
    listener events_;
};

}  // namespace

// The back-end comes unopened: open must succeed before voices, apply_voice, say, cancel or alive,
// which all use the connection directly.
std::unique_ptr<tarv_speech_backend> tarv_speechd_backend()
{
    return std::make_unique<speechd_backend>();
}
