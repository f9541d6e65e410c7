// One connection to a speech service, as the speech worker uses it: the
// worker's states (connecting, speaking, cut off, dead, reconnecting) are
// its own, and tests drive them with a back-end of their own. Called from
// the worker thread only; the events may come from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct tarv_speech_voice {
    // -100 ... 100; 0 is the desktop's own and is never sent.
    int rate = 0;
    int pitch = 0;
    int volume = 0;
    std::string voice;     // a name the service offers (UTF-8), or empty
    std::string language;  // e.g. "en", or empty

    bool operator==(const tarv_speech_voice&) const = default;
};

// A voice as the service lists it (UTF-8).
struct tarv_speech_voice_info {
    std::string name;
    std::string language;
    std::string variant;
};

class tarv_speech_backend {
public:
    enum class event : unsigned char {
        begun,    // the service started saying it (it may wait behind other programs' speech first)
        ended,    // said to its end
        cut_off,  // stopped before its end, not by this connection
    };
    using listener = std::function<void(int message, event what)>;

    virtual ~tarv_speech_backend() = default;
    // Connects (the service may be started for it); false with the reason.
    // Events for this connection's messages go to `events` until the
    // back-end is destroyed.
    virtual bool open(listener events, std::string* why) = 0;
    virtual std::vector<tarv_speech_voice_info> voices() = 0;
    // Sends what differs from the desktop's own settings, nothing else.
    virtual void apply_voice(const tarv_speech_voice& voice) = 0;
    // Starts saying UTF-8 text: the message's id, or -1 when the service
    // refused it or is gone.
    virtual int say(const std::string& utf8) = 0;
    // Stops what this connection is saying (an event may still come for it).
    virtual void cancel() = 0;
    // False once the service is gone.
    virtual bool alive() = 0;
};

using tarv_speech_backend_factory = std::function<std::unique_ptr<tarv_speech_backend>()>;

// speech-dispatcher through libspeechd.
std::unique_ptr<tarv_speech_backend> tarv_speechd_backend();
