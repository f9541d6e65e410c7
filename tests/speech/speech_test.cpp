// Speech end to end below the window: lines from a real display, the review
// keys, the alerts and the failure path, said by the real speech service.
#include "speech/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "common/speech_service_setup.h"
#include "text/ansi_display.h"
#include "text/text_test_util.h"

namespace {

tarv_test_speech_service service;

class service_environment : public ::testing::Environment {
public:
    void SetUp() override { service.start(); }
    void TearDown() override { service.stop(); }
};

auto* const environment = ::testing::AddGlobalTestEnvironment(new service_environment);

using lines_t = std::vector<std::string>;

class test_host : public tarv_speech_host {
public:
    explicit test_host(tarv_ansi_display& display) : display_(display) {}
    tarv_speech_config& speech_config() override { return config; }
    void switch_speech(bool on) override { switches.push_back(on); }
    bool channel_window_shown() const override { return false; }
    bool in_game() const override { return true; }
    tarv_speech_status status() const override { return bars; }
    std::string area_name() const override { return "Lantern Square"; }
    int exit_mask() const override { return 1 | 512; }
    std::vector<tarv_speech_member> group() const override { return {}; }
    std::vector<tarv_speech_window> windows() const override { return {}; }
    int review_line_count() const override { return display_.text.line_count(); }
    std::string review_line(int index) const override { return display_.text.line_text(index); }
    void copy_to_clipboard(const std::string& text) override { clipboard.push_back(text); }
    void speech_message(const std::string& text) override { messages.push_back(text); }
    void announce(const std::string& text) override { announced.push_back(text); }

    tarv_speech_config config;
    tarv_speech_status bars;
    lines_t clipboard, messages, announced;
    std::vector<bool> switches;

private:
    tarv_ansi_display& display_;
};

std::ptrdiff_t index_of(const lines_t& lines, const std::string& text)
{
    auto it = std::find(lines.begin(), lines.end(), text);
    return it == lines.end() ? -1 : it - lines.begin();
}

class Speech : public ::testing::Test {
protected:
    void SetUp() override
    {
        feed.add(&speech);
        display.set_line_feed(&feed, tarv_line_place::main);
    }
    void send(const std::string& bytes) { display.process_ansi_text(bytes.data(), bytes.size()); }
    // Turns speech on and waits until it has said so.
    void start()
    {
        mark = service.spoken().size();
        speech.turn_on();
        ASSERT_TRUE(said("Speech on.")) << service.joined(service.spoken());
    }
    // Waits for a message saying exactly this since the mark, ticking as
    // the window does meanwhile.
    bool said(const std::string& text)
    {
        return service.wait_until(
            [&](const lines_t& l) {
                speech.tick();
                return index_of(l, text) >= 0;
            },
            mark);
    }
    lines_t since_mark() const
    {
        lines_t all = service.spoken();
        return lines_t(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    void new_mark() { mark = service.spoken().size(); }

    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    tarv_ansi_display display{font.get(), 0, 0, 1000, 104};
    test_host host{display};
    tarv_speech speech{host};
    tarv_line_feed feed;
    std::size_t mark = 0;
};

TEST_F(Speech, AFloodIsSkippedAndTheUrgentLineJumpsTheQueue)
{
    host.config.urgent_words = {"tells you"};
    start();
    new_mark();
    for (int i = 1; i <= 12; ++i) send("line " + std::to_string(i) + "\n");
    send("=========================\n");
    send("Bea tells you 'run'\n");
    ASSERT_TRUE(said("line 12")) << service.joined(since_mark());
    const lines_t out = since_mark();
    const auto urgent = index_of(out, "Bea tells you 'run'");
    const auto skipped = std::find_if(out.begin(), out.end(), [](const std::string& l) {
                             return std::regex_match(l, std::regex("skipped [56] lines"));
                         }) - out.begin();
    ASSERT_GE(urgent, 0) << service.joined(out);
    EXPECT_LT(urgent, skipped) << service.joined(out);
    EXPECT_LT(skipped, index_of(out, "line 7")) << service.joined(out);
    EXPECT_EQ(index_of(out, "line 3"), -1) << service.joined(out);
    EXPECT_EQ(speech.service().queue_peak(), speech.service().queue_bound());
    // The service offered its voices when speech connected.
    EXPECT_NE(speech.command("voices").find("plain"), std::string::npos) << speech.command("voices");
}

TEST_F(Speech, AnUrgentLineCutsOffAReplyWhichIsSaidAgainAfterIt)
{
    host.config.urgent_words = {"tells you"};
    start();
    new_mark();
    speech.read_panel(tarv_panel_readout::area);
    send("Bea tells you 'look out'\n");
    ASSERT_TRUE(said("Lantern Square. Exits: north, down.")) << service.joined(since_mark());
    const lines_t out = since_mark();
    EXPECT_LT(index_of(out, "Bea tells you 'look out'"), index_of(out, "Lantern Square. Exits: north, down."))
        << service.joined(out);
}

TEST_F(Speech, StopAndSendingACommandLeaveWhatWaitsUnsaid)
{
    host.config.cancel_on_send = 1;
    start();
    for (auto silence : {&tarv_speech::stop_speaking, &tarv_speech::command_sent}) {
        new_mark();
        for (int i = 1; i <= 6; ++i) send("waiting " + std::to_string(i) + "\n");
        (speech.*silence)();
        send("after the key\n");
        ASSERT_TRUE(said("after the key")) << service.joined(since_mark());
        // At most the line being said when the key came is heard besides.
        EXPECT_LE(since_mark().size(), 2u) << service.joined(since_mark());
        EXPECT_EQ(index_of(since_mark(), "waiting 6"), -1);
    }
}

TEST_F(Speech, ReviewKeysWalkTheScrollbackAndTwoPressesCopy)
{
    send("first\n=======\nsecond\nthird\n\n<40hp> ");
    start();
    auto t = tarv_speech::clock_type::now();
    speech.set_clock([&] { return t; });
    struct step {
        std::function<void()> key;
        const char* said;
    };
    const std::vector<step> steps = {
        // The cursor starts on the newest line.
        {[&] { speech.review(tarv_review_key::previous); }, "third"},
        {[&] { speech.review(tarv_review_key::next); }, "<40hp>"},
        {[&] { speech.review_recent(1); }, "<40hp>"},
        {[&] { speech.review_recent(2); }, "third"},
        {[&] { speech.review_recent(3); }, "second"},  // the separator has nothing to say
        {[&] { speech.review(tarv_review_key::previous); }, "first"},
        {[&] { speech.review(tarv_review_key::previous); }, "Top. first"},
        {[&] { speech.review(tarv_review_key::next); }, "second"},
        {[&] { speech.review(tarv_review_key::last); }, "<40hp>"},
        {[&] { speech.review(tarv_review_key::next); }, "Bottom. <40hp>"},
        {[&] { speech.review(tarv_review_key::first); }, "first"},
        {[&] { speech.review_recent(10); }, "No text."},
        {[&] { speech.read_panel(tarv_panel_readout::area); }, "Lantern Square. Exits: north, down."},
    };
    for (const auto& s : steps) {
        new_mark();
        t += std::chrono::seconds(1);
        s.key();
        ASSERT_TRUE(said(s.said)) << s.said << "\n" << service.joined(since_mark());
    }
    EXPECT_TRUE(host.clipboard.empty());
    // The same key twice in quick succession copies the line as shown.
    new_mark();
    speech.review_recent(1);
    t += std::chrono::milliseconds(300);
    speech.review_recent(1);
    ASSERT_TRUE(said("Copied."));
    EXPECT_EQ(host.clipboard, lines_t{"<40hp> "});
}

TEST_F(Speech, WithTheOwnVoiceOffTheKeysHandTheirTextToTheScreenReader)
{
    send("first\nsecond\n<40hp> ");
    host.bars.hp = 212, host.bars.hp_max = 300;
    new_mark();
    auto t = tarv_speech::clock_type::now();
    speech.set_clock([&] { return t; });
    const std::vector<std::pair<std::function<void()>, std::string>> keys = {
        {[&] { speech.review_recent(2); }, "second"},
        {[&] { speech.review(tarv_review_key::first); }, "first"},
        {[&] { speech.review(tarv_review_key::previous); }, "Top. first"},
        {[&] { speech.read_panel(tarv_panel_readout::area); }, "Lantern Square. Exits: north, down."},
        {[&] { speech.read_panel(tarv_panel_readout::status); }, tarv_readout_status(host.bars)},
    };
    for (const auto& [key, text] : keys) {
        t += std::chrono::seconds(1);
        key();
        ASSERT_FALSE(host.announced.empty()) << text;
        EXPECT_EQ(host.announced.back(), text);
    }
    EXPECT_EQ(host.announced.size(), keys.size());
    EXPECT_NE(host.announced.back().find("hit points 212 of 300"), std::string::npos) << host.announced.back();
    // Nothing went to the own voice, which stays off.
    speech.tick();
    EXPECT_FALSE(speech.is_on());
    EXPECT_TRUE(since_mark().empty()) << service.joined(since_mark());
    // Two presses copy, and say so through the screen reader too.
    speech.review_recent(1);
    t += std::chrono::milliseconds(300);
    speech.review_recent(1);
    EXPECT_EQ(host.clipboard, lines_t{"<40hp> "});
    EXPECT_EQ(host.announced.back(), "Copied.");
}

TEST_F(Speech, ABarBelowItsThresholdIsAnnouncedOnceUntilItRecovers)
{
    host.config.hp_alert = 30;
    host.bars.hp = 100, host.bars.hp_max = 100, host.bars.mana = 5, host.bars.mana_max = 100;
    start();
    new_mark();
    for (int hp : {100, 29, 20, 10, 30, 50, 12, 11}) {
        host.bars.hp = hp;
        speech.tick();
    }
    ASSERT_TRUE(said("Hit points low: 12 of 100."));
    send("done\n");
    ASSERT_TRUE(said("done"));
    // Mana has no threshold: never announced.
    EXPECT_EQ(since_mark(), (lines_t{"Hit points low: 29 of 100.", "Hit points low: 12 of 100.", "done"}));
}

TEST_F(Speech, AnUnreachableServiceSwitchesSpeechOffWithOneMessage)
{
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tessel/speechd.sock", 1);
    speech.turn_on();
    for (int i = 0; i < 500 && host.messages.empty(); ++i) {
        speech.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    unsetenv("SPEECHD_ADDRESS");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Speech is off: the speech service could not be reached"), std::string::npos)
        << host.messages[0];
    EXPECT_EQ(host.switches, std::vector<bool>{false});
    EXPECT_FALSE(speech.is_on());
    // Lines and keys after it are no trouble.
    send("still playing\n");
    speech.review_recent(1);
    speech.tick();
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(Speech, TheSpeechCommandEditsTheCharactersSettings)
{
    struct command_case {
        const char* argument;
        const char* reply_has;
    };
    const std::vector<command_case> cases = {
        {"urgent add tells  you", "Urgent: tells you"},
        {"urgent add Tells You", "Already listed: Tells You"},
        {"ignore add auction", "Ignored: auction"},
        {"urgent remove TELLS YOU", "Urgent: (none)"},
        {"urgent remove nobody", "Not listed: nobody"},
        {"rate 150", "Usage"},
        {"rate -20", "Speech rate -20."},
        {"pitch 5x", "Usage"},
        {"alert hp 30", "Alert for hp below 30%."},
        {"alert xp 30", "Usage"},
        {"voice plain", "Speech voice plain."},
        {"language 'en", "Speech language en."},
        {"popups on", "Popup text spoken"},
        {"", "Ignored: auction"},
        {"frobnicate", "Usage"},
        {"on", "Speech switched on."},
    };
    for (const auto& c : cases) {
        const std::string reply = speech.command(c.argument);
        EXPECT_NE(reply.find(c.reply_has), std::string::npos) << c.argument << " -> " << reply;
    }
    EXPECT_TRUE(host.config.urgent_words.empty());
    EXPECT_EQ(host.config.ignored_words, lines_t{"auction"});
    EXPECT_EQ(host.config.rate, -20);
    EXPECT_EQ(host.config.hp_alert, 30);
    EXPECT_EQ(host.config.voice, "plain");
    EXPECT_EQ(host.config.language, "en");
    EXPECT_EQ(host.config.speak_popups, 1);
    EXPECT_EQ(host.switches, std::vector<bool>{true});
}

}  // namespace
