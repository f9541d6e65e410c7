/*
 * Wraps a sockaddr_storage with the length in use, so that family, port and text are read through
 * the matching family struct and a zero length marks the address unset. Host literals are parsed
 * here: IPv4 by the strict dotted parser and IPv6 by inet_pton. This lets
 * tarv_resolve_host_addresses ask getaddrinfo only for names. Its results are copied into this
 * type with port 0 and then ordered by tarv_interleave_families, which drops duplicates and
 * alternates the two families.
 */
#include "net/socket_address.h"

#include "net/tcp_socket.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>

int tarv_socket_address::port() const
{
    // Ports are stored in network byte order; an unset address reads as 0.
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

void tarv_socket_address::set_port(int port)
{
    // The value is cut to 16 bits, e.g. 65536 becomes 0; an unset address is left unchanged.
    auto network_port = htons(static_cast<std::uint16_t>(port));
    if (family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = network_port;
    if (family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = network_port;
}

std::string tarv_socket_address::text() const
{
    // Starts empty, so an unset address, or one inet_ntop cannot write, gives an empty string.
    char buffer[INET6_ADDRSTRLEN] = "";
    if (family() == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, buffer, sizeof buffer);
    else if (family() == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, buffer, sizeof buffer);
    return buffer;
}

tarv_socket_address tarv_socket_address::from_ipv4(const sockaddr_in& address)
{
    tarv_socket_address out;
    // The family is forced to AF_INET whatever the input held, so family() reports IPv4 from then
    // on.
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    *in = address;
    in->sin_family = AF_INET;
    out.length = sizeof(sockaddr_in);
    return out;
}

bool operator==(const tarv_socket_address& a, const tarv_socket_address& b)
{
    // Raw bytes of the used length are compared, port included: the same host at two ports
    // differs, and the two families never match since their lengths differ.
    return a.length == b.length && std::memcmp(&a.storage, &b.storage, a.length) == 0;
}

int tarv_parse_address_literal(const char* host, tarv_socket_address* out)
{
    if (!host || !out) return 0;
    tarv_socket_address address;
    // Both family views share one zeroed storage. The IPv4 parser writes sin_addr only on success,
    // so a failed attempt leaves no family set for the IPv6 try.
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    if (tarv_parse_ipv4_literal(host, &in->sin_addr)) {
        in->sin_family = AF_INET;
        address.length = sizeof(sockaddr_in);
        *out = address;
        return 1;
    }
    std::string text = host;
    // Brackets are stripped only as a pair around the whole text, e.g. "[::1]" becomes "::1",
    // while "[::1" is passed on as is and inet_pton rejects it.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    // Requiring a colon keeps plain names out of inet_pton; the port stays 0 from the zeroed
    // storage.
    if (text.find(':') == std::string::npos || inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr) != 1) return 0;
    in6->sin6_family = AF_INET6;
    address.length = sizeof(sockaddr_in6);
    *out = address;
    return 1;
}

std::vector<tarv_socket_address> tarv_interleave_families(const std::vector<tarv_socket_address>& addresses)
{
    std::vector<tarv_socket_address> first, other;
    // The first address's family leads; with no addresses both lists and the output stay empty.
    const int leading = addresses.empty() ? AF_UNSPEC : addresses.front().family();
    for (const auto& a : addresses) {
        // A duplicate is looked for in both lists before adding. Example with A leading: A1 B1 A2
        // A1 B2 gives first A1 A2, other B1 B2, and output A1 B1 A2 B2.
        auto& list = a.family() == leading ? first : other;
        if (std::find(first.begin(), first.end(), a) == first.end() &&
            std::find(other.begin(), other.end(), a) == other.end())
            list.push_back(a);
    }
    std::vector<tarv_socket_address> out;
    // Once the shorter list runs out, the rest of the longer one follows in its order.
    for (std::size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size()) out.push_back(first[i]);
        if (i < other.size()) out.push_back(other[i]);
    }
    return out;
}

int tarv_resolve_host_addresses(const char* host, std::vector<tarv_socket_address>* out, std::string* error)
{
    // out is cleared first, so every failure leaves it empty; out itself must not be null.
    out->clear();
    if (!host || !*host) {
        if (error) *error = "no host name";
        return 0;
    }
    tarv_socket_address literal;
    // Literals never reach the name service.
    if (tarv_parse_address_literal(host, &literal)) {
        out->push_back(literal);
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &result);
    if (rc != 0 || !result) {
        // gai_strerror is used only when getaddrinfo gave an error code; a success with no list is
        // reported as "no address".
        if (error) *error = rc != 0 ? gai_strerror(rc) : "no address";
        if (result) freeaddrinfo(result);
        return 0;
    }
    std::vector<tarv_socket_address> found;
    for (addrinfo* a = result; a; a = a->ai_next) {
        // Only the two internet families are kept, and an entry longer than the storage is skipped
        // rather than copied.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        tarv_socket_address address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        // Port forced to 0 so that the duplicate check compares hosts alone; the caller sets the
        // real port when connecting.
        address.set_port(0);
        found.push_back(address);
    }
    freeaddrinfo(result);
    *out = tarv_interleave_families(found);
    // A list whose entries were all skipped still counts as a failure.
    if (out->empty()) {
        if (error) *error = "no usable address";
        return 0;
    }
    return 1;
}
