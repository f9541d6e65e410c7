// Feeds arbitrary bytes as the names and lines a server can send to what
// session logs and Tab completion make of them: a file name that never leaves
// its folder, escaped HTML that gives back the text, and a word set that stays
// bounded and offers only words with the prefix asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/word_set.h"
#include "session/session_log.h"
#include "text/html_log.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string unescape(const std::string& html)
{
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '&') {
            out += html[i];
            continue;
        }
        for (auto [entity, plain] : {std::pair<std::string_view, char>{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}) {
            if (html.compare(i, entity.size(), entity) == 0) {
                out += plain;
                i += entity.size() - 1;
                break;
            }
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string base = tarv_session_file_base(input);
    check(!base.empty() && base.size() <= 64 && base[0] != '.');
    for (char c : base)
        check((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.');

    check(tarv_html_needs_escaping(input.data(), input.size()) == (input.find_first_of("<>&") != std::string::npos));
    std::string html;
    tarv_html_append_escaped(html, input.data(), input.size());
    check(html.find('<') == std::string::npos && html.find('>') == std::string::npos);
    check(unescape(html) == input);

    // Lines to the word set; the last line's start is the prefix asked for.
    tarv_word_set words;
    std::size_t start = 0;
    std::string_view prefix;
    while (start <= input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        tarv_completed_line line;
        line.text = std::string_view(input).substr(start, end - start);
        words.line_completed(line);
        prefix = line.text.substr(0, 4);
        start = end + 1;
    }
    check(words.size() <= tarv_word_set::max_words);
    for (const std::string& word : words.candidates(prefix)) {
        check(word.size() > prefix.size() && word.size() <= tarv_word_set::max_length);
        for (std::size_t i = 0; i < prefix.size(); ++i) check(lower(word[i]) == lower(prefix[i]));
        const std::string completed = tarv_completion_case(prefix, word);
        check(completed.size() == word.size() && completed.compare(0, prefix.size(), prefix) == 0);
    }
    return 0;
}
