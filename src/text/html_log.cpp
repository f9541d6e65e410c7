#include "text/html_log.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "support/debug_log.h"
#include "text/ansi_display.h"
#include "text/palette.h"

namespace {

// The class rules, in the default palette's own order.
const char* const class_rule_formats[21] = {
    ".dwhite  {color:#%06x}\n", ".white   {color:#%06x}\n", ".bwhite  {color:#%06x}\n",
    ".dred    {color:#%06x}\n", ".red     {color:#%06x}\n", ".bred    {color:#%06x}\n",
    ".dyellow {color:#%06x}\n", ".yellow  {color:#%06x}\n", ".byellow {color:#%06x}\n",
    ".dgreen  {color:#%06x}\n", ".green   {color:#%06x}\n", ".bgreen  {color:#%06x}\n",
    ".dcyan   {color:#%06x}\n", ".cyan    {color:#%06x}\n", ".bcyan   {color:#%06x}\n",
    ".dblue   {color:#%06x}\n", ".blue    {color:#%06x}\n", ".bblue   {color:#%06x}\n",
    ".dpurple {color:#%06x}\n", ".purple  {color:#%06x}\n", ".bpurple {color:#%06x}\n",
};

// The classes of the seven colour families, each plain, bright and dim.
const char* const classes[21] = {
    "white",  "bwhite",  "dwhite",  "red",  "bred",  "dred",  "green", "bgreen", "dgreen", "yellow", "byellow",
    "dyellow", "blue",   "bblue",   "dblue", "purple", "bpurple", "dpurple", "cyan", "bcyan",  "dcyan",
};

// The default palette's entry of each class: its families run white, red,
// yellow, green, cyan, blue, purple, each dim, plain, bright.
int palette_entry(int html_class)
{
    static const int family_row[7] = {0, 1, 3, 2, 5, 6, 4};  // white red green yellow blue purple cyan
    static const int column_offset[3] = {1, 2, 0};             // plain bright dim
    return family_row[html_class / 3] * 3 + column_offset[html_class % 3];
}

// A style's place in `classes`, or -1 (logged) for a colour code that is
// not a known one.
int class_index(int color_code, int attributes)
{
    if (!tarv_html_known_color(color_code)) {
        TARV_LOG(2, "error in render_get_html_color() - bad color '%d'?\n", color_code);
        return -1;
    }
    // White shares the default's family; the others follow red.
    const int family =
        color_code == colour_default || color_code == colour_white ? 0 : tarv_colour_place(color_code) + 1;
    // Bright wins over dim.
    int column = (attributes & ATTR_BRIGHT) ? 1 : (attributes & ATTR_DIM) ? 2 : 0;
    return family * 3 + column;
}

}  // namespace

const char* render_get_html_color(int color_code, int attributes)
{
    const int index = class_index(color_code, attributes);
    return index < 0 ? "bogus" : classes[index];
}

void tarv_html_append_head(std::string& out, const std::string& title, const char* extra_rules)
{
    out += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n";
    out += "<html>\n<head>\n<title>";
    tarv_html_append_escaped(out, title.data(), title.size());
    out += "</title>\n";
    out += "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" >\n";
    out += "<style type=\"text/css\">\n";
    out += "body     {background-color:#000000}\n";
    char line[64];
    for (int i = 0; i < 21; ++i) {
        int n = std::snprintf(line, sizeof line, class_rule_formats[i],
                              static_cast<unsigned>(tarv_palettes[0][static_cast<std::size_t>(i)]));
        out.append(line, static_cast<std::size_t>(n));
    }
    if (extra_rules) out += extra_rules;
    out += "</style>\n";
    out += "</head>\n";
}

char* tarv_html_write_escaped(char* out, const char* text, std::size_t length)
{
    if (!tarv_html_needs_escaping(text, length)) {
        std::memcpy(out, text, length);
        return out + length;
    }
    const char* plain = text;
    const char* const end = text + length;
    for (const char* p = text; p < end; ++p) {
        const char c = *p;
        if (!tarv_html_special_byte(c)) continue;
        std::memcpy(out, plain, static_cast<std::size_t>(p - plain));
        out += p - plain;
        const std::string_view entity = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : "";
        std::memcpy(out, entity.data(), entity.size());
        out += entity.size();
        plain = p + 1;
    }
    std::memcpy(out, plain, static_cast<std::size_t>(end - plain));
    return out + (end - plain);
}

void tarv_html_append_escaped(std::string& out, const char* text, std::size_t length)
{
    const std::size_t old = out.size();
    out.resize(old + tarv_html_escaped_limit(length));
    char* end = tarv_html_write_escaped(out.data() + old, text, length);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

namespace {

// Every span's opening tag, made once, each in a slot of the same size so it
// is copied without measuring; the last is the unknown colour's.
struct span_tag {
    char text[tarv_html_span_open_limit];
    std::size_t length;
};
const std::array<span_tag, 22> span_open_tags = [] {
    std::array<span_tag, 22> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::string tag = std::string("<span class=\"") + (i < 21 ? classes[i] : "bogus") + "\">";
        std::memcpy(out[i].text, tag.data(), tag.size());
        out[i].length = tag.size();
    }
    return out;
}();

}  // namespace

bool tarv_html_known_color(int color_code)
{
    return tarv_colour_known(color_code);
}

int tarv_html_class_of(int color_code, int attributes)
{
    const int index = class_index(color_code, attributes);
    return index < 0 ? 21 : index;
}

std::string tarv_html_class_color(int html_class)
{
    char text[16] = "";
    if (html_class >= 0 && html_class < 21)
        std::snprintf(text, sizeof text, "#%06x",
                      static_cast<unsigned>(tarv_palettes[0][static_cast<std::size_t>(palette_entry(html_class))]));
    return text;
}

std::string_view tarv_html_span_open_tag(int color_code, int attributes)
{
    const span_tag& tag = span_open_tags[static_cast<std::size_t>(tarv_html_class_of(color_code, attributes))];
    return {tag.text, tag.length};
}

char* tarv_html_write_span_open(char* out, int html_class)
{
    const span_tag& tag = span_open_tags[static_cast<std::size_t>(html_class < 0 || html_class > 21 ? 21 : html_class)];
    std::memcpy(out, tag.text, sizeof tag.text);
    return out + tag.length;
}
