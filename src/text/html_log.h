// The HTML both logs write, Save Logfile and the session logs: the document
// head with its colour classes, the class of a style, escaped text. One
// writer, so a style looks the same in either file.
#pragma once

#include <cstddef>
#include <string>

// The class of a run's style: the colour family, "b" bright or "d" dim in
// front; "bogus" (logged) for a colour code outside 0 and 49..55.
const char* render_get_html_color(int color_code, int attributes);

// From the document type to "</head>\n": the title's text (escaped here), the
// character set, the background, the 21 class rules in the default
// palette's colours whatever palette is in use, then extra_rules as given.
void tarv_html_append_head(std::string& out, const std::string& title, const char* extra_rules = "");

// "<", ">" and "&" as entities; every other byte as it is.
void tarv_html_append_escaped(std::string& out, const char* text, std::size_t length);

// `<span class="...">` for a style; the caller closes it with "</span>".
void tarv_html_append_span_open(std::string& out, int color_code, int attributes);
