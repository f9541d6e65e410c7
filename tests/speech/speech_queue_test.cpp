// The queue: what waits, what a flood skips, and in which order it is said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/speech_queue.h"

namespace {

using kind = tarv_speech_queue::kind;
using lines_t = std::vector<std::string>;
using namespace std::chrono_literals;

const tarv_speech_queue::time_point start{};

// Lines of about 60 characters, about 3.6 seconds each at the usual pace.
lines_t numbered(const std::string& name, int from, int to)
{
    lines_t out;
    for (int i = from; i <= to; ++i)
        out.push_back(name + " " + std::to_string(i) + ": the lanterns sway above the cobbles of the square.");
    return out;
}

lines_t drain(tarv_speech_queue& q, tarv_speech_queue::time_point now)
{
    lines_t out;
    while (auto text = q.take(now)) out.push_back(*text);
    return out;
}

TEST(SpeechPace, TheRateSetsHowLongTextTakes)
{
    struct pace_case {
        int rate;
        double chars_per_second;
    };
    const pace_case cases[] = {{0, 17.0}, {-100, 8.0}, {100, 44.9}, {50, 30.95}, {-500, 8.0}};
    for (const auto& c : cases) EXPECT_NEAR(tarv_speech_pace(c.rate), c.chars_per_second, 0.01) << c.rate;
    // A room line at the usual pace, and the same line at the fastest.
    EXPECT_NEAR(tarv_speech_seconds(60, tarv_speech_pace(0)), 3.65, 0.01);
    EXPECT_NEAR(tarv_speech_seconds(60, tarv_speech_pace(100)), 1.38, 0.01);
}

TEST(SpeechQueue, AReplyArrivingAtOnceIsSaidWholeHoweverLong)
{
    // Forty lines, some two and a half minutes of speech, against a limit
    // of thirty seconds: one piece, in two reads a few milliseconds apart.
    tarv_speech_queue q(30);
    const lines_t reply = numbered("help", 1, 40);
    q.push_lines(lines_t(reply.begin(), reply.begin() + 25), 0, start);
    q.push_lines(lines_t(reply.begin() + 25, reply.end()), 0, start + 20ms);
    EXPECT_GT(q.plain_seconds(), 120);
    EXPECT_EQ(drain(q, start + 30ms), reply);
    EXPECT_EQ(q.skipped_total(), 0u);
}

TEST(SpeechQueue, LinesArrivingWhileALongReplyIsSaidWaitTheirTurn)
{
    tarv_speech_queue q(30);
    const lines_t reply = numbered("help", 1, 40);
    q.push_lines(reply, 0, start);
    // Ten lines are said, then the town crier speaks: more than the limit
    // still waits, but one line is no flood.
    lines_t said = {};
    for (int i = 0; i < 10; ++i) said.push_back(*q.take(start + std::chrono::seconds(4 * i)));
    q.push_lines({"The crier rings his bell."}, 0, start + 40s);
    for (const auto& line : drain(q, start + 41s)) said.push_back(line);
    lines_t expected = reply;
    expected.push_back("The crier rings his bell.");
    EXPECT_EQ(said, expected);
}

TEST(SpeechQueue, AFloodIsSkippedOnceWhenItPausesAndGoesOnFromTheNewest)
{
    tarv_speech_queue q(30);
    // The room before the flood is being said and the rest of it waits.
    q.push_lines({"Lantern Square", "Paper lanterns sway."}, 0, start);
    EXPECT_EQ(q.take(start), "Lantern Square");
    // 4,000 lines in reads 20 ms apart. The room's rest is said meanwhile;
    // nothing of the flood is while it still comes, or the skipping would
    // start again and again.
    const lines_t flood = numbered("line", 1, 4000);
    lines_t said;
    auto at = start + 2s;
    for (std::size_t i = 0; i < flood.size(); i += 100) {
        q.push_lines(lines_t(flood.begin() + static_cast<long>(i), flood.begin() + static_cast<long>(i) + 100), 0, at);
        if (auto text = q.take(at)) said.push_back(*text);
        at += 20ms;
        // What waits of the flood stays within the limit.
        ASSERT_LE(q.plain_seconds(), 30 + 4);
    }
    EXPECT_EQ(said, lines_t{"Paper lanterns sway."});
    ASSERT_TRUE(q.ready_at().has_value());
    EXPECT_EQ(*q.ready_at(), at - 20ms + tarv_speech_queue::piece_gap);
    EXPECT_EQ(q.take(at), std::nullopt);
    // Once it pauses: one notice, then the newest lines up to the last.
    said = drain(q, at + 1s);
    ASSERT_GE(said.size(), 2u);
    const std::size_t kept = said.size() - 1;
    EXPECT_EQ(said[0], tarv_speech_queue::skipped_text(4000 - kept));
    EXPECT_EQ(lines_t(said.begin() + 1, said.end()), lines_t(flood.end() - static_cast<long>(kept), flood.end()));
    EXPECT_GE(kept, 6u);
    EXPECT_LE(kept, 9u);
}

// Text arriving every `every`, said by a listener who hears one thing at a
// time for as long as it takes to say at the usual pace.
struct heard_line {
    std::string text;
    int newest;  // the number of lines that had arrived by then
};

std::vector<heard_line> listen(tarv_speech_queue& q, const lines_t& lines, std::chrono::milliseconds every)
{
    std::vector<heard_line> heard;
    auto at = start;
    auto busy_until = start;
    std::size_t next = 0;
    for (; next < lines.size() || !q.empty(); at += 10ms) {
        if (next < lines.size() && at >= start + every * static_cast<long>(next)) q.push_lines({lines[next++]}, 0, at);
        if (at < busy_until) continue;
        if (auto text = q.take(at)) {
            heard.push_back({*text, static_cast<int>(next)});
            busy_until = at + std::chrono::milliseconds(static_cast<long>(
                                  1000 * tarv_speech_seconds(text->size(), tarv_speech_pace(0))));
        }
    }
    return heard;
}

int count_notices(const std::vector<heard_line>& heard)
{
    int n = 0;
    for (const auto& h : heard) n += h.text.rfind("skipped ", 0) == 0;
    return n;
}

TEST(SpeechQueue, SpeechThatKeepsUpNeverSkips)
{
    // A fight: two short lines every two seconds.
    tarv_speech_queue q(30);
    lines_t lines;
    for (int round = 1; round <= 60; ++round) {
        lines.push_back("Round " + std::to_string(round) + ".");
        lines.push_back("You swat the rat.");
    }
    lines_t said;
    for (const auto& h : listen(q, lines, 1000ms)) said.push_back(h.text);
    EXPECT_EQ(said, lines);
    EXPECT_EQ(q.skipped_total(), 0u);
}

TEST(SpeechQueue, TextThatKeepsComingFasterThanItIsSaidIsSkippedToTheNewest)
{
    struct flood_case {
        const char* what;
        std::chrono::milliseconds every;
        int lines;
    };
    // Spam every 50 ms for a minute; chat every 300 ms, a line of it said
    // in 3.6 s: one piece that never pauses, either way.
    const flood_case cases[] = {{"spam", 50ms, 1200}, {"chat", 300ms, 200}};
    for (const auto& c : cases) {
        tarv_speech_queue q(30);
        const lines_t lines = numbered(c.what, 1, c.lines);
        const std::vector<heard_line> heard = listen(q, lines, c.every);
        ASSERT_FALSE(heard.empty()) << c.what;
        EXPECT_EQ(heard.front().text, lines.front()) << c.what;
        EXPECT_EQ(heard.back().text, lines.back()) << c.what;
        // Skipped, and said so about once every thirty seconds, not after
        // every line.
        EXPECT_GT(q.skipped_total(), static_cast<std::size_t>(c.lines / 2)) << c.what;
        EXPECT_GE(count_notices(heard), 1) << c.what;
        EXPECT_LE(count_notices(heard), 4) << c.what;
        // Never much more than the limit behind.
        for (const auto& h : heard) {
            if (h.text.rfind("skipped ", 0) == 0) continue;
            const int number = std::stoi(h.text.substr(std::string(c.what).size() + 1));
            EXPECT_LE(c.every * (h.newest - number), 36s) << c.what << ": " << h.text;
        }
        // In memory, never more than one piece's worth.
        EXPECT_LE(q.peak_seconds(), 30 * tarv_speech_queue::piece_limit) << c.what;
    }
}

TEST(SpeechQueue, UrgentLinesComeFirstAndAreBoundedInNumberAndTime)
{
    tarv_speech_queue q(30);
    q.push("Speech on.", kind::kept, start);
    q.push_lines({"a room line"}, 0, start);
    q.push("first alarm", kind::urgent, start);
    q.push("second alarm", kind::urgent, start);
    kind taken = kind::plain;
    EXPECT_EQ(q.take(start, &taken), "first alarm");
    EXPECT_EQ(taken, kind::urgent);
    EXPECT_EQ(drain(q, start), (lines_t{"second alarm", "Speech on.", "a room line"}));

    // A rule that makes every line of a flood urgent: the newest stay,
    // within the limit's time and the urgent count.
    for (int i = 1; i <= 1000; ++i) q.push("urgent " + std::to_string(i), kind::urgent, start);
    EXPECT_LE(q.urgent_seconds(), 30.0);
    EXPECT_LE(q.size(), tarv_speech_queue::urgent_limit + 1);
    const lines_t said = drain(q, start);
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.front(), tarv_speech_queue::skipped_text(1000 - (said.size() - 1)));
    EXPECT_EQ(said.back(), "urgent 1000");
}

TEST(SpeechQueue, SendingACommandKeepsTheUrgentLinesAndACutLineComesBackFirst)
{
    tarv_speech_queue q(30);
    q.push_lines({"old news 1", "old news 2"}, 0, start);
    q.push("Hit points low: 8 of 40.", kind::urgent, start);
    q.push("Speech on.", kind::kept, start);
    q.drop_all_but_urgent();
    EXPECT_EQ(drain(q, start), (lines_t{"Hit points low: 8 of 40."}));

    // A line cut off while it was said comes next, after urgent lines.
    q.push_lines({"next line"}, 0, start + 5s);
    q.push("Bea tells you 'run'", kind::urgent, start + 5s);
    q.push_again("the line that was cut", kind::plain);
    EXPECT_EQ(drain(q, start + 5s), (lines_t{"Bea tells you 'run'", "the line that was cut", "next line"}));
    // A reply goes before everything.
    q.push("alarm", kind::urgent, start + 6s);
    q.push("hit points 40 of 40.", kind::reply, start + 6s);
    EXPECT_EQ(drain(q, start + 6s), (lines_t{"hit points 40 of 40.", "alarm"}));
}

TEST(SpeechQueue, LinesDroppedBeforeTheyArrivedAreCountedAndClearForgetsEverything)
{
    tarv_speech_queue q(30);
    q.push_lines({"newest"}, 35, start);
    EXPECT_EQ(drain(q, start + 1s), (lines_t{"skipped 35 lines", "newest"}));
    EXPECT_EQ(q.skipped_total(), 35u);
    q.push_lines({"a", "b"}, 1, start + 5s);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.plain_seconds(), 0.0);
    q.push_lines({"c"}, 0, start + 6s);
    EXPECT_EQ(drain(q, start + 6s), (lines_t{"c"}));
    EXPECT_EQ(tarv_speech_queue::skipped_text(1), "skipped 1 line");
}

}  // namespace
