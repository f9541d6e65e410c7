// Feeds arbitrary bytes as the names and lines a server can send to what
// session logs and Tab completion make of them: a file name that never leaves
// its folder, escaped HTML that gives back the text, a log file that holds
// the whole line in whatever stretches it comes, and a word set that stays
// bounded and offers only words with the prefix asked for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

// The text as HTML holds it: without the separators 0x1C to 0x1F.
std::string without_separators(std::string text)
{
    std::erase_if(text, [](char c) { return c >= '\x1c' && c <= '\x1f'; });
    return text;
}

bool has_special_byte(const std::string& text)
{
    return text.find_first_of("<>&\x1c\x1d\x1e\x1f") != std::string::npos;
}

// A file base read back: %XX as the byte.
std::string unescape_file_base(const std::string& base)
{
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string out;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (base[i] == '%' && i + 2 < base.size() && hex(base[i + 1]) >= 0 && hex(base[i + 2]) >= 0) {
            out += static_cast<char>(hex(base[i + 1]) * 16 + hex(base[i + 2]));
            i += 2;
        } else {
            out += base[i];
        }
    }
    return out;
}

// The text of every <pre> block, tags left out and entities read.
std::string pre_text(const std::string& html)
{
    std::string out;
    for (std::size_t at = html.find("<pre>\n"); at != std::string::npos; at = html.find("<pre>\n", at)) {
        at += 6;
        const std::size_t end = html.find("</pre>", at);
        check(end != std::string::npos);
        std::string text;
        for (std::size_t i = at; i < end; ++i) {
            check(html[i] != '>');
            if (html[i] == '<') {
                i = html.find('>', i);
                check(i < end);
            } else {
                text += html[i];
            }
        }
        out += unescape(text);
        at = end;
    }
    return out;
}

// The input as one line in stretches its bytes choose, four for each after
// the first: one after another as the displays give them (first byte even)
// or anywhere, past its end included; written to a session log (in plain
// text when the first byte's bits 1 and 2 are clear) and read back whole.
void check_logged_line(const std::uint8_t* data, std::size_t size, const std::string& input)
{
    static char temp[] = "/tmp/tessel-fuzz-XXXXXX";
    static const std::string folder = [] {
        check(mkdtemp(temp) != nullptr);
        std::atexit([] {
            rmdir((std::string(temp) + "/logs").c_str());
            rmdir(temp);
        });
        return std::string(temp) + "/logs";
    }();
    std::vector<tarv_line_span> spans;
    const bool displayed = size > 0 && data[0] % 2 == 0;
    std::uint32_t at = 0;
    for (std::size_t i = 1; i + 3 < size && spans.size() < 64; i += 4) {
        tarv_line_span span;
        span.color_code = data[i];
        span.attributes = data[i + 1];
        span.length = data[i + 2] % 80;
        span.begin = displayed ? at : static_cast<std::uint32_t>(data[i + 3]) * 2;
        at += span.length;
        spans.push_back(span);
    }
    const bool html = size == 0 || (data[0] & 6) != 0;
    {
        tarv_session_log log;
        log.set_folder(folder);
        log.set_server("fuzz.example", 3102);
        log.set_wall_clock([] { return std::time_t(1765659845); });
        log.set_format(html ? tarv_session_format::html : tarv_session_format::text);
        log.set_logging_setting(true);
        tarv_completed_line line;
        line.text = input;
        line.spans = spans;
        log.line_completed(line);
        log.close();
        const std::string path = log.current_path();
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unlink(path.c_str());
        if (html) {
            check(pre_text(file) == without_separators(input) + "\n");
        } else {
            const std::size_t heading_end = file.find("=====\n");
            check(heading_end != std::string::npos && file.substr(heading_end + 6) == input + "\n");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // A file name inside the folder, no option, no hidden file, within a
    // file name's bytes, and the name itself unless it had to be shortened.
    const std::string base = tarv_session_file_base(input);
    check(!base.empty() && base.size() + 19 <= 255 && base[0] != '.' && base[0] != '-');
    for (char c : base) check(c > 32 - 1 && c < 127 && c != '/' && c != '\\');
    const bool shortened = base.find("%~") != std::string::npos;
    check(shortened || unescape_file_base(base) == (input.empty() ? "unknown" : input));

    check(tarv_html_needs_escaping(input.data(), input.size()) == has_special_byte(input));
    std::string html;
    tarv_html_append_escaped(html, input.data(), input.size());
    check(html.find('<') == std::string::npos && html.find('>') == std::string::npos);
    check(unescape(html) == without_separators(input));
    std::string copy(input.size(), '\0');
    check(tarv_html_copy_needs_escaping(copy.data(), input.data(), input.size()) == has_special_byte(input) &&
          copy == input);

    check_logged_line(data, size, input);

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
