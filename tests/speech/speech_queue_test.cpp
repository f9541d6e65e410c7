// The bounded queue: what waits, what is skipped, and in which order it is said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/speech_queue.h"

namespace {

using kind = tarv_speech_queue::kind;

std::vector<std::string> drain(tarv_speech_queue& q)
{
    std::vector<std::string> out;
    while (auto text = q.take()) out.push_back(*text);
    return out;
}

TEST(SpeechQueue, AFloodKeepsTheNewestLinesAndSaysSkippedOnce)
{
    tarv_speech_queue q(3);
    for (int i = 1; i <= 1000; ++i) {
        q.push("line " + std::to_string(i), kind::plain);
        ASSERT_LE(q.size(), 3u);
    }
    EXPECT_EQ(q.peak(), 3u);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"skipped 997 lines", "line 998", "line 999", "line 1000"}));
    EXPECT_TRUE(q.empty());
    // One more over the bound: singular, and the total counts both floods.
    for (int i = 1; i <= 4; ++i) q.push("again " + std::to_string(i), kind::plain);
    EXPECT_EQ(q.take(), "skipped 1 line");
    EXPECT_EQ(q.skipped_total(), 998u);
}

TEST(SpeechQueue, UrgentFirstKeptNeverSkipped)
{
    tarv_speech_queue q(2);
    q.push("Speech on.", kind::kept);
    q.push("a", kind::plain);
    q.push("b", kind::plain);
    q.push("first alarm", kind::urgent);
    q.push("c", kind::plain);
    q.push("second alarm", kind::urgent);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"first alarm", "second alarm", "skipped 1 line", "Speech on.", "b",
                                                  "c"}));
}

TEST(SpeechQueue, OneNoticePerStretchOfSkipping)
{
    tarv_speech_queue q(1);
    q.note_skipped(35);
    q.push("a", kind::plain);
    EXPECT_EQ(q.take(), "skipped 35 lines");
    // More skipped before anything else was said: no second notice.
    q.push("b", kind::plain);
    q.push("c", kind::plain);
    EXPECT_EQ(q.take(), "c");
    q.push("d", kind::plain);
    q.push("e", kind::plain);
    kind taken = kind::kept;
    EXPECT_EQ(q.take(&taken), "skipped 1 line");
    EXPECT_EQ(taken, kind::plain);
    EXPECT_EQ(q.skipped_total(), 38u);
    // A reply cut off by an urgent line comes back after the urgent ones.
    q.push("alarm", kind::urgent);
    q.push_front("status");
    EXPECT_EQ(q.take(), "alarm");
    EXPECT_EQ(q.take(&taken), "status");
    EXPECT_EQ(taken, kind::reply);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"e"}));
}

TEST(SpeechQueue, ClearForgetsTheSkippedCountToo)
{
    tarv_speech_queue q(1);
    q.push("a", kind::plain);
    q.push("b", kind::plain);
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_FALSE(q.take().has_value());
    q.push("c", kind::plain);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"c"}));
}

}  // namespace
