#include "net/connect_race.h"
#include "net/net_error.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <thread>

namespace {

tarv_socket_address literal(const char* text)
{
    tarv_socket_address a;
    EXPECT_EQ(tarv_parse_address_literal(text, &a), 1) << text;
    return a;
}

// Polls at one moment of the race's clock until the result is in (the
// network needs real time to answer, the race's delays do not).
int poll_at(tarv_connect_race& race, std::int64_t now_ms, int tries = 200)
{
    int r = race.poll(now_ms);
    for (int i = 0; i < tries && r == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r = race.poll(now_ms);
    }
    return r;
}

// The host's first address (IPv6) does not answer; its second (IPv4) does.
// The second is tried once the first has been left unanswered for the
// attempt delay, well before a connect of its own would give up.
TEST(ConnectRace, UnansweredFirstAddressGivesWayToTheNextAfterTheDelay)
{
    if (!loopback::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback";
    loopback::listener server([](int fd) {
        loopback::read_all(fd, 2000);
        close(fd);
    });
    loopback::unanswering_port silent(AF_INET6, server.port());

    tarv_connect_race race;
    race.start({literal("::1"), literal("127.0.0.1")}, server.port(), 1000);
    EXPECT_EQ(race.started(), 1u);
    // Until the delay has passed only the first address is being tried.
    EXPECT_EQ(poll_at(race, 1000 + tarv_connect_race::attempt_delay_ms - 1, 20), 0);
    EXPECT_EQ(race.started(), 1u);
    ASSERT_EQ(poll_at(race, 1000 + tarv_connect_race::attempt_delay_ms), 1);
    EXPECT_EQ(race.started(), 2u);
    tarv_socket_address peer;
    int fd = race.take_winner(&peer);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(peer.text(), "127.0.0.1");
    EXPECT_EQ(peer.port(), server.port());
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_EQ(race.take_winner(&peer), -1);
    close(fd);
}

// An address that refuses at once does not hold up the next one.
TEST(ConnectRace, RefusedAddressGivesWayAtOnce)
{
    loopback::listener server([](int fd) {
        loopback::read_all(fd, 2000);
        close(fd);
    });
    tarv_connect_race race;
    // Both addresses on the same host and port: the first is a port of
    // 127.0.0.2, which nothing listens on.
    tarv_socket_address refused = literal("127.0.0.2");
    race.start({refused, literal("127.0.0.1")}, server.port(), 0);
    ASSERT_EQ(poll_at(race, 0), 1);
    tarv_socket_address peer;
    int fd = race.take_winner(&peer);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(peer.text(), "127.0.0.1");
    close(fd);
}

TEST(ConnectRace, EveryAddressFailingEndsTheRace)
{
    const int port = loopback::closed_port();
    tarv_connect_race race;
    race.start({literal("127.0.0.1"), literal("127.0.0.1")}, port, 0);
    EXPECT_EQ(poll_at(race, 0), -1);
    EXPECT_EQ(race.last_error(), NET_ERR_REFUSED);
    EXPECT_FALSE(race.running());

    race.start({}, port, 0);
    EXPECT_EQ(race.poll(0), -1);
    EXPECT_EQ(race.last_error(), NET_ERR_BAD_ARGUMENT);
}

// A cancelled race keeps nothing open: the unanswered attempt's descriptor
// is closed, so the port's queue is not held.
TEST(ConnectRace, CancelClosesTheAttempts)
{
    loopback::unanswering_port silent(AF_INET);
    tarv_connect_race race;
    race.start({literal("127.0.0.1")}, silent.port(), 0);
    EXPECT_EQ(race.poll(0), 0);
    EXPECT_TRUE(race.running());
    const int probe = open("/dev/null", O_RDONLY);
    close(probe);
    race.cancel();
    EXPECT_FALSE(race.running());
    EXPECT_EQ(race.poll(10000), -1);
    // The attempt's descriptor, opened before the probe's, is free again.
    const int after = open("/dev/null", O_RDONLY);
    EXPECT_LT(after, probe);
    close(after);
}

}  // namespace
