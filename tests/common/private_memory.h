// Private resident memory (RssAnon) of this process, for the benchmarks:
// unlike VmRSS it leaves out shared libraries and mapped files.
#pragma once

#include <cstdio>

inline long private_bytes()
{
    long kb = 0;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb * 1024;
}
