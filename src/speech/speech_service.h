// The desktop's speech service behind a worker thread: the main thread only
// puts text into the bounded queue and reads back what happened, so a
// service that is slow, hangs or dies costs the game nothing. The worker
// connects (the service may be started for it), says one queued item at a
// time and waits for its end. A line another program's speech cuts off is
// said again; a service that dies is connected to again by itself.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speech/speech_backend.h"
#include "speech/speech_queue.h"

// What became of the service since the main thread last looked.
enum class tarv_speech_news : unsigned char {
    lost,  // it died; the worker connects again by itself
    back,  // connected again after a loss
};

class tarv_speech_service {
public:
    enum class phase : unsigned char {
        stopped,
        connecting,    // the first connection
        ready,         // connected, nothing being said
        speaking,
        reconnecting,  // the service died; trying again
        failed,        // never reached: the worker has ended
    };

    // Without a factory: speech-dispatcher.
    explicit tarv_speech_service(tarv_speech_backend_factory factory = {});
    ~tarv_speech_service();
    tarv_speech_service(const tarv_speech_service&) = delete;
    tarv_speech_service& operator=(const tarv_speech_service&) = delete;

    // Starts the worker; it connects in the background. A failure to reach
    // the service at all is reported through take_failure.
    void start(const tarv_speech_voice& voice, int skip_after_seconds = tarv_speech_queue::default_skip_after);
    // Ends the worker without waiting for a service that does not answer.
    void stop();
    bool running() const { return state_ != nullptr; }

    // Text to say in its turn; urgent text also cuts off what is being said
    // (unless that is urgent too), which is said again after it.
    void say(std::string text, tarv_speech_queue::kind kind);
    // Plain lines that arrived together, after `skipped` more that were
    // dropped before they got here.
    void say_lines(std::vector<std::string> lines, std::size_t skipped);
    // What the player asked for: what is being said stops and everything
    // waiting but urgent lines is dropped, then this is said.
    void say_now(std::string text);
    // Silence at once: the queue empties and the current utterance stops.
    void silence();
    // All but the urgent lines waiting are dropped; what is being said
    // finishes.
    void drop_waiting();
    void set_voice(const tarv_speech_voice& voice);
    // Seconds of waiting text that make a flood.
    void set_skip_after(int seconds);

    // Why the service could not be reached, once; then the worker has ended.
    std::optional<std::string> take_failure();
    // Losses and returns since the last call, in order.
    std::vector<tarv_speech_news> take_news();
    // The voices the service offered when last connected.
    std::vector<tarv_speech_voice_info> voices() const;
    bool connected() const;
    phase current_phase() const;
    // Queue figures (benchmark and tests).
    double queue_peak_seconds() const;
    std::size_t skipped_total() const;
    // True when nothing waits and nothing is being said.
    bool idle() const;

    struct state;

private:
    tarv_speech_backend_factory factory_;
    std::shared_ptr<state> state_;
};

// Latin-1 text as UTF-8, the service's encoding. Control characters become
// blanks: a service refuses some of them.
std::string tarv_speech_utf8(const std::string& latin1);
