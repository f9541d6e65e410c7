// The desktop's speech service (speech-dispatcher) behind a worker thread:
// the main thread only puts text into the bounded queue and reads back what
// happened, so a service that is slow, hangs or dies costs the game nothing.
// The worker connects (the library starts the service if needed), says one
// queued item at a time and waits for the service to report its end.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/speech_queue.h"

struct tarv_speech_voice {
    int rate = 0;    // -100 ... 100
    int pitch = 0;   // -100 ... 100
    int volume = 0;  // -100 ... 100
    std::string voice;     // a name the service offers, or empty
    std::string language;  // e.g. "en", or empty
};

class tarv_speech_service {
public:
    tarv_speech_service();
    ~tarv_speech_service();
    tarv_speech_service(const tarv_speech_service&) = delete;
    tarv_speech_service& operator=(const tarv_speech_service&) = delete;

    // Starts the worker; it connects in the background. A failure to connect
    // is reported through take_failure.
    void start(const tarv_speech_voice& voice);
    // Ends the worker without waiting for a service that does not answer.
    void stop();
    bool running() const { return state_ != nullptr; }

    // Text to say in its turn; urgent text also cuts off what is being said.
    void say(std::string text, tarv_speech_queue::kind kind);
    // Plain lines in order, after `skipped` lines that were dropped before
    // they got here.
    void say_lines(std::vector<std::string> lines, std::size_t skipped);
    // What the player asked for: everything waiting and being said stops,
    // then this is said.
    void say_now(std::string text);
    // Silence at once: the queue empties and the current utterance stops.
    void silence();
    // The queue empties; what is being said finishes.
    void drop_waiting();
    void set_voice(const tarv_speech_voice& voice);

    // Why the service could not be used, once; then the worker has ended.
    std::optional<std::string> take_failure();
    // The voices the service offered when connecting ("name (language)").
    std::vector<std::string> voices() const;
    // True once connected.
    bool connected() const;
    // Queue figures (benchmark and tests).
    std::size_t queue_peak() const;
    std::size_t queue_bound() const;
    std::size_t skipped_total() const;
    // True when nothing waits and nothing is being said.
    bool idle() const;

    struct state;

private:
    std::shared_ptr<state> state_;
};

// Latin-1 text as UTF-8, the service's encoding.
std::string tarv_speech_utf8(const std::string& latin1);
