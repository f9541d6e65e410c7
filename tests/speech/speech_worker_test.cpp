// Speech through the real worker and queue, over a speech service the test
// controls: one message at a time, lines cut off and said again, lines kept
// and dropped, the service dying and coming back, the voice on the
// connection. What the player heard is what the service said to its end.
#include <gtest/gtest.h>

#include <algorithm>

#include "speech/fake_speech_service.h"
#include "speech/speech.h"
#include "speech/speech_test_host.h"
#include "text/text_test_util.h"

namespace {

using lines_t = std::vector<std::string>;
using phase = tarv_speech_service::phase;

class SpeechWorker : public ::testing::Test {
protected:
    // Speech is built from the fake service's factory, so every connection goes to a service this
    // test drives by hand.
    void SetUp() override
    {
        feed.add(&speech);
        display.set_line_feed(&feed, tarv_line_place::main);
    }
    // Speech is switched off at the end of each test while every member of the fixture is still
    // alive.
    void TearDown() override { speech.turn_off(); }

    void send(const std::string& bytes) { display.process_ansi_text(bytes.data(), bytes.size()); }
    void send_client_line(const std::string& text)
    {
        display.set_line_origin(tarv_line_origin::client);
        // Newlines on both sides put the client's text on a line of its own, even after an
        // unfinished prompt. The origin then goes back to game.
        display.print_text(("\n" + text + "\n").c_str());
        display.set_line_origin(tarv_line_origin::game);
    }
    // The server's prompt: a line without its end, flushed by the window.
    void send_prompt(const std::string& text)
    {
        send(text);
        display.flush_partial_line();
    }
    // Ticks as the window does until `done`.
    template <class Done>
    bool wait(Done done)
    {
        // This only ticks, so a message the service is saying stays unfinished until the test
        // finishes it.
        return wait_for(done, [&] { speech.tick(); });
    }
    // Lets the service say everything to its end until `done`.
    template <class Done>
    bool say_until(Done done)
    {
        return wait_for(done, [&] {
            speech.tick();
            // The service also finishes its current message on each round, so queued messages
            // follow one another until done holds.
            service.finish();
        });
    }
    bool saying(const std::string& text)
    {
        return wait([&] { return service.speaking() == text; });
    }
    long times_heard(const std::string& text) const
    {
        const lines_t h = service.heard();
        // Heard means said to its end, so a message that was cut off does not count here.
        return std::count(h.begin(), h.end(), text);
    }
    bool heard(const std::string& text)
    {
        return say_until([&] { return times_heard(text) > 0; });
    }
    // Heard once more than before.
    bool heard_again(const std::string& text, long before)
    {
        return say_until([&] { return times_heard(text) > before; });
    }
    void start()
    {
        speech.turn_on();
        ASSERT_TRUE(heard("Speech on."));
    }
    lines_t heard_after_start() const
    {
        lines_t h = service.heard();
        // This drops the first message heard, the "Speech on." of start(), so it is only
        // meaningful after start().
        return lines_t(h.begin() + 1, h.end());
    }

    fake_speech_service service;
    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    tarv_ansi_display display{font.get(), 0, 0, 1000, 104};
    test_speech_host host{display};
    tarv_speech speech{host, service.factory()};
    tarv_line_feed feed;
};

TEST_F(SpeechWorker, ARoomAfterQuietIsSaidWholeOneMessageAtATime)
{
    // The phase goes from stopped, to speaking while "Speech on." is unfinished, to ready once the
    // service finishes it.
    EXPECT_EQ(speech.service().current_phase(), phase::stopped);
    speech.turn_on();
    ASSERT_TRUE(saying("Speech on."));
    EXPECT_EQ(speech.service().current_phase(), phase::speaking);
    service.finish();
    ASSERT_TRUE(wait([&] { return speech.service().current_phase() == phase::ready; }));
    lines_t room = {"Lantern Square"};
    for (int i = 1; i <= 11; ++i) room.push_back("The lanterns sway, line " + std::to_string(i) + " of the room.");
    std::string bytes;
    // The lines are sent with CR LF ends, yet each is heard without the CR.
    for (const auto& line : room) bytes += line + "\r\n";
    send(bytes);
    ASSERT_TRUE(heard(room.back()));
    EXPECT_EQ(heard_after_start(), room);
    // Each message was said to its end before the next began.
    EXPECT_EQ(service.cut(), lines_t{});
}

TEST_F(SpeechWorker, AnUrgentLineCutsOffWhatIsSaidWhichIsSaidAgainAfterIt)
{
    host.config.urgent_words = {"tells you"};
    start();
    struct cut_case {
        const char* what;
        std::function<void()> begin;
        const char* cut_text;
    };
    // Both a panel reply and a game line are cut off by the urgent tell, and then heard whole
    // after it.
    const cut_case cases[] = {
        {"a reply", [&] { speech.read_panel(tarv_panel_readout::area); }, "Lantern Square. Exits: north, down."},
        {"a game line", [&] { send("A long line of the game.\n"); }, "A long line of the game."},
    };
    for (const auto& c : cases) {
        // The count before each case keeps the comparison to the messages of that case alone.
        const std::size_t before = service.heard().size();
        c.begin();
        ASSERT_TRUE(saying(c.cut_text)) << c.what;
        send("Bea tells you 'look out'\n");
        ASSERT_TRUE(saying("Bea tells you 'look out'")) << c.what;
        EXPECT_EQ(service.cut().back(), c.cut_text) << c.what;
        ASSERT_TRUE(heard(c.cut_text)) << c.what;
        const lines_t h = service.heard();
        EXPECT_EQ(lines_t(h.begin() + static_cast<long>(before), h.end()),
                  (lines_t{"Bea tells you 'look out'", c.cut_text}))
            << c.what;
    }
}

TEST_F(SpeechWorker, ALineThatEndedJustBeforeAnUrgentOneIsNotSaidTwice)
{
    host.config.urgent_words = {"tells you"};
    start();
    speech.read_panel(tarv_panel_readout::area);
    ASSERT_TRUE(saying("Lantern Square. Exits: north, down."));
    // It ends; the notice of its end is still on its way when the urgent
    // line cuts off what the worker believes is still being said.
    ASSERT_TRUE(service.finish_late());
    send("Bea tells you 'look out'\n");
    ASSERT_TRUE(saying("Bea tells you 'look out'"));
    service.deliver_late();
    ASSERT_TRUE(heard("Bea tells you 'look out'"));
    send("next\n");
    ASSERT_TRUE(heard("next"));
    EXPECT_EQ(heard_after_start(),
              (lines_t{"Lantern Square. Exits: north, down.", "Bea tells you 'look out'", "next"}));
}

TEST_F(SpeechWorker, AnotherProgramsSpeechCuttingALineOffHasItSaidAgain)
{
    start();
    send("The first line.\nThe second line.\n");
    ASSERT_TRUE(saying("The first line."));
    // A screen reader's key echo, at a higher priority.
    ASSERT_TRUE(service.cut_off());
    ASSERT_TRUE(heard("The second line."));
    EXPECT_EQ(heard_after_start(), (lines_t{"The first line.", "The second line."}));
    EXPECT_EQ(service.cut(), lines_t{"The first line."});
}

TEST_F(SpeechWorker, SendingACommandDropsWhatWaitsButTheUrgentLinesAndTheAlert)
{
    host.config.urgent_words = {"tells you"};
    host.config.hp_alert = 30;
    host.bars.hp = 40, host.bars.hp_max = 40;
    start();
    for (int i = 1; i <= 6; ++i) send("waiting " + std::to_string(i) + "\n");
    // The lines reach the service: the first is being said, the rest wait.
    ASSERT_TRUE(saying("waiting 1"));
    send("Bea tells you 'run'\n");
    ASSERT_TRUE(saying("Bea tells you 'run'"));
    // 8 of 40 is 20 percent, below the 30 percent threshold, so the next tick queues the alert.
    host.bars.hp = 8;
    speech.tick();
    // Sending a command drops "waiting 1", which the tell cut off, and the five lines behind it.
    // The tell and the alert are kept.
    speech.command_sent();
    send("after the command\n");
    ASSERT_TRUE(heard("after the command"));
    EXPECT_EQ(heard_after_start(),
              (lines_t{"Bea tells you 'run'", "Hit points low: 8 of 40.", "after the command"}));
}

TEST_F(SpeechWorker, StopSilencesAtOnceAndDropsEverything)
{
    host.config.urgent_words = {"tells you"};
    start();
    for (int i = 1; i <= 6; ++i) send("waiting " + std::to_string(i) + "\n");
    send("Bea tells you 'later'\n");
    ASSERT_TRUE(saying("Bea tells you 'later'"));
    // Stop drops even the urgent line being said. It shows up in the cut list and is never heard.
    speech.stop_speaking();
    ASSERT_TRUE(wait([&] { return !service.speaking(); }));
    send("after the key\n");
    ASSERT_TRUE(heard("after the key"));
    EXPECT_EQ(heard_after_start(), lines_t{"after the key"});
    EXPECT_EQ(service.cut(), lines_t{"Bea tells you 'later'"});
}

TEST_F(SpeechWorker, TheServiceDyingIsHeardAndSpeechComesBackByItself)
{
    start();
    send("said before\n");
    ASSERT_TRUE(saying("said before"));
    // The service dies while "said before" is unfinished, and the loss is noticed with nothing
    // more sent.
    service.die();
    // Noticed without anything more to say, within about a second.
    ASSERT_TRUE(wait([&] { return host.lost_sounds == 1; }));
    EXPECT_EQ(host.messages, lines_t{"Speech service lost; connecting to it again.\n"});
    EXPECT_EQ(speech.service().current_phase(), phase::reconnecting);
    // This line is sent while the service is gone. It waits and is heard once the service comes
    // back.
    send("while it was gone\n");
    service.come_back();
    ASSERT_TRUE(heard("while it was gone"));
    EXPECT_EQ(host.messages,
              (lines_t{"Speech service lost; connecting to it again.\n", "Speech service back.\n"}));
    // The line it died on is said again.
    EXPECT_EQ(heard_after_start(), (lines_t{"said before", "while it was gone"}));
    EXPECT_TRUE(speech.is_on());
    EXPECT_EQ(host.lost_sounds, 1);

    // Dying again as a line is sent: the line is kept for the new connection.
    service.die();
    send("sent into the void\n");
    ASSERT_TRUE(wait([&] { return host.lost_sounds == 2; }));
    service.come_back();
    ASSERT_TRUE(heard("sent into the void"));
    // Three connections: the first at start, and one after each return.
    EXPECT_EQ(service.connections(), 3);
}

TEST_F(SpeechWorker, NeverReachingTheServiceSwitchesSpeechOffWithOneMessage)
{
    // The service is down before speech is turned on. The switch-off message gives the reason, and
    // no lost sound plays because no connection was ever made.
    service.die();
    speech.turn_on();
    ASSERT_TRUE(wait([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages,
              lines_t{"Speech is off: the speech service could not be reached (connection refused).\n"});
    EXPECT_EQ(host.switches, std::vector<bool>{false});
    EXPECT_FALSE(speech.is_on());
    EXPECT_EQ(host.lost_sounds, 0);
}

TEST_F(SpeechWorker, ZeroIsTheDesktopsOwnAndEachCharacterHasItsVoice)
{
    start();
    ASSERT_EQ(service.connections(), 1);
    // The first connection sends a voice with nothing chosen, which leaves the desktop's own
    // settings.
    EXPECT_EQ(service.voices_sent().back(), tarv_speech_voice{});
    EXPECT_EQ(speech.command("rate 40"), "\nSpeech rate 40.");
    // A new rate is sent on the same connection, so the count stays at 1.
    ASSERT_TRUE(wait([&] { return service.voices_sent().back().rate == 40; }));
    EXPECT_EQ(service.connections(), 1);
    // Taking it back to the desktop's own needs a connection that was never
    // told otherwise.
    speech.command("rate 0");
    // Going back to 0 opens a second connection and sends the voice with nothing chosen.
    ASSERT_TRUE(wait([&] { return service.connections() == 2; }));
    EXPECT_EQ(service.voices_sent().back(), tarv_speech_voice{});

    // Every voice by its full name, by a part of it or without its accents.
    struct voice_case {
        const char* typed;
        const char* reply;
        const char* chosen;
    };
    // The cases run in order. Names match without case, without accents or by a prefix. The reply
    // spells the name without accents, while the config keeps the service's own spelling. An
    // unknown name or one matching three voices keeps the previous choice and answers with help or
    // the list.
    const voice_case cases[] = {
        {"voice bright lady", "\nSpeech voice Bright Lady.", "Bright Lady"},
        {"voice maori VOICE", "\nSpeech voice Maori voice.", "M\xc4\x81ori voice"},
        {"voice plai", "\nSpeech voice plain.", "plain"},
        {"voice nobody", "\nNo voice is called nobody; //speech voices lists them.", "plain"},
        {"voice a", "\n3 voices match a: plain (en), Bright Lady (en), Maori voice (mi)", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(speech.command(c.typed), c.reply) << c.typed;
        EXPECT_EQ(host.config.voice, c.chosen) << c.typed;
    }
    EXPECT_EQ(speech.command("voices mi"), "\nVoices matching mi: Maori voice (mi)");
    EXPECT_EQ(speech.command("voices"), "\nVoices: plain (en), Bright Lady (en), Maori voice (mi)");

    // Another character logs in: its voice is used at once.
    tarv_speech_config other;
    other.voice = "Bright Lady";
    other.pitch = -30;
    // Once the config pointer is swapped, character_changed makes speech send the new character's
    // voice and pitch.
    host.config_in_use = &other;
    speech.character_changed();
    ASSERT_TRUE(wait([&] { return service.voices_sent().back().voice == "Bright Lady"; }));
    EXPECT_EQ(service.voices_sent().back().pitch, -30);
}

TEST_F(SpeechWorker, ThePromptIsSpokenAsThePlayerChose)
{
    struct prompt_case {
        const char* choice;
        lines_t prompts_heard;
    };
    // Each round sends four prompts, two at 40 hp and then two at 38. "always" says all four,
    // "changes" says only the two that differ from the one before, and "never" says none.
    const prompt_case cases[] = {
        {"always", {"<40hp>", "<40hp>", "<38hp>", "<38hp>"}},
        {"changes", {"<40hp>", "<38hp>"}},
        {"never", {}},
    };
    start();
    for (const auto& c : cases) {
        speech.command((std::string("prompt ") + c.choice).c_str());
        const std::size_t before = service.heard().size();
        for (const char* hp : {"<40hp> ", "<40hp> ", "<38hp> ", "<38hp> "}) {
            send("You swat the rat.\n");
            send_prompt(hp);
        }
        const std::string end = std::string("the fight ends, prompt ") + c.choice;
        // The leading newline puts the closing line on a line of its own after the last prompt.
        send("\n" + end + "\n");
        ASSERT_TRUE(heard(end)) << c.choice;
        lines_t prompts;
        const lines_t h = service.heard();
        // Prompts are recognised among the heard messages by their leading '<'.
        for (auto it = h.begin() + static_cast<long>(before); it != h.end(); ++it)
            if (it->front() == '<') prompts.push_back(*it);
        EXPECT_EQ(prompts, c.prompts_heard) << c.choice;
        // The game line is heard all four times whatever the prompt choice.
        EXPECT_EQ(std::count(h.begin() + static_cast<long>(before), h.end(), "You swat the rat."), 4) << c.choice;
    }
    // The client's own unfinished line is no prompt.
    speech.command("prompt never");
    send_client_line("a client message");
    ASSERT_TRUE(heard("a client message"));
}

TEST_F(SpeechWorker, IgnoredPhrasesMatchInsideWordsButNeverTheClientsReplies)
{
    start();
    // The two hp lines match "hp" inside a word or without regard to case and are dropped. "the
    // chapel bell" has no "hp" and is said.
    EXPECT_EQ(speech.command("ignore add hp"), "\nIgnored: hp");
    send("<40hp 20mn>\nHP restored.\nthe chapel bell\n");
    // What "//speech" answers reaches the game text as the client's line.
    send_client_line("Ignored: hp");
    send("done\n");
    ASSERT_TRUE(heard("done"));
    EXPECT_EQ(heard_after_start(), (lines_t{"the chapel bell", "Ignored: hp", "done"}));
}

TEST_F(SpeechWorker, ChannelAndPopupKeysReadWhatThoseWindowsHold)
{
    start();
    struct key_case {
        std::function<void()> key;
        const char* said;
    };
    // The host starts with no tab name and no popup, so both keys say there is nothing to read.
    const std::vector<key_case> none = {
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "No channel tab."},
        {[&] { speech.read_popup(); }, "No popup window open."},
    };
    for (const auto& k : none) {
        k.key();
        ASSERT_TRUE(heard(k.said));
    }
    host.tab = "gossip";
    // The separator in the tab is skipped when walking it. The first press names the tab and says
    // the newest line. Pressing past either end repeats the line with "Top." or "Bottom." in
    // front.
    host.tab_lines = {"[gossip] Bea: hello", "=========", "[gossip] Tam: evening", "[gossip] Bea: bye"};
    host.popup = "Score";
    host.popup_lines = {"Ada, level 1 wanderer", "Health   40/40", "", "Experience 15% of level 2!"};
    const std::vector<key_case> keys = {
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "gossip: [gossip] Bea: bye"},
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "[gossip] Tam: evening"},
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "[gossip] Bea: hello"},
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "Top. [gossip] Bea: hello"},
        {[&] { speech.review_channel(tarv_channel_review::next); }, "[gossip] Tam: evening"},
        {[&] { speech.review_channel(tarv_channel_review::next); }, "[gossip] Bea: bye"},
        {[&] { speech.review_channel(tarv_channel_review::next); }, "Bottom. [gossip] Bea: bye"},
        {[&] { speech.read_popup(); }, "Score: Ada, level 1 wanderer. Health 40/40. Experience 15% of level 2!"},
    };
    for (const auto& k : keys) {
        // Lines repeat across the steps, so each step waits for one more hearing than it had
        // before the key.
        const long before = times_heard(k.said);
        k.key();
        ASSERT_TRUE(heard_again(k.said, before)) << k.said;
    }
    // Another tab starts again from its newest line.
    host.tab = "(all)";
    // A new tab name resets the review to the newest line, whatever the direction of the key.
    speech.review_channel(tarv_channel_review::next);
    ASSERT_TRUE(heard("(all): [gossip] Bea: bye"));
}

TEST_F(SpeechWorker, SwitchingTheChannelTabSaysItsNameAndNewestLineAndReviewWalksIt)
{
    start();
    // No tabs are queued, so the host's select returns false and speech says there is no channel
    // tab.
    speech.switch_channel_tab(1);
    ASSERT_TRUE(heard("No channel tab."));
    host.tab = "gossip";
    host.tab_lines = {"[gossip] Bea: hello", "[gossip] Bea: bye"};
    speech.review_channel(tarv_channel_review::previous);
    ASSERT_TRUE(heard("gossip: [gossip] Bea: bye"));
    speech.review_channel(tarv_channel_review::previous);
    ASSERT_TRUE(heard("[gossip] Bea: hello"));
    const lines_t gossip = host.tab_lines;
    // One tab alone: switching comes back to it, from its newest line.
    host.tabs = {{"gossip", gossip},
                 {"trade", {"[trade] Tam: oil for sale", "[trade] Tam: cheap"}},
                 {"gossip", gossip}};
    struct key_case {
        std::function<void()> key;
        const char* said;
    };
    const std::vector<key_case> keys = {
        {[&] { speech.switch_channel_tab(1); }, "gossip: [gossip] Bea: bye"},
        {[&] { speech.switch_channel_tab(1); }, "trade: [trade] Tam: cheap"},
        {[&] { speech.review_channel(tarv_channel_review::previous); }, "[trade] Tam: oil for sale"},
        // Back to the tab reviewed before: from its newest line again.
        {[&] { speech.switch_channel_tab(-1); }, "gossip: [gossip] Bea: bye"},
    };
    for (const auto& k : keys) {
        const long before = times_heard(k.said);
        k.key();
        ASSERT_TRUE(heard_again(k.said, before)) << k.said;
    }
    // Every step reached the host, including the first press that found no tab.
    EXPECT_EQ(host.tab_steps, (std::vector<int>{1, 1, 1, -1}));
}

}  // namespace
