// Arbitrary bytes as the file of remembered server keys: the reader never
// reads past the text, every key it accepts survives being written and read
// again unchanged (with the unreadable lines carried forward too, which stay
// unreadable), and a text without its end line is never reported whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connection/server_keys.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tarv_server_keys::parsed first = tarv_server_keys::parse(text);
    if (text.find("end") == std::string::npos || (size > 0 && text.back() != '\n')) check(!first.problem.empty());
    for (const auto& [server, fingerprint] : first.keys) {
        check(server.second >= 1 && server.second <= 65535);
        check(!server.first.empty());
    }
    tarv_server_keys::parsed again = tarv_server_keys::parse(tarv_server_keys::format(first.keys));
    check(again.problem.empty());
    check(again.keys == first.keys);
    // Written back with its unreadable lines, as trusting a key does: every
    // key survives, and what could not be read still cannot (only a line
    // cut short may read whole once it has its line feed).
    tarv_server_keys::parsed carried =
        tarv_server_keys::parse(tarv_server_keys::format(first.keys, first.unreadable, first.after_end));
    for (const auto& [server, fingerprint] : first.keys) {
        auto found = carried.keys.find(server);
        check(found != carried.keys.end() && found->second == fingerprint);
    }
    if (!first.after_end.empty() || first.unreadable.size() > 1) check(!carried.problem.empty());
    return 0;
}
