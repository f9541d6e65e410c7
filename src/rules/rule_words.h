// The words of rules as the player types them: compared without regard to
// case, separated by blanks, tabs or line feeds.
#pragma once

#include <string_view>

bool tarv_rule_same_word(std::string_view a, std::string_view b);
// Without the blanks, tabs and line feeds at either end.
std::string_view tarv_rule_trim(std::string_view text);
// The first word of text; text moves past it and the blanks after it.
std::string_view tarv_rule_take_word(std::string_view& text);
