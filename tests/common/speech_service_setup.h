// The real speech service for tests and benchmarks: a private HOME and
// XDG_RUNTIME_DIR whose speech-dispatcher configuration picks the generic
// module with a command that appends each message to a file (after a pause,
// so that queues can build up). The speech library starts the service the
// first time the process connects; stop() ends it.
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

class tarv_test_speech_service {
public:
    // seconds: how long the module takes to "say" one message.
    void start(const char* seconds = "0.1")
    {
        char pattern[] = "/tmp/tessel_speech_XXXXXX";
        root_ = mkdtemp(pattern);
        const std::filesystem::path home = root_ / "home";
        const std::filesystem::path conf = home / ".config" / "speech-dispatcher";
        std::filesystem::create_directories(conf / "modules");
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(root_ / "log");
        path_ = (root_ / "spoken.txt").string();
        std::ofstream(conf / "speechd.conf") << "AddModule \"filewriter\" \"sd_generic\" \"filewriter.conf\"\n"
                                             << "DefaultModule filewriter\nAudioOutputMethod \"alsa\"\nTimeout 20\n"
                                             << "LogDir \"" << (root_ / "log").string() << "\"\n";
        // Whole messages, one a line: the module splits only at a tab, which
        // spoken text never holds.
        std::ofstream(conf / "modules" / "filewriter.conf")
            << "GenericExecuteSynth \"sleep " << seconds << "; printf '%s\\\\n' \\'$DATA\\' >> " << path_
            << "\"\nGenericMaxChunkLength 10000\nGenericDelimiters \"\t\"\n"
            << "AddVoice \"en\" \"MALE1\" \"plain\"\nGenericLanguage \"en\" \"english\" \"utf-8\"\n";
        // The module opens the sound device even though it never plays.
        std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        unsetenv("SPEECHD_ADDRESS");
    }

    void stop()
    {
        if (root_.empty()) return;
        const std::filesystem::path pids = root_ / "run" / "speech-dispatcher" / "pid";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(pids, error)) {
            std::ifstream in(entry.path());
            int pid = 0;
            if (in >> pid && pid > 0) kill(pid, SIGTERM);
        }
        std::filesystem::remove_all(root_, error);
        root_.clear();
    }

    // Every message said so far, one a line.
    std::vector<std::string> spoken() const
    {
        std::vector<std::string> out;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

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
    std::filesystem::path root_;
    std::string path_;
};
