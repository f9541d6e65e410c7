/*
 * Splits a rule's text into words. Trimming drops blanks, tabs and line feeds at both ends.
 * take_word returns the first run of other bytes and moves the text past it and the blanks that
 * follow.
 */
#include "rules/rule_words.h"

#include <cctype>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

// Texts of different lengths differ at once. Each byte is passed to tolower as unsigned char,
// which keeps bytes from 0x80 up defined.
bool tarv_rule_same_word(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view tarv_rule_trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view tarv_rule_take_word(std::string_view& text)
{
    text = tarv_rule_trim(text);
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    // On empty or blank text the word is empty and the text becomes empty.
    std::string_view word = text.substr(0, end);
    text = tarv_rule_trim(text.substr(end));
    return word;
}
