// Speech end to end below the window: lines from a real display, the review
// keys, the alerts, the voice settings, the service dying and the failure
// path, said by the real speech service.
#include "speech/speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/speech_service_setup.h"
#include "speech/speech_test_host.h"
#include "text/ansi_display.h"
#include "text/text_test_util.h"

namespace {

// One real speech service is shared by every test in this file. The global environment starts it
// before the first test and stops it after the last.
tarv_test_speech_service service;

class service_environment : public ::testing::Environment {
public:
    void SetUp() override { service.start(); }
    void TearDown() override { service.stop(); }
};

// gtest takes ownership of the environment. Storing the result in a namespace variable makes the
// registration happen during static initialisation, before the tests run.
auto* const environment = ::testing::AddGlobalTestEnvironment(new service_environment);

using lines_t = std::vector<std::string>;

// Returns the position of the first exact match, or -1 when no message equals the text.
std::ptrdiff_t index_of(const lines_t& lines, const std::string& text)
{
    auto it = std::find(lines.begin(), lines.end(), text);
    return it == lines.end() ? -1 : it - lines.begin();
}

class Speech : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Speech is a listener on the feed, and the feed is attached to the display as the main
        // place. So every line the display completes reaches speech.
        feed.add(&speech);
        display.set_line_feed(&feed, tarv_line_place::main);
    }
    void send(const std::string& bytes) { display.process_ansi_text(bytes.data(), bytes.size()); }
    // Turns speech on and waits until "Speech on." is said and its end
    // reported (a line an urgent one cuts off just as it ends is said again).
    void start()
    {
        // The mark is taken before turning on, so that "Speech on." is looked for only among
        // messages said after it.
        mark = service.spoken().size();
        speech.turn_on();
        ASSERT_TRUE(said("Speech on.")) << service.joined(service.spoken());
        ASSERT_TRUE(service.wait_until([&](const lines_t&) { return speech.service().idle(); }));
    }
    // Waits for a message saying exactly this since the mark, ticking as
    // the window does meanwhile.
    bool said(const std::string& text)
    {
        return service.wait_until(
            [&](const lines_t& l) {
                // The predicate runs on each wait round, so speech is ticked as the window would
                // tick it while the test waits.
                speech.tick();
                return index_of(l, text) >= 0;
            },
            mark);
    }
    lines_t since_mark() const
    {
        lines_t all = service.spoken();
        // Clamping with min keeps the range valid even if the service's list is shorter than the
        // mark.
        return lines_t(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    void new_mark() { mark = service.spoken().size(); }

    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    // With the 8 by 10 test font, this area is 1000 / 8 = 125 columns and 104 / 10 = 10 whole
    // rows.
    tarv_ansi_display display{font.get(), 0, 0, 1000, 104};
    test_speech_host host{display};
    tarv_speech speech{host};
    tarv_line_feed feed;
    std::size_t mark = 0;
};

TEST_F(Speech, ARoomArrivingAtOnceIsSaidWholeAndTheUrgentLineFirst)
{
    host.config.urgent_words = {"tells you"};
    start();
    new_mark();
    std::string room;
    for (int i = 1; i <= 12; ++i) room += "line " + std::to_string(i) + " of the room\n";
    // The room, a separator and an urgent line all arrive in one send. The urgent line must be
    // said first, then the twelve room lines in order, and the separator never.
    send(room + "=========================\nBea tells you 'run'\n");
    ASSERT_TRUE(said("line 12 of the room")) << service.joined(since_mark());
    lines_t expected = {"Bea tells you 'run'"};
    for (int i = 1; i <= 12; ++i) expected.push_back("line " + std::to_string(i) + " of the room");
    EXPECT_EQ(since_mark(), expected);
    // Zero skipped means that flood skipping dropped none of the twelve room lines.
    EXPECT_EQ(speech.service().skipped_total(), 0u);
    // The service offered its voices when speech connected.
    EXPECT_EQ(speech.command("voices en"), "\nVoices matching en: plain (en), Bright Lady (en)");
}

TEST_F(Speech, VoiceSettingsReachTheServiceAsChosenAndTextAsUtf8)
{
    // Each step, then what the module was given for the line said after it:
    // voice|rate|pitch|volume.
    struct voice_case {
        const char* command;
        std::string given;
    };
    // These are the desktop's own rate and pitch, which the module receives whenever no value of
    // ours is in force.
    const std::string rate = std::to_string(tarv_test_speech_service::desktop_rate);
    const std::string pitch = std::to_string(tarv_test_speech_service::desktop_pitch);
    // The cases run in order, and each keeps the state left by the ones before it; pitch -20 is
    // set while the rate is still 40. A rate or pitch of 0 goes back to the desktop's value. Voice
    // names match without regard to case and without the accent. "default" returns to the plain
    // voice.
    const voice_case cases[] = {
        {"", "plain|" + rate + "|" + pitch + "|"},  // nothing sent: the desktop's own
        {"rate 40", "plain|40|" + pitch + "|"},
        {"pitch -20", "plain|40|-20|"},
        {"rate 0", "plain|" + rate + "|-20|"},
        {"pitch 0", "plain|" + rate + "|" + pitch + "|"},
        {"voice bright lady", "Bright Lady|" + rate + "|" + pitch + "|"},
        {"voice maori voice", "M\xc4\x81ori voice|" + rate + "|" + pitch + "|"},
        {"voice default", "plain|" + rate + "|" + pitch + "|"},
    };
    start();
    int n = 0;
    for (const auto& c : cases) {
        // The first case has an empty command, so it checks what the module gets before anything
        // is sent.
        if (*c.command) speech.command(c.command);
        new_mark();
        // A numbered line each round keeps said() from matching the line of an earlier round.
        const std::string line = "check " + std::to_string(++n);
        send(line + "\n");
        ASSERT_TRUE(said(line)) << c.command;
        const lines_t details = service.details();
        ASSERT_FALSE(details.empty());
        // Only the prefix as long as the expected text is compared, so the volume field after the
        // last "|" is never checked.
        EXPECT_EQ(details.back().substr(0, c.given.size()), c.given) << c.command << ": " << details.back();
    }
    // A name from the server is Latin-1; the service gets UTF-8.
    host.area = "Caf\xe9 du Port";
    new_mark();
    speech.read_panel(tarv_panel_readout::area);
    // The host's exit mask is 1 | 512, which gives "north, down".
    EXPECT_TRUE(said("Caf\xc3\xa9 du Port. Exits: north, down.")) << service.joined(since_mark());
}

TEST_F(Speech, AServiceThatDiesIsHeardAndSpeechComesBack)
{
    start();
    service.kill_service();
    // This polls for up to 500 rounds of 10 ms, about five seconds, ticking until the host reports
    // the lost sound.
    for (int i = 0; i < 500 && host.lost_sounds == 0; ++i) {
        speech.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Exactly one lost sound, however many ticks passed before the service was noticed gone.
    ASSERT_EQ(host.lost_sounds, 1);
    new_mark();
    send("after the crash\n");
    // The library starts the service again for the new connection.
    ASSERT_TRUE(said("after the crash")) << service.joined(since_mark());
    // Both notices end in a newline, and the loss notice comes before the one for its return.
    EXPECT_EQ(host.messages, (lines_t{"Speech service lost; connecting to it again.\n", "Speech service back.\n"}));
    EXPECT_TRUE(speech.is_on());
}

TEST_F(Speech, ReviewKeysWalkTheScrollbackAndTwoPressesCopy)
{
    // The last piece has no line end, so it stays an unfinished line at the bottom of the display.
    // The review keys still reach it.
    send("first\n=======\nsecond\nthird\n\n<40hp> ");
    start();
    auto t = tarv_speech::clock_type::now();
    // The clock is frozen and moved by hand, so whether two presses count as a double press
    // depends only on the steps below.
    speech.set_clock([&] { return t; });
    struct step {
        std::function<void()> key;
        const char* said;
    };
    // review_recent(n) counts back over lines with something to say: 1 is the prompt, and 2 skips
    // the blank line to reach "third". With only four such lines, 10 finds "No text." Pressing
    // past either end repeats the line with "Top." or "Bottom." in front.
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
        // A full second between keys keeps every press a single one, so nothing is copied during
        // the walk.
        t += std::chrono::seconds(1);
        s.key();
        ASSERT_TRUE(said(s.said)) << s.said << "\n" << service.joined(since_mark());
    }
    EXPECT_TRUE(host.clipboard.empty());
    // The same key twice in quick succession copies the line as shown.
    new_mark();
    speech.review_recent(1);
    // The same key again 300 ms later counts as a double press.
    t += std::chrono::milliseconds(300);
    speech.review_recent(1);
    ASSERT_TRUE(said("Copied."));
    // What is copied is the line as the display holds it, with its trailing blank, not the spoken
    // form.
    EXPECT_EQ(host.clipboard, lines_t{"<40hp> "});
}

TEST_F(Speech, WithTheOwnVoiceOffTheKeysHandTheirTextToTheScreenReader)
{
    // Speech is never turned on in this test, so every key must hand its text to host.announce
    // instead.
    send("first\nsecond\n<40hp> ");
    host.bars.hp = 212, host.bars.hp_max = 300;
    // The mark is taken before any key, so since_mark at the end covers everything this test could
    // have sent to the service.
    new_mark();
    auto t = tarv_speech::clock_type::now();
    speech.set_clock([&] { return t; });
    const std::vector<std::pair<std::function<void()>, std::string>> keys = {
        {[&] { speech.review_recent(2); }, "second"},
        {[&] { speech.review(tarv_review_key::first); }, "first"},
        {[&] { speech.review(tarv_review_key::previous); }, "Top. first"},
        {[&] { speech.read_panel(tarv_panel_readout::area); }, "Lantern Square. Exits: north, down."},
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "No channel tab."},
        {[&] { speech.read_popup(); }, "No popup window open."},
        {[&] { speech.read_panel(tarv_panel_readout::status); }, tarv_readout_status(host.bars)},
    };
    for (const auto& [key, text] : keys) {
        t += std::chrono::seconds(1);
        key();
        ASSERT_FALSE(host.announced.empty()) << text;
        EXPECT_EQ(host.announced.back(), text);
    }
    // Exactly one announcement per key means no key announced anything extra.
    EXPECT_EQ(host.announced.size(), keys.size());
    EXPECT_NE(host.announced.back().find("hit points 212 of 300"), std::string::npos) << host.announced.back();
    // Nothing went to the own voice, which stays off.
    speech.tick();
    EXPECT_FALSE(speech.is_on());
    // Nothing this test did reached the service, even after a tick.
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
    // The alert threshold is a percent of the maximum; 30 of 100 here.
    host.config.hp_alert = 30;
    host.bars.hp = 100, host.bars.hp_max = 100, host.bars.mana = 5, host.bars.mana_max = 100;
    start();
    new_mark();
    // Hit points 29 is below 30 and announced. 20 and 10 stay low and are not announced again. 30
    // is not below, so the bar counts as recovered. 50 keeps it so. 12 drops below again and is
    // announced, and 11 is not.
    for (int hp : {100, 29, 20, 10, 30, 50, 12, 11}) {
        host.bars.hp = hp;
        speech.tick();
    }
    ASSERT_TRUE(said("Hit points low: 12 of 100."));
    // The wait for "done" lets both alerts be said before the whole list is compared.
    send("done\n");
    ASSERT_TRUE(said("done"));
    // Mana has no threshold: never announced.
    EXPECT_EQ(since_mark(), (lines_t{"Hit points low: 29 of 100.", "Hit points low: 12 of 100.", "done"}));
}

TEST_F(Speech, AnUnreachableServiceSwitchesSpeechOffWithOneMessage)
{
    // This points the speech connection at a socket path that cannot exist. The final 1 overwrites
    // any value already set.
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tessel/speechd.sock", 1);
    speech.turn_on();
    for (int i = 0; i < 500 && host.messages.empty(); ++i) {
        speech.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The variable is unset before the assertions. A failing ASSERT returns from the test and
    // would otherwise leave it set for the tests after this one.
    unsetenv("SPEECHD_ADDRESS");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Speech is off: the speech service could not be reached"), std::string::npos)
        << host.messages[0];
    // The notice ends its line: what follows starts a line of its own.
    EXPECT_EQ(host.messages[0].back(), '\n');
    // A single false means the host was told once to switch speech off.
    EXPECT_EQ(host.switches, std::vector<bool>{false});
    EXPECT_FALSE(speech.is_on());
    // Lines and keys after it are no trouble.
    send("still playing\n");
    speech.review_recent(1);
    speech.tick();
    // Still one message after more lines, a key and a tick: the failure is reported only once.
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(Speech, TheSpeechCommandEditsTheCharactersSettings)
{
    struct command_case {
        const char* argument;
        const char* reply_has;
    };
    // The cases run in order on one config, so later replies depend on earlier ones. The doubled
    // blank in "tells  you" is collapsed. Listed words compare without case. Rate 150 is refused
    // and -20 accepted. The apostrophe before "en" is dropped. Skip takes 5 to 600 seconds. An
    // empty argument lists the settings, which include the ignored word.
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
        {"prompt always", "The prompt is spoken always."},
        {"prompt sometimes", "Usage"},
        {"prompt changes", "The prompt is spoken when it changes."},
        {"skip 4", "Usage: //speech skip SECONDS (5 to 600)"},
        {"skip 45", "A flood is skipped once more than 45 seconds wait."},
        {"", "Ignored: auction"},
        {"frobnicate", "Usage"},
        {"on", "Speech switched on."},
    };
    for (const auto& c : cases) {
        const std::string reply = speech.command(c.argument);
        EXPECT_NE(reply.find(c.reply_has), std::string::npos) << c.argument << " -> " << reply;
    }
    // The urgent list is empty because "TELLS YOU" removed the word added as "tells you".
    EXPECT_TRUE(host.config.urgent_words.empty());
    EXPECT_EQ(host.config.ignored_words, lines_t{"auction"});
    EXPECT_EQ(host.config.rate, -20);
    EXPECT_EQ(host.config.hp_alert, 30);
    EXPECT_EQ(host.config.voice, "plain");
    EXPECT_EQ(host.config.language, "en");
    EXPECT_EQ(host.config.speak_popups, 1);
    EXPECT_EQ(host.config.speak_prompt, tarv_speech_config::prompt_changes);
    EXPECT_EQ(host.config.skip_after, 45);
    // Only the "on" command asked the host to switch speech, and it asked for on.
    EXPECT_EQ(host.switches, std::vector<bool>{true});
}

}  // namespace
