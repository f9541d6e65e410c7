/*
 * A small XML reader and writer for the configuration files. The reader takes bytes through get,
 * which serves one pushed-back byte before calling a subclass's read_byte. It cuts the input at
 * '<' and '>' into blocks and keeps a stack of open tag texts, so read_tag, read_data, skip_data
 * and read_element can tell where an element ends. After read_tag returns an opening tag, a caller
 * reads its value, its children (until read_tag returns 0), skips it, or keeps the subtree. The
 * writer tracks its own stack and depth and escapes bytes that compact_string decodes back.
 */
#include "config/xml.h"

#include <cstdarg>
#include <cstring>

#include "support/debug_log.h"
#include "support/text_buffer.h"
#include "support/util.h"

namespace {

constexpr int xml_module_id = 6;

// Reader messages carry no newline of their own: the flagged writer adds it.
void xml_warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf returns the length the whole text would need, or a negative value on error, so the
// length is clamped into 0..max_length.
void xml_warn(const char* format, ...) {
    if (tarv_debug_level < 1) return;
    tarv_text_buffer line;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line.data, sizeof line.data, format, args);
    va_end(args);
    line.length = n < 0 ? 0 : (n > tarv_text_buffer::max_length ? tarv_text_buffer::max_length : n);
    line.data[line.length] = 0;
    tarv_debug_log_flagged(line.c_str(), LOG_CLASS_ERROR, xml_module_id);
}

// Refuses, with a warning naming the caller, a missing or empty buffer.
bool dest_usable(const char* dest, int size, const char* where) {
    if (!dest) {
        xml_warn("Error in tarv_xml_reader::%s, NULL dest?", where);
        return false;
    }
    if (size <= 0) {
        xml_warn("Error in tarv_xml_reader::%s, dest is too small?", where);
        return false;
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == 0 || c == '\n' || c == '\r'; }

const char* skip_blanks(const char* p) {
    while (is_blank(*p)) ++p;
    return p;
}

// Decodes the three entities in place; any other '&' stays as it is.
void compact_string(char* text) {
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in == '&') {
            if (std::strncmp(in, "&lt;", 4) == 0) {
                *out++ = '<';
                in += 4;
                continue;
            }
            if (std::strncmp(in, "&gt;", 4) == 0) {
                *out++ = '>';
                in += 4;
                continue;
            }
            if (std::strncmp(in, "&amp;", 5) == 0) {
                *out++ = '&';
                in += 5;
                continue;
            }
            // Example: "&#233;" gives byte 0xE9 and advances 3 + 3 = 6 bytes. "&#65;" (below 128)
            // and "&#1234;" (no ';' after three digits) stay as written and warn.
            if (in[1] == '#') {
                // Only what the writer writes by number: Latin-1's upper half.
                int code = 0;
                int digits = 0;
                while (digits < 3 && in[2 + digits] >= '0' && in[2 + digits] <= '9')
                    code = code * 10 + (in[2 + digits++] - '0');
                if (digits > 0 && in[2 + digits] == ';' && code >= 128 && code <= 255) {
                    *out++ = static_cast<char>(code);
                    in += 3 + digits;
                    continue;
                }
            }
            xml_warn("Warning in tarv_xml_reader::compact_string(), unknown '&' conversion found?");
        }
        *out++ = *in++;
    }
    *out = 0;
}

}  // namespace

// Returns 1 only when both version and encoding appear, each as name = "quoted text". The quoted
// values are not checked. Any other attribute, or a missing '=' or quote, gives 0 at once.
int tarv_xml_reader::check_xml_header_string(const char* line) {
    const char* prefix = "Warning in tarv_xml_reader::check_xml_header_string(), ";
    if (!line || !word_equals(line, "<?xml")) {
        xml_warn("%smissing opening '<?xml' tag.", prefix);
        return 0;
    }
    const char* p = next_arg(line);
    if (!p || is_line_end(*p)) {
        xml_warn("%sdidn't get either version or encoding.", prefix);
        return 0;
    }
    bool got_version = false;
    bool got_encoding = false;
    while (!is_line_end(*p) && std::strncmp(p, "?>", 2) != 0) {
        const char* what;
        if (std::strncmp(p, "version", 7) == 0) {
            what = "version";
            got_version = true;
            p += 7;
        } else if (std::strncmp(p, "encoding", 8) == 0) {
            what = "encoding";
            got_encoding = true;
            p += 8;
        } else {
            xml_warn("%sunknown tag found.", prefix);
            return 0;
        }
        p = skip_blanks(p);
        if (*p != '=') {
            xml_warn("%s'%s' tag found, but no %s.", prefix, what, what);
            return 0;
        }
        p = skip_blanks(p + 1);
        if (*p != '"') {
            xml_warn("%s'%s' tag found, but no opening %s quote.", prefix, what, what);
            return 0;
        }
        const char* close = std::strchr(p + 1, '"');
        if (!close) {
            xml_warn("%s'%s' tag found, but no closing %s quote.", prefix, what, what);
            return 0;
        }
        p = skip_blanks(close + 1);
    }
    if (got_version && got_encoding) return 1;
    if (got_version)
        xml_warn("%sdidn't get encoding.", prefix);
    else if (got_encoding)
        xml_warn("%sdidn't get version.", prefix);
    else
        xml_warn("%sdidn't get either version or encoding.", prefix);
    return 0;
}

// Stores at most size - 1 bytes but consumes the rest up to the next bracket. last_stop_ keeps the
// bracket that ended the block.
int tarv_xml_reader::read_block(char* dest, int size, block_kind kind) {
    if (!dest_usable(dest, size, "read_block()")) return 0;
    int n = 0;
    int c;
    for (;;) {
        c = get();
        if (c < 0) {
            dest[n] = 0;
            at_end_ = true;
            xml_warn("Warning in tarv_xml_reader::read_block(), file corruption - got EOF before trailing bracket.");
            return 0;
        }
        if (c == '<' || c == '>') break;
        if (n < size - 1) dest[n++] = static_cast<char>(c);
    }
    dest[n] = 0;
    last_stop_ = c;
    if (kind == block_kind::tag && c == '<')
        xml_warn("Warning in tarv_xml_reader::read_block(), got second open bracket?");
    if (kind == block_kind::value && c == '>')
        xml_warn("Warning in tarv_xml_reader::read_block(), got second closing bracket?");
    // Runs on the raw bytes before decoding. A tab, line break or byte above 126 refuses the
    // block, while "&#233;" passes and becomes 0xE9.
    for (int i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(dest[i]);
        if (b < 32 || b > 126) return 0;
    }
    compact_string(dest);
    return 1;
}

// 1 after consuming a '<', 0 at the end of the source.
int tarv_xml_reader::skip_to_open_bracket(bool warn_on_close) {
    for (;;) {
        int c = get();
        if (c < 0) {
            at_end_ = true;
            return 0;
        }
        if (c == '<') return 1;
        if (c == '>' && warn_on_close) xml_warn("Warning in tarv_xml_reader::skip_chunk(), got closing bracket?");
    }
}

void tarv_xml_reader::push_stack_entry(const char* text) {
    std::size_t len = std::strlen(text);
    stack_.emplace_back(text, len > max_tag_text ? max_tag_text : len);
}

// The stored text includes attributes and may be cut, so such a tag warns on its close. It is
// popped anyway, which keeps the stack depth in step with the file.
void tarv_xml_reader::pop_stack_entry(const char* text) {
    if (text[0] != '/') xml_warn("Warning in tarv_xml_reader::pop_stack_entry() - got bad closing tag '%s'?", text);
    const char* name = text[0] == '/' ? text + 1 : text;
    if (stack_.empty()) {
        // A stray closing tag: nothing is open, so there is nothing to pop.
        xml_warn("Warning in tarv_xml_reader::pop_stack_entry() - closing tag '%s' with no open tag.", name);
        return;
    }
    if (stack_.back() != name)
        xml_warn("Warning in tarv_xml_reader::pop_stack_entry() - popped tag '%s' did not match expected tag '%s'.",
                 name, stack_.back().c_str());
    stack_.pop_back();
}

int tarv_xml_reader::get() {
    if (pushback_ >= 0) {
        int c = pushback_;
        pushback_ = -1;
        return c;
    }
    return read_byte();
}

// A value that failed leaves its closing tag unread, so the caller's next
// read_tag meets it and ends its loop over the element.
void tarv_xml_reader::unread_closing_bracket() {
    // Example: a value holding a tab stops at the '<' of "</rate>" and fails the byte check. The
    // '<' is pushed back, and the next read_tag reads "/rate", pops it and returns 0.
    if (!at_end_ && last_stop_ == '<') pushback_ = '<';
}

// Returns 0 after popping a closing tag, at the end of the source, and on an unreadable block. A
// caller's loop over children stops in each case.
int tarv_xml_reader::read_tag(char* dest, int size) {
    if (!dest_usable(dest, size, "read_tag()")) return 0;
    // Comments and declarations are no elements: the stack keeps to those.
    do {
        if (!skip_to_open_bracket(false)) return 0;
        if (!read_block(dest, size, block_kind::tag)) return 0;
    } while (dest[0] == '!' || dest[0] == '?');
    if (dest[0] == '/') {
        pop_stack_entry(dest);
        return 0;
    }
    push_stack_entry(dest);
    return 1;
}

// Returns 1 once the value is read, even if the closing tag is unusable; at the end of the source
// nothing is popped.
int tarv_xml_reader::read_data(char* dest, int size) {
    if (!dest_usable(dest, size, "read_data(char[])")) return 0;
    if (!read_block(dest, size, block_kind::value)) {
        unread_closing_bracket();
        return 0;
    }
    char closing[1000];
    // The stack follows the file: a closing tag that was there is popped even
    // when its text is unusable.
    if (read_block(closing, sizeof closing, block_kind::tag) || !at_end_) pop_stack_entry(closing);
    return 1;
}

// *out changes only when parse_leading_int succeeds. The closing tag is consumed even after a
// non-number, so the caller ends at the same place as after a good value.
int tarv_xml_reader::read_data(int* out) {
    if (!out) {
        xml_warn("Error in tarv_xml_reader::read_data(int), NULL dest?");
        return 0;
    }
    char text[100];
    if (!read_block(text, sizeof text, block_kind::value)) {
        unread_closing_bracket();
        return 0;
    }
    int value = 0;
    int ok = parse_leading_int(text, &value);
    if (!ok) xml_warn("Warning in tarv_xml_reader::read_data(int) - got non-number'%s'.", text);
    char closing[1000];
    if (read_block(closing, sizeof closing, block_kind::tag) || !at_end_) pop_stack_entry(closing);
    if (ok) *out = value;
    return ok;
}

void tarv_xml_reader::skip_data() {
    if (stack_.empty()) {
        xml_warn("Error in tarv_xml_reader::skip_data() - you must read at least the opening tag before skipping data.");
        return;
    }
    // The element being skipped is the newest record; it is gone once the
    // stack shrinks below this size.
    const std::size_t target = stack_.size();
    char text[1000];
    // Example: with [character, speech] open, target is 2. "<foo>" makes the size 3, "</foo>" 2
    // and "</speech>" 1, so the call returns.
    for (;;) {
        if (!skip_to_open_bracket(true)) {
            xml_warn("Warning in tarv_xml_reader::skip_data() - unable to read chunk?");
            return;
        }
        if (!read_block(text, sizeof text, block_kind::tag)) {
            xml_warn("Warning in tarv_xml_reader::skip_data() - unable to read block?");
            return;
        }
        if (text[0] == '!') continue;
        if (text[0] == '/') {
            pop_stack_entry(text);
            if (stack_.size() < target) return;
        } else {
            push_stack_entry(text);
        }
    }
}

// Charges each byte of tag text and content against budget. On failure out is emptied and budget
// restored, so a partly read element costs nothing.
int tarv_xml_reader::read_element(tarv_xml_element& out, std::size_t& budget) {
    if (stack_.empty()) {
        xml_warn("Error in tarv_xml_reader::read_element() - you must read at least the opening tag first.");
        return 0;
    }
    // skip_data closes the newest open element per call, so the loop below repeats until this one
    // is closed, e.g. three calls after a failure two levels down.
    const std::size_t depth = stack_.size();
    const std::size_t budget_before = budget;
    out = tarv_xml_element{};
    if (read_element_rest(out, budget, 1)) return 1;
    out = tarv_xml_element{};
    budget = budget_before;
    // What is left of it, nested elements included, goes unread.
    while (!at_end_ && stack_.size() >= depth) skip_data();
    return 0;
}

// level is 1 for the first element and grows per nested child; content deeper than max_kept_depth
// fails the whole read. The self-closing form costs no budget.
bool tarv_xml_reader::read_element_rest(tarv_xml_element& out, std::size_t& budget, int level) {
    std::string tag = stack_.back();
    // "<name/>": no content and no closing tag; kept, and written, as it is.
    if (!tag.empty() && tag.back() == '/') {
        stack_.pop_back();
        out.tag = std::move(tag);
        return true;
    }
    out.tag = std::move(tag);
    if (out.tag.size() > budget) return false;
    budget -= out.tag.size();
    std::string text;
    for (;;) {
        int c = get();
        if (c < 0) {
            at_end_ = true;
            return false;
        }
        if (c != '<') {
            if (budget == 0) return false;
            --budget;
            text += static_cast<char>(c);
            continue;
        }
        char inner[1000];
        const int usable = read_block(inner, sizeof inner, block_kind::tag);
        if (at_end_ || last_stop_ != '>') return false;
        if (!usable) {
            // The stack follows the file, as in read_data.
            if (inner[0] == '/') pop_stack_entry(inner);
            return false;
        }
        if (inner[0] == '!' || inner[0] == '?') continue;
        if (inner[0] == '/') {
            pop_stack_entry(inner);
            // Once a child was read, the text between and after children is discarded, so only a
            // leaf keeps a value.
            if (!out.has_children) {
                // Between the tags: a value, or the line breaks and indents
                // of a container written with no children.
                compact_string(text.data());
                text.resize(std::strlen(text.c_str()));
                // Example: "<a>\n  </a>" counts as layout, so a becomes a container without
                // children. "<a>  </a>" keeps "  " as its value because it holds no line break.
                const bool layout = text.find('\n') != std::string::npos &&
                                    text.find_first_not_of(" \t\r\n") == std::string::npos;
                if (layout)
                    out.has_children = true;
                else
                    out.value = std::move(text);
            }
            return true;
        }
        // Pushed before the depth check so the stack matches the file when read_element skips what
        // remains.
        push_stack_entry(inner);
        if (level >= max_kept_depth) return false;
        out.has_children = true;
        text.clear();
        out.children.emplace_back();
        if (!read_element_rest(out.children.back(), budget, level + 1)) return false;
    }
}

tarv_xml_file_reader::tarv_xml_file_reader(std::FILE* file) : file_(file) {
    if (!file_) xml_warn("Error in tarv_xml_file_reader::tarv_xml_file_reader(), NULL file handle.");
}

int tarv_xml_file_reader::read_byte() {
    if (!file_) return -1;
    int c = std::fgetc(file_);
    return c == EOF ? -1 : c;
}

// failed_ stays set after any negative result; later writes still go ahead.
int tarv_xml_writer::emit(const char* text) {
    int r = write_text(text);
    if (r < 0) failed_ = true;
    return r;
}

void tarv_xml_writer::write_indent(int levels) {
    if (levels <= 0) return;
    std::string blanks(static_cast<std::size_t>(levels) * 2, ' ');
    emit(blanks.c_str());
}

// Example: byte 0xE9 goes out as "&#233;", which compact_string turns back into 0xE9; "a<b"
// becomes "a&lt;b".
void tarv_xml_writer::write_escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default:
                // The reader takes bytes 32 to 126 as they stand: Latin-1's
                // upper half goes by number, so that it reads back.
                if (static_cast<unsigned char>(*p) >= 128)
                    out += "&#" + std::to_string(static_cast<unsigned char>(*p)) + ";";
                else
                    out += *p;
        }
    }
    if (!out.empty()) emit(out.c_str());
}

int tarv_xml_writer::write_header() {
    return emit("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
}

// Attributes are written unescaped and only the name is pushed. newline 0 keeps a following value
// on the tag's line, as write_value needs.
void tarv_xml_writer::write_tag(const char* name, int newline, const char* attributes) {
    if (!name) {
        TARV_LOG(1, "Error in tarv_xml_writer::write_tag(), NULL tag.\n");
        return;
    }
    write_indent(depth_);
    emit("<");
    write_escaped(name);
    if (attributes) {
        emit(" ");
        emit(attributes);
    }
    emit(newline ? ">\n" : ">");
    stack_.emplace_back(name);
    ++depth_;
}

void tarv_xml_writer::write_string(const char* text) {
    if (!text) {
        TARV_LOG(1, "Error in tarv_xml_writer::write_string(), NULL data.\n");
        return;
    }
    write_escaped(text);
}

// The stored name is what gets written; name is only compared with it. With indent 0 the closing
// tag follows the value on the same line. An empty stack still yields a closing tag with a
// placeholder name.
void tarv_xml_writer::end_tag(const char* name, int indent) {
    if (depth_ > 0) --depth_;
    if (indent && depth_ > 0) write_indent(depth_);
    std::string popped;
    if (stack_.empty()) {
        TARV_LOG(1, "Error in tarv_xml_writer::end_tag(), tag stack empty.\n");
        popped = "_BOGUS_ENDING_TAG_";
    } else {
        popped = std::move(stack_.back());
        stack_.pop_back();
        if (name && popped != name) TARV_LOG(1, "Warning in tarv_xml_writer::end_tag(), tried to close wrong tag.\n");
    }
    emit("</");
    write_escaped(popped.c_str());
    emit(">\n");
}

void tarv_xml_writer::write_newline() { emit("\n"); }

void tarv_xml_writer::write_value(const char* key, const char* value) {
    write_tag(key, 0);
    write_string(value ? value : "");
    end_tag(nullptr, 0);
}

void tarv_xml_writer::write_value(const char* key, int value) {
    // 16 bytes hold any 32-bit int in decimal, sign included.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    write_value(key, text);
}

// Mirrors read_element_rest: a self-closing tag leaves stack and depth alone. A container with no
// children comes out as "<a>" and "</a>" on separate lines, which reads back as layout and so as a
// container again.
void tarv_xml_writer::write_element(const tarv_xml_element& element) {
    // The name goes on the stack, the attributes only into the file.
    const std::size_t name_end = element.tag.find_first_of(" \t\n");
    const std::string name = element.tag.substr(0, name_end);
    write_indent(depth_);
    emit("<");
    write_escaped(element.tag.c_str());
    if (!element.tag.empty() && element.tag.back() == '/') {
        // "<name/>" has no closing tag.
        emit(">\n");
        return;
    }
    emit(element.has_children ? ">\n" : ">");
    stack_.push_back(name);
    ++depth_;
    if (element.has_children) {
        for (const auto& child : element.children) write_element(child);
        end_tag(nullptr, 1);
    } else {
        write_string(element.value.c_str());
        end_tag(nullptr, 0);
    }
}

tarv_xml_file_writer::tarv_xml_file_writer(std::FILE* file) : file_(file) {
    if (!file_) TARV_LOG(1, "Error in tarv_xml_file_writer::tarv_xml_file_writer(), NULL file handle.\n");
}

// fprintf returns a negative value on a write error, which emit turns into failed_.
int tarv_xml_file_writer::write_text(const char* text) {
    if (!file_) return -1;
    return std::fprintf(file_, "%s", text);
}

int tarv_xml_string_writer::write_text(const char* text) {
    out_ += text;
    return static_cast<int>(std::strlen(text));
}
