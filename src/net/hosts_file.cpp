/*
 * Builds a resolver that rereads the file on every look-up and answers from the first line naming
 * the host, ignoring case. A missing file or an unnamed host falls through to
 * tarv_resolve_host_addresses.
 */
#include "net/hosts_file.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

tarv_name_resolver tarv_hosts_file_resolver(std::string path)
{
    return [path](const std::string& host, std::vector<tarv_socket_address>* out, std::string* error) {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream words(line);
            std::string name;
            long delay_ms = 0;
            // A line needs a name and a numeric delay; a name starting with '#' marks a comment.
            if (!(words >> name >> delay_ms) || name[0] == '#' || strcasecmp(name.c_str(), host.c_str()) != 0)
                continue;
            std::vector<tarv_socket_address> addresses;
            std::string text;
            while (words >> text) {
                tarv_socket_address a;
                // Address texts that do not parse are dropped. A line left with none answers 0
                // with an error and does not fall back to the system look-up.
                if (tarv_parse_address_literal(text.c_str(), &a)) addresses.push_back(a);
            }
            // Blocks the calling thread for the delay, kept between 0 and 60000 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(delay_ms, 0L, 60000L)));
            *out = addresses;
            if (addresses.empty() && error) *error = "no address in the hosts file";
            return addresses.empty() ? 0 : 1;
        }
        return tarv_resolve_host_addresses(host.c_str(), out, error);
    };
}
