// A TCP peer address of either family, the host literals the client takes
// as addresses, and the name look-up that yields every address of a host in
// the order they are to be tried.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

struct tarv_socket_address {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return length ? storage.ss_family : AF_UNSPEC; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    int port() const;
    void set_port(int port);
    // The numeric address alone ("192.0.2.1", "2001:db8::1"); empty when unset.
    std::string text() const;

    static tarv_socket_address from_ipv4(const sockaddr_in& address);
};

bool operator==(const tarv_socket_address& a, const tarv_socket_address& b);

// A host written as an address: a dotted IPv4 literal (exactly three dots,
// four numbers below 256, 4 to 12 digits) or an IPv6 literal, bare or in
// brackets. 1 and the address (port 0), or 0.
int tarv_parse_address_literal(const char* host, tarv_socket_address* out);

// Every address of a host, of both families, in the order to try them:
// literals give themselves; names are looked up with no family fixed and the
// families alternate, starting with the one the system prefers. Blocks on
// the name service: call it off the main thread. 1 ok; 0 failed, with the
// reason in *error.
int tarv_resolve_host_addresses(const char* host, std::vector<tarv_socket_address>* out, std::string* error);

// Alternates the families, keeping the order within each family and putting
// the family of the first address first; duplicates are dropped.
std::vector<tarv_socket_address> tarv_interleave_families(const std::vector<tarv_socket_address>& addresses);
