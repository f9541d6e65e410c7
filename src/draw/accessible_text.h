// Text for the desktop's screen readers, which take UTF-8 only: the
// program's Latin-1 text (names and lines from the server among it) with its
// control bytes left out.
#pragma once

#include <string>
#include <string_view>

// Each Latin-1 byte as its character in UTF-8; tabs become blanks, line ends
// stay where keep_line_ends (else blanks), other control bytes are dropped.
std::string tarv_accessible_utf8(std::string_view latin1, bool keep_line_ends = false);
