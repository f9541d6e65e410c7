#include "text/html_log.h"

#include <cstdio>

#include "support/debug_log.h"
#include "text/ansi_display.h"
#include "text/palette.h"

namespace {

// The class rules, in the default palette's own order.
const char* const class_rule_formats[21] = {
    ".dwhite  {color:%06x}\n", ".white   {color:%06x}\n", ".bwhite  {color:%06x}\n",
    ".dred    {color:%06x}\n", ".red     {color:%06x}\n", ".bred    {color:%06x}\n",
    ".dyellow {color:%06x}\n", ".yellow  {color:%06x}\n", ".byellow {color:%06x}\n",
    ".dgreen  {color:%06x}\n", ".green   {color:%06x}\n", ".bgreen  {color:%06x}\n",
    ".dcyan   {color:%06x}\n", ".cyan    {color:%06x}\n", ".bcyan   {color:%06x}\n",
    ".dblue   {color:%06x}\n", ".blue    {color:%06x}\n", ".bblue   {color:%06x}\n",
    ".dpurple {color:%06x}\n", ".purple  {color:%06x}\n", ".bpurple {color:%06x}\n",
};

}  // namespace

const char* render_get_html_color(int color_code, int attributes)
{
    static const char* const classes[7][3] = {
        {"white", "bwhite", "dwhite"},    {"red", "bred", "dred"},       {"green", "bgreen", "dgreen"},
        {"yellow", "byellow", "dyellow"}, {"blue", "bblue", "dblue"},    {"purple", "bpurple", "dpurple"},
        {"cyan", "bcyan", "dcyan"},
    };
    int family;
    if (color_code == 0 || color_code == 55)
        family = 0;
    else if (color_code >= 49 && color_code <= 54)
        family = color_code - 48;
    else {
        TARV_LOG(2, "error in render_get_html_color() - bad color '%d'?\n", color_code);
        return "bogus";
    }
    // Bright wins over dim.
    int column = (attributes & ATTR_BRIGHT) ? 1 : (attributes & ATTR_DIM) ? 2 : 0;
    return classes[family][column];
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

void tarv_html_append_escaped(std::string& out, const char* text, std::size_t length)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char* entity = text[i] == '<' ? "&lt;" : text[i] == '>' ? "&gt;" : text[i] == '&' ? "&amp;" : nullptr;
        if (!entity) continue;
        out.append(text + plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text + plain, length - plain);
}

void tarv_html_append_span_open(std::string& out, int color_code, int attributes)
{
    out += "<span class=\"";
    out += render_get_html_color(color_code, attributes);
    out += "\">";
}
