// A name service of the client's own, read from a file: each line names a
// host, a delay in milliseconds and its addresses in the order given,
//
//     eyeballs.test 0 ::1 127.0.0.1
//     slow.test 3000 127.0.0.1
//
// Names not in the file go to the system's name service. The end-to-end
// tests use it to play slow or oddly ordered names without a network of
// their own.
#pragma once

#include "net/name_lookup.h"

#include <string>

// The file is read at each look-up; lines that do not parse are skipped.
// Delays are capped at a minute.
tarv_name_resolver tarv_hosts_file_resolver(std::string path);
