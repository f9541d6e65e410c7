// A rule's regular expression (RE2's syntax, the player's language) written
// out again for the multi-pattern scanner (vectorscan), which reads PCRE's.
// The two agree on most of the text of a pattern but not on all of it (\s,
// the case of Latin-1 letters, {,n}, quantified anchors...), so nothing is
// passed through as written: every literal becomes a byte, every class the
// explicit set of bytes RE2 means by it, and a pattern with anything this
// does not know (\p classes, (?m) anchors, \C...) is left to RE2 alone.
#pragma once

#include <string>
#include <string_view>

// The scanner's expression that finds, in a line, exactly what `pattern`
// finds in RE2's Latin-1 mode; false for one it cannot say the same way.
// The pattern has been accepted by RE2 already.
bool tarv_rule_scan_expression(std::string_view pattern, std::string* out);
