// The real speech service for tests and benchmarks: a private HOME and
// XDG_RUNTIME_DIR whose speech-dispatcher configuration picks the generic
// module with speech_capture.sh, which takes a while for each message and
// then appends it to a file. The speech library starts the service the first
// time the process connects (and again after kill()); stop() ends it.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TESSEL_TEST_DATA
#error "the capture module is found through TESSEL_TEST_DATA"
#endif

class tarv_test_speech_service {
public:
    // The desktop's own rate and pitch, as the service's configuration
    // sets them: what a client that sends none gets.
    static constexpr int desktop_rate = 25;
    static constexpr int desktop_pitch = 10;

    // seconds: how long the module takes to "say" one message, plus
    // per_character for each character of it.
    void start(const char* seconds = "0.1", const char* per_character = "0")
    {
        char pattern[] = "/tmp/tessel_speech_XXXXXX";
        root_ = mkdtemp(pattern);
        const std::filesystem::path home = root_ / "home";
        const std::filesystem::path conf = home / ".config" / "speech-dispatcher";
        std::filesystem::create_directories(conf / "modules");
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root_ / "log");
        std::ofstream(conf / "speechd.conf") << "AddModule \"filewriter\" \"sd_generic\" \"filewriter.conf\"\n"
                                             << "DefaultModule filewriter\nAudioOutputMethod \"alsa\"\nTimeout 20\n"
                                             << "DefaultRate " << desktop_rate << "\nDefaultPitch " << desktop_pitch
                                             << "\nLogDir \"" << (root_ / "log").string() << "\"\n";
        const std::string script = TESSEL_TEST_DATA "/common/speech_capture.sh";
        // Whole messages, one a line: the module splits only at a tab, which
        // spoken text never holds.
        std::ofstream(conf / "modules" / "filewriter.conf")
            << "GenericExecuteSynth \"sh " << script << " " << root_.string() << " " << seconds << " "
            << per_character << " \\'$DATA\\' \\'$VOICE\\' \\'$RATE\\' \\'$PITCH\\' \\'$VOLUME\\' \\'$LANGUAGE\\'\"\n"
            << "GenericMaxChunkLength 10000\nGenericDelimiters \"\t\"\nGenericRateForceInteger 1\n"
            << "GenericPitchForceInteger 1\nGenericVolumeForceInteger 1\n"
            << "AddVoice \"en\" \"MALE1\" \"plain\"\nAddVoice \"en\" \"FEMALE1\" \"Bright Lady\"\n"
            << "AddVoice \"mi\" \"MALE1\" \"M\xc4\x81ori voice\"\n"
            << "GenericLanguage \"en\" \"english\" \"utf-8\"\nGenericLanguage \"mi\" \"maori\" \"utf-8\"\n";
        // The module opens the sound device even though it never plays.
        std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        unsetenv("SPEECHD_ADDRESS");
    }

    // Ends the service the way a crash would: at once, without a word.
    void kill_service() const { signal_service(SIGKILL); }

    void stop()
    {
        if (root_.empty()) return;
        signal_service(SIGTERM);
        std::error_code error;
        std::filesystem::remove_all(root_, error);
        root_.clear();
    }

    // Every message said to its end so far, one a line.
    std::vector<std::string> spoken() const { return lines("spoken.txt"); }
    // "voice|rate|pitch|volume|language|text" of every message said.
    std::vector<std::string> details() const { return lines("details.txt"); }

    // Waits until the messages from `from` on satisfy `done`; false after
    // ten seconds.
    template <class Done>
    bool wait_until(Done done, std::size_t from = 0) const
    {
        for (int i = 0; i < 1000; ++i) {
            std::vector<std::string> all = spoken();
            std::vector<std::string> since(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
            if (done(since)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::string joined(const std::vector<std::string>& lines)
    {
        std::ostringstream out;
        for (const auto& l : lines) out << l << "\n";
        return out.str();
    }

private:
    std::vector<std::string> lines(const char* name) const
    {
        std::vector<std::string> out;
        std::ifstream in(root_ / name);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    void signal_service(int signal) const
    {
        if (root_.empty()) return;
        const std::filesystem::path pids = root_ / "run" / "speech-dispatcher" / "pid";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(pids, error)) {
            std::ifstream in(entry.path());
            int pid = 0;
            if (in >> pid && pid > 0) ::kill(pid, signal);
        }
    }

    std::filesystem::path root_;
};
