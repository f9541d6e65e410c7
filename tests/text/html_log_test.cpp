// The HTML writer both logs share: finding the bytes to escape, eight or
// sixteen at a time (and while copying them), must agree with looking at
// each byte.
#include "text/html_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reference escaper: drops bytes 0x1c to 0x1f, turns <, > and & into entities, and keeps every
// other byte.
std::string escaped_one_by_one(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c >= '\x1c' && c <= '\x1f') continue;  // separators: no byte an HTML document may hold
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

// The verdict of the copying look, after checking its copy.
bool copied_needs_escaping(const std::string& text)
{
    // Prefilled with 0x01, which no filler uses, so any byte the copying check fails to write
    // shows up as a mismatch. The copy must hold the raw bytes, not escaped ones.
    std::string copy(text.size(), '\x01');
    const bool verdict = tarv_html_copy_needs_escaping(copy.data(), text.data(), text.size());
    EXPECT_EQ(copy, text);
    return verdict;
}

std::string escaped(const std::string& text)
{
    // Sized for the worst case by tarv_html_escaped_limit, then cut to the end pointer the writer
    // returns.
    std::string out(tarv_html_escaped_limit(text.size()), '\0');
    out.resize(static_cast<std::size_t>(tarv_html_write_escaped(out.data(), text.data(), text.size()) - out.data()));
    return out;
}

TEST(HtmlLog, EveryPlaceOfAnEscapedByteIsFound)
{
    // Neighbours of the special bytes in the byte table, high bit set or not, as filler.
    const char fillers[] = {'a',    '=',    '?',    '%',    '\'',   '.',    '\x00', '\xbc', '\xbe',
                            '\xa6', '\x3d', '\x7f', '\x1b', '\x20', '\x9c', '\x9f', '\x18', '\x0c'};
    // Lengths 0 to 40 cover inputs shorter than eight, several sixteen-byte blocks, and every
    // leftover tail length.
    for (std::size_t length = 0; length <= 40; ++length) {
        for (char filler : fillers) {
            const std::string plain(length, filler);
            ASSERT_FALSE(tarv_html_needs_escaping(plain.data(), plain.size())) << length << " " << int(filler);
            ASSERT_FALSE(copied_needs_escaping(plain)) << length << " " << int(filler);
            ASSERT_EQ(escaped(plain), plain);
            // Every special byte is put at every position, so each lane of a block and each tail
            // position is checked.
            for (std::size_t at = 0; at < length; ++at) {
                for (char special : {'<', '>', '&', '\x1c', '\x1d', '\x1e', '\x1f'}) {
                    std::string text = plain;
                    text[at] = special;
                    ASSERT_TRUE(tarv_html_needs_escaping(text.data(), text.size())) << length << " " << at << " " << special;
                    ASSERT_TRUE(copied_needs_escaping(text)) << length << " " << at << " " << special;
                    ASSERT_EQ(escaped(text), escaped_one_by_one(text));
                }
            }
        }
    }
    std::string appended = "x";
    tarv_html_append_escaped(appended, "a<b & c>d", 9);
    EXPECT_EQ(appended, "xa&lt;b &amp; c&gt;d");
    appended.clear();
    // The four separators vanish while tab and escape pass through unchanged.
    tarv_html_append_escaped(appended, "a\x1c\x1d\x1e\x1f" "b\t\x1b", 8);
    EXPECT_EQ(appended, "ab\t\x1b");
}

TEST(HtmlLog, SpanTagsCarrySaveLogfilesClasses)
{
    // Code 200 falls outside the known codes and gets class "bogus".
    EXPECT_EQ(tarv_html_span_open_tag(0, 0), "<span class=\"white\">");
    EXPECT_EQ(tarv_html_span_open_tag(49, 4 | 8), "<span class=\"bred\">");
    EXPECT_EQ(tarv_html_span_open_tag(54, 8), "<span class=\"dcyan\">");
    EXPECT_EQ(tarv_html_span_open_tag(200, 0), "<span class=\"bogus\">");
    // One byte beyond tarv_html_span_open_limit, the most the write form may produce.
    char out[tarv_html_span_open_limit + 1] = "";
    for (int code : {0, 49, 50, 51, 52, 53, 54, 55, 60})
        for (int attributes : {0, 2, 4, 8, 12, 16}) {
            // The pointer-writing form must match the string form byte for byte for every code and
            // attribute pair tried.
            const char* end = tarv_html_write_span_open(out, tarv_html_class_of(code, attributes));
            EXPECT_EQ(std::string(out, static_cast<std::size_t>(end - out)), tarv_html_span_open_tag(code, attributes))
                << code << " " << attributes;
        }
}

TEST(HtmlLog, EachClassHasTheColourOfItsRule)
{
    std::string head;
    tarv_html_append_head(head, "t");
    for (int code : {0, 49, 50, 51, 52, 53, 54})
        for (int attributes : {0, 4, 8}) {
            const std::string name = render_get_html_color(code, attributes);
            const std::size_t rule = head.find("." + name + " ");
            ASSERT_NE(rule, std::string::npos) << name;
            // Reads the seven characters after "{color:" and requires "}\n" immediately after
            // them, so the class's colour must fill the rule exactly.
            const std::size_t colour = head.find("{color:", rule) + 7;
            EXPECT_EQ(tarv_html_class_color(tarv_html_class_of(code, attributes)), head.substr(colour, 7)) << name;
            EXPECT_EQ(head.compare(colour + 7, 2, "}\n"), 0) << name;
        }
    EXPECT_EQ(render_get_html_color(0, 0), std::string("white"));
    // Code 55 with no attributes maps to the plain class.
    EXPECT_EQ(tarv_html_class_of(55, 0), tarv_html_plain_class);
}

}  // namespace
