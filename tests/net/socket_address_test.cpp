/*
 * Checks the address layer: which host strings parse as IPv4 or IPv6 literals and how they print,
 * where set_port puts the port for each family, how tarv_interleave_families orders and
 * deduplicates a list, and how tarv_resolve_host_addresses treats literals, a real name and
 * failures. Every check compares addresses through their printed text, so the text form produced
 * by parsing is what the tests pin down.
 */
#include "net/socket_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace {

// Parses a literal that must be valid and records a test failure naming the text otherwise, so
// that the table cases below can be written as plain values.
tarv_socket_address literal(const char* text)
{
    tarv_socket_address a;
    EXPECT_EQ(tarv_parse_address_literal(text, &a), 1) << text;
    return a;
}

TEST(SocketAddress, LiteralsOfBothFamilies)
{
    struct literal_case {
        const char* host;
        int family;       // AF_UNSPEC: not a literal (looked up as a name)
        const char* text;  // as the address prints
    };
    // Brackets are accepted only as a matched pair around an IPv6 address, and IPv6 prints in
    // lower case and compressed, so 2001:DB8:0:0:0:0:0:7 prints as 2001:db8::7. A zone suffix such
    // as %eth0 makes the text a non-literal.
    const literal_case cases[] = {
        {"127.0.0.1", AF_INET, "127.0.0.1"},
        {"10.0.0.255", AF_INET, "10.0.0.255"},
        {"::1", AF_INET6, "::1"},
        {"[::1]", AF_INET6, "::1"},
        {"2001:DB8:0:0:0:0:0:7", AF_INET6, "2001:db8::7"},
        {"::ffff:192.0.2.1", AF_INET6, "::ffff:192.0.2.1"},
        // Not addresses: names, or addresses written wrongly.
        {"localhost", AF_UNSPEC, ""},
        {"game.karthem.net", AF_UNSPEC, ""},
        {"1.2.3", AF_UNSPEC, ""},
        {"1.2.3.256", AF_UNSPEC, ""},
        {"1.2.3.4.5", AF_UNSPEC, ""},
        {"[::1", AF_UNSPEC, ""},
        {"::1]", AF_UNSPEC, ""},
        {"[127.0.0.1]", AF_UNSPEC, ""},
        {"1:2:3:4:5:6:7:8:9", AF_UNSPEC, ""},
        {"fe80::1%eth0", AF_UNSPEC, ""},
        {"", AF_UNSPEC, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        tarv_socket_address a;
        const int parsed = tarv_parse_address_literal(c.host, &a);
        EXPECT_EQ(parsed, c.family != AF_UNSPEC ? 1 : 0);
        // A failed parse is not inspected further; only the null case below checks what the output
        // holds afterwards.
        if (!parsed) continue;
        EXPECT_EQ(a.family(), c.family);
        EXPECT_EQ(a.text(), c.text);
        // Literals carry no port; it is set separately with set_port.
        EXPECT_EQ(a.port(), 0);
    }
    // A null string is rejected with 0, and the address keeps family AF_UNSPEC.
    tarv_socket_address untouched;
    EXPECT_EQ(tarv_parse_address_literal(nullptr, &untouched), 0);
    EXPECT_EQ(untouched.family(), AF_UNSPEC);
}

TEST(SocketAddress, PortIsSetInTheRightPlaceForEachFamily)
{
    for (const char* host : {"192.0.2.1", "2001:db8::1"}) {
        SCOPED_TRACE(host);
        tarv_socket_address a = literal(host);
        a.set_port(3102);
        EXPECT_EQ(a.port(), 3102);
        EXPECT_EQ(a.text(), host);
        // Beyond the accessor, the raw structure is checked: the port must sit in sin_port or
        // sin6_port to match the family, in network byte order, hence the comparison with
        // htons(3102).
        if (a.family() == AF_INET)
            EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(a.get())->sin_port, htons(3102));
        else
            EXPECT_EQ(reinterpret_cast<const sockaddr_in6*>(a.get())->sin6_port, htons(3102));
    }
}

TEST(SocketAddress, FamiliesAlternateStartingWithTheFirst)
{
    const auto a6 = literal("2001:db8::a"), b6 = literal("2001:db8::b"), c6 = literal("2001:db8::c");
    const auto a4 = literal("192.0.2.10"), b4 = literal("192.0.2.11");
    using list = std::vector<tarv_socket_address>;
    struct order_case {
        const char* name;
        list in;
        list out;
    };
    // Worked case: for a6 b6 c6 a4 b4 the first address sets the family that leads, the families
    // then take turns as a6 a4 b6 b4, and the leftover c6 goes last. Repeats of an address are
    // dropped, and the first occurrence keeps its place.
    const order_case cases[] = {
        {"IPv6 first, grouped", {a6, b6, c6, a4, b4}, {a6, a4, b6, b4, c6}},
        {"IPv4 first", {a4, a6, b6, b4}, {a4, a6, b4, b6}},
        {"one family", {a4, b4}, {a4, b4}},
        {"duplicates dropped", {a6, a6, a4, a6, a4}, {a6, a4}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const list got = tarv_interleave_families(c.in);
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].text(), c.out[i].text()) << i;
    }
}

TEST(SocketAddress, LookupGivesLiteralsThemselvesAndReportsFailures)
{
    std::vector<tarv_socket_address> out;
    std::string error;
    // A bracketed literal comes back as the one address it names, with the brackets gone.
    ASSERT_EQ(tarv_resolve_host_addresses("[::1]", &out, &error), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text(), "::1");

    // What localhost resolves to depends on the host, so either loopback address is accepted
    // instead of a fixed list.
    ASSERT_EQ(tarv_resolve_host_addresses("localhost", &out, &error), 1) << error;
    bool loopback = false;
    for (const auto& a : out) loopback = loopback || a.text() == "127.0.0.1" || a.text() == "::1";
    EXPECT_TRUE(loopback);
    for (const auto& a : out) EXPECT_EQ(a.port(), 0);

    // On failure the output is emptied even though it still held the localhost results, and a
    // message is given in both cases.
    for (const char* bad : {"", "no-such-host.invalid"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_EQ(tarv_resolve_host_addresses(bad, &out, &error), 0);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
