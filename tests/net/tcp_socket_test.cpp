/*
 * Exercises tarv_tcp_socket against in-process loopback servers in plain and TLS mode: the states
 * from unconnected through connecting and TLS handshaking to connected and back, the codes given
 * by read_error and write_error, partial non-blocking writes, handshake limits, certificate checks
 * against a trusted test authority, taking over a connected descriptor and keepalive options. Each
 * test starts a listener whose callback plays the server on its own thread and descriptor. The
 * client must end with close_socket, because destroying a socket that is still open is logged as
 * an error.
 */
#include "net/net_error.h"
#include "net/tcp_socket.h"
#include "common/log_capture.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>

#include <atomic>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using loopback::listener;
using loopback::tls_server_context;

class TcpSocket : public ::testing::Test {
protected:
    // SIGPIPE is ignored so that writing to a connection the server has already closed returns an
    // error instead of ending the test process.
    void SetUp() override
    {
        loopback::ignore_sigpipe();
        ASSERT_EQ(tarv_ssl_startup(), 1);
    }
};

// Reads until the connection ends; returns the bytes and leaves the final
// result in *last.
std::string read_until_end(tarv_tcp_socket& s, int* last)
{
    std::string out;
    char buffer[10000];
    for (int i = 0; i < 1000; ++i) {
        int n = s.read_with_timeout(buffer, sizeof buffer, 2000);
        *last = n;
        // A negative result ends the loop; a zero means the 2 second wait passed with nothing to
        // read, and the loop tries again, up to 1000 times.
        if (n < 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

TEST_F(TcpSocket, FreshSocketIsUnconnectedAndRefusesIo)
{
    // A default-constructed socket has no descriptor, so each read and write entry point fails
    // with -1 and NET_ERR_NOT_CONNECTED, even with a zero timeout.
    tarv_tcp_socket s;
    EXPECT_EQ(s.get_state(), SOCKET_UNCONNECTED);
    char buffer[16];
    EXPECT_EQ(s.nonblocking_read(buffer, sizeof buffer), -1);
    EXPECT_EQ(s.read_error(), NET_ERR_NOT_CONNECTED);
    EXPECT_EQ(s.read_with_timeout(buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(s.nonblocking_write("x", 1), -1);
    EXPECT_EQ(s.write_error(), NET_ERR_NOT_CONNECTED);
    EXPECT_EQ(s.write_with_timeout("x", 1, 0), -1);
    EXPECT_EQ(s.write_error(), NET_ERR_NOT_CONNECTED);
}

TEST_F(TcpSocket, ConnectToClosedPortFailsRefusedAndLeavesSocketReusable)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        tarv_tcp_socket s;
        // TLS has to be switched on before connecting, since enable_ssl returns 0 on a connected
        // socket.
        if (tls) s.enable_ssl();
        EXPECT_EQ(s.connect_with_timeout(loopback::address_of(loopback::closed_port()), loopback::closed_port(), 5000),
                  -1);
        // Refusal or timeout are both accepted; either way the socket must fall back to
        // unconnected with no descriptor, which is what lets the same object connect again below.
        EXPECT_TRUE(s.write_error() == NET_ERR_REFUSED || s.write_error() == NET_ERR_TIMEOUT) << s.write_error();
        EXPECT_EQ(s.get_state(), SOCKET_UNCONNECTED);
        EXPECT_EQ(s.descriptor(), -1);

        // The same object connects afterwards.
        listener server([](int fd) { close(fd); });
        int r = s.connect_with_timeout(server.address(), server.port(), 5000);
        // Only the plain result is checked: this server closes at once without any TLS, so a
        // handshake against it has nothing to complete.
        if (!tls) {
            EXPECT_EQ(r, 1);
        }
        s.close_socket();
    }
}

TEST_F(TcpSocket, PlainRoundTripAndSecondConnectIsRefusedWithoutHarm)
{
    listener server([](int fd) {
        char buffer[64];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) loopback::write_all(fd, "echo:" + std::string(buffer, static_cast<size_t>(n)));
        loopback::read_all(fd);
        close(fd);
    });
    tarv_tcp_socket s;
    ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
    EXPECT_EQ(s.get_state(), SOCKET_CONNECTED);

    // A second connect on a connected socket is refused with NET_ERR_IS_CONNECTED and leaves the
    // live connection alone, and the TLS switch returns 0 in both directions while connected.
    EXPECT_EQ(s.start_nonblocking_connect(server.address(), server.port()), -1);
    EXPECT_EQ(s.write_error(), NET_ERR_IS_CONNECTED);
    EXPECT_EQ(s.get_state(), SOCKET_CONNECTED);
    EXPECT_EQ(s.enable_ssl(), 0);
    EXPECT_EQ(s.disable_ssl(), 0);

    // The server answers its first read with echo: followed by that data, then reads until the
    // client hangs up, so close_socket below is what lets its callback return.
    EXPECT_EQ(s.write_with_timeout("hi", 2, 2000), 2);
    char buffer[64];
    int n = s.read_with_timeout(buffer, sizeof buffer, 3000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "echo:hi");
    s.close_socket();
    EXPECT_EQ(s.get_state(), SOCKET_UNCONNECTED);
}

TEST_F(TcpSocket, ReadWithZeroTimeoutReturnsAtOnceWhenNothingWaits)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        tls_server_context ctx;
        listener server([&](int fd) {
            SSL* ssl = tls ? ctx.accept(fd) : nullptr;
            loopback::read_all(fd, 3000);
            if (ssl) SSL_free(ssl);
            close(fd);
        });
        tarv_tcp_socket s;
        if (tls) s.enable_ssl();
        ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
        char buffer[16];
        // With a zero timeout and no data waiting, both reads give 0, meaning nothing yet rather
        // than -1, and the connection stays up.
        EXPECT_EQ(s.read_with_timeout(buffer, sizeof buffer, 0), 0);
        EXPECT_EQ(s.nonblocking_read(buffer, sizeof buffer), 0);
        EXPECT_EQ(s.get_state(), SOCKET_CONNECTED);
        s.close_socket();
    }
}

// How the server ends the connection, and what the client must make of it.
struct ending_case {
    const char* name;
    bool tls;
    bool reset;       // reset instead of an orderly close
    bool close_notify;  // TLS only: say goodbye first
};

// Parameterised over ending_case, so each way of ending runs as its own test, named by the case.
class TcpSocketEnding : public TcpSocket, public ::testing::WithParamInterface<ending_case> {};

TEST_P(TcpSocketEnding, ServerGoodbyeAfterGreeting)
{
    const ending_case c = GetParam();
    tls_server_context ctx;
    listener server([&](int fd) {
        SSL* ssl = nullptr;
        if (c.tls) {
            ssl = ctx.accept(fd);
            if (!ssl) {
                close(fd);
                return;
            }
            loopback::ssl_write_all(ssl, "greeting");
        } else {
            loopback::write_all(fd, "greeting");
        }
        // Let the greeting arrive before the goodbye.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // SSL_shutdown sends close_notify while the descriptor is still open; only then is the SSL
        // object freed and the descriptor closed, normally or with a reset.
        if (c.close_notify) SSL_shutdown(ssl);
        if (ssl) SSL_free(ssl);
        if (c.reset)
            loopback::close_with_reset(fd);
        else
            close(fd);
    });
    tarv_tcp_socket s;
    if (c.tls) s.enable_ssl();
    ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
    int last = 0;
    std::string got = read_until_end(s, &last);
    EXPECT_EQ(got, "greeting");
    // Every ending gives -1 after the greeting; read_error tells them apart, 0 for an orderly end
    // (a TLS close without close_notify included) and nonzero for a reset.
    EXPECT_EQ(last, -1);
    if (c.reset)
        EXPECT_NE(s.read_error(), 0);
    else
        EXPECT_EQ(s.read_error(), 0);
    // Once the end is seen the socket has closed itself: unconnected, with no descriptor left.
    EXPECT_EQ(s.get_state(), SOCKET_UNCONNECTED);
    EXPECT_EQ(s.descriptor(), -1);
}

INSTANTIATE_TEST_SUITE_P(Endings, TcpSocketEnding,
                         ::testing::Values(ending_case{"PlainClose", false, false, false},
                                           ending_case{"PlainReset", false, true, false},
                                           ending_case{"TlsCloseNotify", true, false, true},
                                           ending_case{"TlsCloseWithoutNotify", true, false, false},
                                           ending_case{"TlsReset", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fills the connection while the server does not read, so writes come back
// partial and then empty. The caller keeps the untaken rest at the front of
// its buffer and offers it again; every byte reported as taken must arrive,
// in order.
TEST_F(TcpSocket, PartialWritesReportWhatWasTakenAndLoseNothing)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls);
        tls_server_context ctx;
        std::atomic<bool> start_reading{false};
        std::string received;
        auto server = std::make_unique<listener>([&](int fd) {
            // Small receive and send buffers make the connection fill quickly, so non-blocking
            // writes soon return partial counts and then 0.
            int small = 4096;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            SSL* ssl = tls ? ctx.accept(fd) : nullptr;
            while (!start_reading) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            received = ssl ? loopback::ssl_read_all(ssl) : loopback::read_all(fd);
            if (ssl) SSL_free(ssl);
            close(fd);
        });
        tarv_tcp_socket s;
        if (tls) s.enable_ssl();
        ASSERT_EQ(s.connect_with_timeout(server->address(), server->port(), 5000), 1);
        int small = 4096;
        setsockopt(s.descriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

        std::string pending, sent;
        unsigned next = 0;
        bool saw_partial = false, saw_zero = false;
        for (int i = 0; i < 400 && !saw_zero; ++i) {
            while (pending.size() < 50000) pending += static_cast<char>('a' + (next++ * 7) % 26);
            int n = s.nonblocking_write(pending.data(), static_cast<int>(pending.size()));
            ASSERT_GE(n, 0);
            // A count between 0 and the offered size is a partial write; 0 means the buffers are
            // full, which ends this phase.
            if (n > 0 && n < static_cast<int>(pending.size())) saw_partial = true;
            if (n == 0) saw_zero = true;
            sent.append(pending, 0, static_cast<size_t>(n));
            pending.erase(0, static_cast<size_t>(n));
        }
        EXPECT_TRUE(saw_partial);
        EXPECT_TRUE(saw_zero);
        // Only now does the server begin reading, and the rest is flushed with writes that may
        // wait up to 2 seconds each.
        start_reading = true;
        for (int i = 0; i < 1000 && !pending.empty(); ++i) {
            int n = s.write_with_timeout(pending.data(), static_cast<int>(pending.size()), 2000);
            ASSERT_GE(n, 0);
            sent.append(pending, 0, static_cast<size_t>(n));
            pending.erase(0, static_cast<size_t>(n));
        }
        EXPECT_TRUE(pending.empty());
        // Closing with unread bytes (TLS session tickets) would send a reset
        // and cut the tail the server has not read yet.
        char drain[256];
        s.read_with_timeout(drain, sizeof drain, 100);
        s.close_socket();
        // The listener is reset before received is compared, because the server thread is what
        // writes received.
        server.reset();
        EXPECT_EQ(received.size(), sent.size());
        EXPECT_TRUE(received == sent);
    }
}

// Serves one TLS client: its first message comes back after "echo:".
std::function<void(int)> echo_once(const tls_server_context& ctx)
{
    // The context is captured by reference, so it must outlive the listener that runs this
    // callback; the callers declare ctx before the listener for that reason.
    return [&ctx](int fd) {
        SSL* ssl = ctx.accept(fd);
        if (!ssl) {
            close(fd);
            return;
        }
        char buffer[64];
        int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n > 0) loopback::ssl_write_all(ssl, "echo:" + std::string(buffer, static_cast<size_t>(n)));
        // After echoing, the server keeps reading until the client hangs up, so the client decides
        // when the connection ends.
        loopback::ssl_read_all(ssl);
        SSL_free(ssl);
        close(fd);
    };
}

void expect_echo(tarv_tcp_socket& s, const std::string& word)
{
    // The whole word must be taken in one write, and the reply must arrive in one read of at most
    // 3 seconds.
    EXPECT_EQ(s.write_with_timeout(word.data(), static_cast<int>(word.size()), 2000), static_cast<int>(word.size()));
    char buffer[64];
    int n = s.read_with_timeout(buffer, sizeof buffer, 3000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "echo:" + word);
}

TEST_F(TcpSocket, TlsRoundTripThroughNonblockingConnect)
{
    tls_server_context ctx;
    listener server(echo_once(ctx));
    tarv_tcp_socket s;
    ASSERT_EQ(s.enable_ssl(), 1);
    // A non-negative result means the connect is under way or done; the state is then polled up to
    // 500 times, 10 ms apart, and may only pass through SOCKET_CONNECTING and
    // SOCKET_SSL_CONNECTING on the way.
    int r = s.start_nonblocking_connect(server.address(), server.port());
    ASSERT_GE(r, 0);
    int state = s.get_state();
    for (int i = 0; i < 500 && state != SOCKET_CONNECTED; ++i) {
        EXPECT_TRUE(state == SOCKET_CONNECTING || state == SOCKET_SSL_CONNECTING) << state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = s.get_state();
    }
    ASSERT_EQ(state, SOCKET_CONNECTED);
    expect_echo(s, "tls");
    s.close_socket();
}

// A server that accepts and never answers the handshake. It hangs up after a
// few seconds, so a handshake without a limit would end in a reset, not a
// timeout.
TEST_F(TcpSocket, SilentServerCannotHoldTheHandshakePastTheLimit)
{
    LogCapture log(1);
    listener server([](int fd) {
        loopback::read_all(fd, 3000);
        close(fd);
    });
    tarv_tcp_socket s;
    s.enable_ssl();
    // The 300 ms limit covers the handshake as well as the TCP connect: the server stays silent
    // for 3 seconds, so only the limit can end the wait, with NET_ERR_TIMEOUT.
    EXPECT_EQ(s.connect_with_timeout(server.address(), server.port(), 300), -1);
    EXPECT_EQ(s.write_error(), NET_ERR_TIMEOUT);
    EXPECT_EQ(s.get_state(), SOCKET_UNCONNECTED);
    EXPECT_EQ(s.descriptor(), -1);
    EXPECT_TRUE(log.contains("TLS handshake timed out")) << log.text();
}

TEST_F(TcpSocket, ServerThatIsNotTlsFailsTheHandshake)
{
    LogCapture log(1);
    listener server([](int fd) {
        // Plain text where a TLS record is expected fails the handshake; the failure is reported
        // as NET_ERR_RESET and logged from ssl_retry_connect.
        loopback::write_all(fd, "Welcome to plain text!\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
        loopback::read_all(fd, 500);
        close(fd);
    });
    tarv_tcp_socket s;
    s.enable_ssl();
    EXPECT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), -1);
    EXPECT_EQ(s.write_error(), NET_ERR_RESET);
    EXPECT_EQ(s.get_state(), SOCKET_UNCONNECTED);
    EXPECT_TRUE(log.contains("tarv_tcp_socket::ssl_retry_connect()")) << log.text();
}

TEST_F(TcpSocket, SslSwitchOnlyWhileUnconnected)
{
    LogCapture log(1);
    tarv_tcp_socket s;
    EXPECT_EQ(s.enable_ssl(), 1);
    // The repeat still returns 1 and leaves TLS on, but logs exactly one error.
    EXPECT_EQ(s.enable_ssl(), 1);  // already on: logged, unchanged
    EXPECT_TRUE(s.ssl_enabled());
    EXPECT_EQ(log.count("Error in tarv_tcp_socket::enable_ssl()"), 1);
    EXPECT_EQ(s.disable_ssl(), 1);
    EXPECT_FALSE(s.ssl_enabled());
}

TEST_F(TcpSocket, DestroyingAnOpenSocketLogsAndCloses)
{
    LogCapture log(1);
    listener server([](int fd) {
        loopback::read_all(fd, 2000);
        close(fd);
    });
    int fd = -1;
    {
        tarv_tcp_socket s;
        ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
        fd = s.descriptor();
    }
    EXPECT_TRUE(log.contains("Error in ~tarv_tcp_socket(), socket not closed.\n")) << log.text();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

}  // namespace

namespace {

// Each case pairs the subjectAltName in the server certificate with the name the client expects;
// verification needs both a chain to the trusted authority and a match of the right kind, an IP
// entry for an address and a DNS entry for a name.
struct identity_case {
    const char* name;
    const char* alt_name;  // of the server's certificate
    bool issued;           // by the trusted test authority (else self-signed)
    const char* peer_name;
    bool verified;
};

TEST_F(TcpSocket, ServerIsVouchedForOnlyByATrustedChainCarryingItsName)
{
    TempDir dir;
    loopback::test_identity authority(nullptr, nullptr, true);
    ASSERT_TRUE(authority.write_pem(dir / "ca.pem"));
    {
        LogCapture log(1);
        // A missing file is rejected with 0 and a warning, before the real authority file is
        // loaded.
        EXPECT_EQ(tarv_ssl_trust_authorities((dir / "missing.pem").c_str()), 0);
        EXPECT_NE(log.text().find("Warning in tarv_ssl_trust_authorities()"), std::string::npos) << log.text();
    }
    ASSERT_EQ(tarv_ssl_trust_authorities((dir / "ca.pem").c_str()), 1);

    // Names match without regard to case and IPv6 addresses match by value, so [::1] and
    // 0:0:0:0:0:0:0:1 both match IP:::1, while an IPv4-mapped address does not match the IPv4
    // entry and an empty peer name is not verified.
    const identity_case cases[] = {
        {"issued for the address", "IP:127.0.0.1", true, "127.0.0.1", true},
        {"issued for the name", "DNS:localhost", true, "localhost", true},
        {"name compared without case", "DNS:localhost", true, "LocalHost", true},
        {"issued for another address", "IP:127.0.0.2", true, "127.0.0.1", false},
        {"issued for another name", "DNS:other.example", true, "localhost", false},
        {"a name is not an address", "DNS:127.0.0.1", true, "127.0.0.1", false},
        {"no name to check", "IP:127.0.0.1", true, "", false},
        {"self-signed", "IP:127.0.0.1", false, "127.0.0.1", false},
        {"issued for the IPv6 address", "IP:::1", true, "::1", true},
        {"IPv6 address in brackets", "IP:::1", true, "[::1]", true},
        {"IPv6 address written out", "IP:::1", true, "0:0:0:0:0:0:0:1", true},
        {"issued for another IPv6 address", "IP:::2", true, "::1", false},
        {"an IPv6 address is not its IPv4 twin", "IP:127.0.0.1", true, "::ffff:127.0.0.1", false},
    };
    for (const identity_case& c : cases) {
        SCOPED_TRACE(c.name);
        loopback::test_identity identity(c.alt_name, c.issued ? &authority : nullptr);
        tls_server_context ctx(identity);
        listener server([&](int fd) {
            SSL* ssl = ctx.accept(fd);
            loopback::read_all(fd, 3000);
            if (ssl) SSL_free(ssl);
            close(fd);
        });
        tarv_tcp_socket s;
        s.enable_ssl();
        s.set_peer_name(c.peer_name);
        // The connect succeeds whether or not the server is verified; the outcome is only reported
        // through peer_verified, and the key fingerprint is there either way.
        ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
        EXPECT_EQ(s.peer_verified(), c.verified);
        tarv_key_fingerprint fingerprint{};
        ASSERT_TRUE(s.peer_key_fingerprint(&fingerprint));
        auto expected = identity.key_sha256();
        // The fingerprint must equal the SHA-256 of the server key as the test identity computes
        // it.
        EXPECT_TRUE(std::equal(fingerprint.begin(), fingerprint.end(), expected.begin()));
        s.close_socket();
        // Nothing to vouch for once the connection is gone.
        EXPECT_FALSE(s.peer_verified());
        EXPECT_FALSE(s.peer_key_fingerprint(&fingerprint));
    }
}

// The whole exchange over IPv6, named by its address.
TEST_F(TcpSocket, TlsOverIpv6)
{
    // Skipped rather than failed on hosts without an IPv6 loopback.
    if (!loopback::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback";
    loopback::test_identity identity("IP:::1");
    tls_server_context ctx(identity);
    listener server(echo_once(ctx), 0, AF_INET6);
    tarv_socket_address address;
    ASSERT_EQ(tarv_parse_address_literal("::1", &address), 1);
    tarv_tcp_socket s;
    s.enable_ssl();
    s.set_peer_name("::1");
    ASSERT_EQ(s.connect_with_timeout(address, server.port(), 5000), 1);
    // peer() reports the address and port actually connected to.
    EXPECT_EQ(s.peer().text(), "::1");
    EXPECT_EQ(s.peer().port(), server.port());
    expect_echo(s, "six");
    s.close_socket();
}

// A descriptor connected elsewhere is taken over and its handshake runs one
// step per poll: a server that never answers leaves the socket waiting,
// never the caller.
TEST_F(TcpSocket, AttachedDescriptorHandshakesStepByStep)
{
    for (bool answering : {true, false}) {
        SCOPED_TRACE(answering);
        tls_server_context ctx;
        // The server waits for the client to hang up (also when a check
        // fails early).
        listener server([&](int fd) {
            SSL* ssl = answering ? ctx.accept(fd) : nullptr;
            loopback::read_all(fd, 5000);
            if (ssl) SSL_free(ssl);
            close(fd);
        });
        sockaddr_in a = server.address();
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        tarv_tcp_socket s;
        s.enable_ssl();
        // A quick server may finish the handshake within the first step.
        const int attached = s.attach_connected(fd, tarv_socket_address::from_ipv4(a));
        // With an answering server any non-negative result is allowed, since the handshake may
        // finish at once; a silent server must leave it pending, which attach_connected reports as
        // 0.
        ASSERT_EQ(attached, answering ? attached : 0);
        ASSERT_GE(attached, 0);
        EXPECT_EQ(s.descriptor(), fd);
        // The taken-over descriptor is switched to non-blocking mode, which is what keeps each
        // get_state poll from waiting on the server.
        EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
        // Silent, the server leaves the handshake pending poll after poll
        // (a wait for it would end only when the server hangs up).
        int state = s.get_state();
        // A silent server is given only 40 polls, enough to show the state stays
        // SOCKET_SSL_CONNECTING without waiting for the server to hang up after 5 seconds.
        for (int i = 0; i < (answering ? 500 : 40) && state != SOCKET_CONNECTED; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            state = s.get_state();
        }
        EXPECT_EQ(state, answering ? SOCKET_CONNECTED : SOCKET_SSL_CONNECTING);
        // Taking over a second descriptor while busy is refused, and the
        // descriptor is not left open.
        int other = socket(AF_INET, SOCK_STREAM, 0);
        // A refused attach still takes ownership of the descriptor: the second one is closed, and
        // the first stays attached.
        EXPECT_EQ(s.attach_connected(other, tarv_socket_address::from_ipv4(a)), -1);
        EXPECT_EQ(fcntl(other, F_GETFD), -1);
        EXPECT_EQ(s.descriptor(), fd);
        s.close_socket();
    }
}

TEST_F(TcpSocket, DeadPeerLimitsReachTheKernel)
{
    listener server([](int fd) {
        loopback::read_all(fd, 2000);
        close(fd);
    });
    tarv_tcp_socket s;
    EXPECT_FALSE(s.set_dead_peer_limits(15, 5, 3, 30000));  // nothing to set them on
    ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
    // The four values become SO_KEEPALIVE on, TCP_KEEPIDLE 15 and TCP_KEEPINTVL 5 seconds,
    // TCP_KEEPCNT 3 probes and TCP_USER_TIMEOUT 30000 ms, read back below with getsockopt.
    ASSERT_TRUE(s.set_dead_peer_limits(15, 5, 3, 30000));
    auto option = [&](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(s.descriptor(), level, name, &value, &length);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 15);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
    s.close_socket();
}

TEST_F(TcpSocket, PlainConnectionHasNoKey)
{
    listener server([](int fd) {
        loopback::read_all(fd, 3000);
        close(fd);
    });
    tarv_tcp_socket s;
    // A peer name on a plain connection changes nothing: without TLS there is no certificate to
    // verify and no key to fingerprint.
    s.set_peer_name("127.0.0.1");
    ASSERT_EQ(s.connect_with_timeout(server.address(), server.port(), 5000), 1);
    tarv_key_fingerprint fingerprint{};
    EXPECT_FALSE(s.peer_verified());
    EXPECT_FALSE(s.peer_key_fingerprint(&fingerprint));
    s.close_socket();
}

}  // namespace
