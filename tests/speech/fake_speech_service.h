// A speech service in the test's hands, for the worker's states without a
// live service: it says one message at a time until the test ends it (to
// the end, or cut off as another program's speech would cut it), and it
// can die and come back. What the player heard is what was said to its end.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speech/speech_backend.h"

class fake_speech_service {
public:
    using strings = std::vector<std::string>;

    tarv_speech_backend_factory factory()
    {
        return [this] { return std::make_unique<backend>(*this); };
    }

    // Said to the end, cut off (by anyone), and begun (whatever became of it).
    strings heard() const { return copy(&fake_speech_service::heard_); }
    strings cut() const { return copy(&fake_speech_service::cut_); }
    strings begun() const { return copy(&fake_speech_service::begun_); }
    std::optional<std::string> speaking() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_ ? std::optional<std::string>(current_->text) : std::nullopt;
    }
    int connections() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return connections_;
    }
    std::vector<tarv_speech_voice> voices_sent() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return voices_sent_;
    }

    // The message being said reaches its end; false when none is.
    bool finish() { return end(tarv_speech_backend::event::ended); }
    // Another program's speech of a higher priority cuts it off.
    bool cut_off() { return end(tarv_speech_backend::event::cut_off); }
    // Said to its end, but the notice of it is late: it comes with
    // deliver_late().
    bool finish_late()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!current_) return false;
        heard_.push_back(current_->text);
        late_ = std::move(current_);
        current_.reset();
        return true;
    }
    void deliver_late()
    {
        std::optional<message> done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done = std::move(late_);
            late_.reset();
        }
        if (done && done->events) done->events(done->id, tarv_speech_backend::event::ended);
    }
    // The service dies: what it was saying is never heard, and it refuses
    // connections until it comes back.
    void die()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        up_ = false;
        if (current_) cut_.push_back(current_->text);
        current_.reset();
    }
    void come_back()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        up_ = true;
    }

private:
    struct message {
        int id;
        int connection;
        std::string text;
        tarv_speech_backend::listener events;
    };

    class backend final : public tarv_speech_backend {
    public:
        explicit backend(fake_speech_service& service) : service_(service) {}
        bool open(listener events, std::string* why) override
        {
            std::lock_guard<std::mutex> lock(service_.mutex_);
            if (!service_.up_) {
                *why = "connection refused";
                return false;
            }
            connection_ = ++service_.connections_;
            events_ = std::move(events);
            return true;
        }
        std::vector<tarv_speech_voice_info> voices() override
        {
            return {{"plain", "en", "MALE1"}, {"Bright Lady", "en", "FEMALE1"}, {"M\xc4\x81ori voice", "mi", ""}};
        }
        void apply_voice(const tarv_speech_voice& voice) override
        {
            std::lock_guard<std::mutex> lock(service_.mutex_);
            service_.voices_sent_.push_back(voice);
        }
        int say(const std::string& utf8) override
        {
            int id = 0;
            {
                std::lock_guard<std::mutex> lock(service_.mutex_);
                if (!here()) return -1;
                // One message at a time: a second one while the first is said
                // would be a fault of the worker's.
                if (service_.current_) service_.cut_.push_back("OVERLAP " + service_.current_->text);
                id = service_.next_id_++;
                service_.current_ = message{id, connection_, utf8, events_};
                service_.begun_.push_back(utf8);
            }
            // Nothing else speaks: it begins at once (the notice may come
            // before the worker has the id, as the real one's may).
            if (events_) events_(id, event::begun);
            return id;
        }
        void cancel() override
        {
            std::optional<message> stopped;
            {
                std::lock_guard<std::mutex> lock(service_.mutex_);
                if (service_.current_ && service_.current_->connection == connection_) {
                    stopped = std::move(service_.current_);
                    service_.current_.reset();
                    service_.cut_.push_back(stopped->text);
                }
            }
            // As the real service does, a cancel notice follows.
            if (stopped && stopped->events) stopped->events(stopped->id, event::cut_off);
        }
        bool alive() override
        {
            std::lock_guard<std::mutex> lock(service_.mutex_);
            return here();
        }

    private:
        bool here() const { return service_.up_ && connection_ == service_.connections_; }
        fake_speech_service& service_;
        int connection_ = 0;
        listener events_;
    };

    bool end(tarv_speech_backend::event what)
    {
        std::optional<message> done;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!current_) return false;
            done = std::move(current_);
            current_.reset();
            (what == tarv_speech_backend::event::ended ? heard_ : cut_).push_back(done->text);
        }
        if (done->events) done->events(done->id, what);
        return true;
    }

    strings copy(strings fake_speech_service::*list) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return this->*list;
    }

    mutable std::mutex mutex_;
    bool up_ = true;
    int connections_ = 0;
    int next_id_ = 1;
    std::optional<message> current_, late_;
    strings heard_, cut_, begun_;
    std::vector<tarv_speech_voice> voices_sent_;
};

// Waits until `done` holds, at most five seconds, calling `each` meanwhile.
template <class Done, class Each>
bool wait_for(Done done, Each each)
{
    for (int i = 0; i < 500; ++i) {
        each();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
