#include "connection/reconnect.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using end = tarv_link_end;

tarv_link_context in_play()
{
    tarv_link_context c;
    c.in_play = true;
    return c;
}

// Every wait its nominal length.
tarv_reconnect_schedule steady()
{
    tarv_reconnect_schedule s;
    s.set_random([] { return 0.5; });
    return s;
}

TEST(ReconnectSchedule, DelaysDoubleFromTwoSecondsToThirty)
{
    const int expected[] = {2, 4, 8, 16, 30, 30, 30};
    for (int failures = 1; failures <= 7; ++failures)
        EXPECT_EQ(tarv_reconnect_schedule::delay_s(failures), expected[failures - 1]) << failures;
    EXPECT_EQ(tarv_reconnect_schedule::delay_s(0), 2);
    EXPECT_EQ(tarv_reconnect_schedule::delay_s(1000), 30);
}

// Each wait lies within a fifth of its nominal length either side, and the
// clients of one server do not all draw the same.
TEST(ReconnectSchedule, WaitsAreSpreadAFifthEitherSide)
{
    struct spread_case {
        double drawn;
        std::int64_t first_ms;
        std::int64_t sixth_ms;
    };
    const spread_case cases[] = {{0.0, 1600, 24000}, {0.5, 2000, 30000}, {0.999999, 2400, 36000}};
    for (const spread_case& c : cases) {
        SCOPED_TRACE(c.drawn);
        tarv_reconnect_schedule s;
        s.set_random([&] { return c.drawn; });
        EXPECT_NEAR(static_cast<double>(s.ended(end::lost, in_play(), 0)), static_cast<double>(c.first_ms), 1.0);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(s.due(s.due_ms()));
            s.ended(end::connect_failed, tarv_link_context{}, 0);
        }
        ASSERT_TRUE(s.due(s.due_ms()));
        EXPECT_NEAR(static_cast<double>(s.ended(end::connect_failed, tarv_link_context{}, 0)),
                    static_cast<double>(c.sixth_ms), 1.0);
        EXPECT_EQ(s.delay_seconds(), static_cast<int>((c.sixth_ms + 500) / 1000));
    }
    std::set<std::int64_t> drawn;
    for (int i = 0; i < 50; ++i) {
        tarv_reconnect_schedule s;
        const std::int64_t delay = s.ended(end::lost, in_play(), 0);
        EXPECT_GE(delay, 1600);
        EXPECT_LE(delay, 2400);
        drawn.insert(delay);
    }
    EXPECT_GT(drawn.size(), 10u);
}

// Which endings of an established connection bring it back by itself.
TEST(ReconnectSchedule, OnlyLossesThePlayerDidNotAskForAreRetried)
{
    struct ending_case {
        const char* name;
        end how;
        tarv_link_context context;
        bool retried;
    };
    tarv_link_context quit = in_play();
    quit.quit_sent = true;
    tarv_link_context logged_off;
    logged_off.logged_off = true;
    tarv_link_context at_login_prompt;
    const ending_case cases[] = {
        {"server restart while playing", end::closed_by_server, in_play(), true},
        {"server closes at the login prompt", end::closed_by_server, at_login_prompt, false},
        {"server closes after a quit", end::closed_by_server, quit, false},
        {"server closes after a logoff", end::closed_by_server, logged_off, false},
        {"read or write error while playing", end::lost, in_play(), true},
        {"read or write error at the login prompt", end::lost, at_login_prompt, true},
        {"reset after a quit", end::lost, quit, false},
        {"reset after a logoff", end::lost, logged_off, false},
        {"the player disconnected", end::player, in_play(), false},
        {"a refused key", end::key_refused, in_play(), false},
        {"a connect of the player's that failed", end::connect_failed, at_login_prompt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarv_reconnect_schedule s = steady();
        const std::int64_t delay = s.ended(c.how, c.context, 1000);
        EXPECT_EQ(delay, c.retried ? 2000 : 0);
        EXPECT_EQ(s.waiting(), c.retried);
        EXPECT_EQ(s.seconds_left(1000), c.retried ? 2 : 0);
    }
}

// A server restart: the countdown runs out, the attempts fail while the
// server is down (each waiting longer), then a character plays on one long
// enough and the next loss starts from the beginning again.
TEST(ReconnectSchedule, SequenceBacksOffUntilAConnectionWorks)
{
    tarv_reconnect_schedule s = steady();
    std::int64_t now = 0;
    ASSERT_EQ(s.ended(end::closed_by_server, in_play(), now), 2000);
    EXPECT_FALSE(s.due(now + 1999));
    EXPECT_EQ(s.seconds_left(now + 1001), 1);
    EXPECT_TRUE(s.due(now + 2000));
    EXPECT_FALSE(s.due(now + 2000));  // once only
    EXPECT_TRUE(s.active());
    EXPECT_FALSE(s.waiting());

    // The attempts of the sequence fail whatever the failure (the server
    // is down, or up but closing at once, or greeting, letting the
    // character in and falling over again).
    now = 2000;
    const int expected[] = {4, 8, 16, 30, 30};
    const end failures[] = {end::connect_failed, end::closed_by_server, end::connect_failed, end::lost,
                            end::lost};
    tarv_link_context briefly_in_play = in_play();
    briefly_in_play.connected_ms = 3000;
    for (int i = 0; i < 5; ++i) {
        tarv_link_context at_prompt;
        EXPECT_EQ(s.ended(failures[i], i >= 3 ? briefly_in_play : at_prompt, now), expected[i] * 1000) << i;
        now += expected[i] * 1000;
        EXPECT_TRUE(s.due(now)) << i;
    }
    s.established();
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.failures(), 0);
    EXPECT_EQ(s.ended(end::lost, in_play(), now), 2000);
}

// A character that quits, or is logged off, on a connection the sequence
// made has said goodbye: no more attempts, however the connection ends.
TEST(ReconnectSchedule, QuitOrLogoffEndsTheSequence)
{
    tarv_link_context quit = in_play();
    quit.quit_sent = true;
    tarv_link_context logged_off;
    logged_off.logged_off = true;
    for (const tarv_link_context& context : {quit, logged_off})
        for (end how : {end::closed_by_server, end::lost}) {
            tarv_reconnect_schedule s = steady();
            ASSERT_EQ(s.ended(end::lost, in_play(), 0), 2000);
            ASSERT_TRUE(s.due(2000));
            EXPECT_EQ(s.ended(how, context, 3000), 0);
            EXPECT_FALSE(s.active());
        }
}

// A connection of the sequence that stood at the login prompt for a while
// was answered by a running server: a close there is the server's choice
// and ends the sequence; a loss goes on, still waiting longer each time.
TEST(ReconnectSchedule, AttemptThatStoodAtTheLoginPromptIsJudgedOnItsOwn)
{
    for (end how : {end::closed_by_server, end::lost}) {
        SCOPED_TRACE(static_cast<int>(how));
        tarv_reconnect_schedule s = steady();
        ASSERT_EQ(s.ended(end::lost, in_play(), 0), 2000);
        ASSERT_TRUE(s.due(2000));
        tarv_link_context stood;
        stood.connected_ms = tarv_reconnect_schedule::working_after_ms;
        EXPECT_EQ(s.ended(how, stood, 50000), how == end::lost ? 4000 : 0);
    }
}

TEST(ReconnectSchedule, PlayerStepsInDuringACountdown)
{
    tarv_reconnect_schedule s = steady();
    // Enter: now, and a failure of that attempt goes on with the sequence.
    ASSERT_EQ(s.ended(end::lost, in_play(), 0), 2000);
    EXPECT_TRUE(s.try_now());
    EXPECT_FALSE(s.try_now());
    EXPECT_FALSE(s.due(60000));
    EXPECT_EQ(s.ended(end::connect_failed, tarv_link_context{}, 500), 4000);

    // "connect": the countdown gives way, its failure goes on too.
    s.connect_requested();
    EXPECT_FALSE(s.waiting());
    EXPECT_FALSE(s.due(60000));
    EXPECT_EQ(s.ended(end::connect_failed, tarv_link_context{}, 1000), 8000);

    // "//disconnect": nothing more.
    s.stop();
    EXPECT_FALSE(s.active());
    EXPECT_FALSE(s.due(1000000));
    EXPECT_FALSE(s.try_now());

    // Without a countdown, "connect" is just a connect: its failure is final.
    s.connect_requested();
    EXPECT_EQ(s.ended(end::connect_failed, tarv_link_context{}, 0), 0);
}

TEST(ReconnectSchedule, SwitchedOffNothingIsRetried)
{
    tarv_reconnect_schedule s = steady();
    ASSERT_EQ(s.ended(end::lost, in_play(), 0), 2000);
    s.set_enabled(false);
    EXPECT_FALSE(s.waiting());
    EXPECT_FALSE(s.due(10000));
    EXPECT_EQ(s.ended(end::lost, in_play(), 0), 0);
    s.set_enabled(true);
    EXPECT_EQ(s.ended(end::lost, in_play(), 0), 2000);
}

// Tests run the schedule on a shorter second; the countdown counts in it.
TEST(ReconnectSchedule, ShortenedSecond)
{
    tarv_reconnect_schedule s = steady();
    s.set_second_ms(100);
    s.set_working_after_ms(500);
    ASSERT_EQ(s.ended(end::lost, in_play(), 0), 200);
    EXPECT_EQ(s.seconds_left(0), 2);
    EXPECT_EQ(s.seconds_left(150), 1);
    EXPECT_TRUE(s.due(200));
    tarv_link_context stood;
    stood.connected_ms = 500;
    EXPECT_EQ(s.ended(end::closed_by_server, stood, 1000), 0);
}

TEST(DeadLinkWatch, SilenceIsProbedThenCountedDead)
{
    tarv_dead_link_watch w(45000);
    w.reset(0);
    EXPECT_FALSE(w.probe_due(14999));
    EXPECT_TRUE(w.probe_due(15000));
    // Silent for the whole limit but never pinged: nothing proves it dead.
    EXPECT_FALSE(w.dead(100000));
    w.ping_sent();
    EXPECT_FALSE(w.probe_due(20000));  // one probe is enough
    EXPECT_FALSE(w.dead(44999));
    EXPECT_TRUE(w.dead(45000));
    // Anything at all arriving keeps it alive and starts the count again.
    w.data_arrived(44000);
    EXPECT_FALSE(w.dead(88999));
    EXPECT_FALSE(w.probe_due(58999));
    EXPECT_TRUE(w.probe_due(59000));
}

TEST(DeadLinkWatch, ShortenedLimitForTestsAndAFloor)
{
    tarv_dead_link_watch w;
    EXPECT_EQ(w.limit_ms(), 45000);
    w.set_limit_ms(3000);
    w.reset(0);
    EXPECT_TRUE(w.probe_due(1000));
    w.ping_sent();
    EXPECT_TRUE(w.dead(3000));
    w.set_limit_ms(0);
    EXPECT_EQ(w.limit_ms(), 1000);
}

}  // namespace
