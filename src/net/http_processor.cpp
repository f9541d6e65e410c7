/*
 * Builds HTTP GET and HEAD requests into an outgoing queue and parses the server's response as it
 * arrives in pieces of any size. start_request writes the whole request text into tx_queue_, which
 * take_data_to_send then drains. feed_received_data hands bytes to step, which gathers header
 * lines with read_line, parses them with header_line_parse, and at the blank line calls
 * end_of_headers to decide how the body is framed. Body bytes go to the on_body_ callback, either
 * chunk by chunk or up to a length, and message_complete then calls on_complete_. For a 1xx
 * response it waits for the next status line; otherwise it sets done_ and, if a close was agreed,
 * calls on_reset_. connection_closed ends a body that has no length.
 */
#include "net/http_processor.h"

#include "support/debug_log.h"
#include "support/util.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Module tag passed with every log line written from this file.
constexpr int module_http = 3;
// Most characters of a status line's reason text that are kept.
constexpr int reason_size = 255;
constexpr int content_type_size = 63;
constexpr int coding_size = 255;
// A peer that never ends a line or the headers is cut off rather than read
// forever.
constexpr int max_line_bytes = 65536;
// Counted over non-empty lines, status line included, so the 257th line fails the message.
constexpr int max_header_lines = 256;

struct content_type_entry {
    int code;
    const char* name;
};

// Searched in both directions; a code missing from the table is named "binary/unknown".
const content_type_entry content_types[] = {
    {HTTP_CONTENT_TEXT_PLAIN, "text/plain"}, {HTTP_CONTENT_TEXT_HTML, "text/html"},
    {HTTP_CONTENT_FORM, "application/x-www-form-urlencoded"}, {HTTP_CONTENT_XML, "application/xml"},
    {HTTP_CONTENT_RSS, "application/rss+xml"}, {HTTP_CONTENT_JSON, "application/json"},
};

// Warnings are logged under the error class as well.
void log_line(const tarv_text_buffer& text) { tarv_debug_log_flagged(text.c_str(), LOG_CLASS_ERROR, module_http); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p)
{
    while (*p && is_blank(*p)) ++p;
    return p;
}

// The value after a header name: the rest of the line past the name's word.
const char* header_value(const char* line)
{
    const char* p = skip_blanks(line);
    while (*p && !is_blank(*p)) ++p;
    return skip_blanks(p);
}

// Copies a value with "," and ";" turned into blanks.
void copy_list_value(tarv_text_buffer& out, const char* value, int limit)
{
    out.clear();
    for (const char* p = value; *p && out.length < limit; ++p) out.append_char(*p == ',' || *p == ';' ? ' ' : *p);
}

// A decimal number of 0 or more that fits an int, followed by the end or a
// blank.
bool parse_length(const char* text, int* out)
{
    // No sign or leading blank is accepted, and "" or "42x" fails, while "42 " gives 42. Checking
    // after each digit keeps the long long far from overflow.
    const char* p = text;
    if (*p < '0' || *p > '9') return false;
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) return false;
        ++p;
    }
    if (*p && !is_blank(*p)) return false;
    *out = static_cast<int>(value);
    return true;
}

// Up to 20 hexadecimal digits; the size must fit an int.
bool parse_chunk_size(const char* text, int* out)
{
    // Reading stops at the first non-hex character, so "1a;name=x" gives 26 and any chunk
    // extension is ignored.
    const char* p = skip_blanks(text);
    long long value = 0;
    int digits = 0;
    for (; digits < 20; ++p, ++digits) {
        int d = tarv_hex_digit(*p);
        if (d < 0) break;
        value = value * 16 + d;
        if (value > INT_MAX) return false;
    }
    if (digits == 0) return false;
    *out = static_cast<int>(value);
    return true;
}

} // namespace

// Only the media type before a blank or ';' is compared, ignoring case: "text/html; charset=utf-8"
// gives HTTP_CONTENT_TEXT_HTML. Null gives 0 and an unlisted type gives HTTP_CONTENT_OTHER.
int tarv_http_content_type_code(const char* name)
{
    if (!name) return 0;
    std::size_t n = 0;
    while (name[n] && !is_blank(name[n]) && name[n] != ';') ++n;
    for (const content_type_entry& e : content_types)
        if (std::strlen(e.name) == n && strncasecmp(name, e.name, n) == 0) return e.code;
    return HTTP_CONTENT_OTHER;
}

const char* tarv_http_content_type_name(int code)
{
    for (const content_type_entry& e : content_types)
        if (e.code == code) return e.name;
    return "binary/unknown";
}

// Clears connection-level state as well as the per-response state, including the stored Host and
// the queued output. Credentials, http10_mode_ and expect_100_ are left as they are.
void tarv_http_data_processor_oline::init()
{
    reset_message();
    client_role_ = 0;
    method_[0] = 0;
    host_.clear();
    failed_ = 0;
    done_ = 0;
    close_after_ = 0;
    close_requested_ = 0;
    body_pending_ = 0;
    tx_queue_.clear_queue();
    tx_queue_.set_buffer_limit(-1);
}

void tarv_http_data_processor_oline::free_resources() { tx_queue_.clear_queue(); }

void tarv_http_data_processor_oline::set_credentials(const char* user, const char* password)
{
    user_name_.assign(user ? user : "");
    password_.assign(password ? password : "");
}

// Per-response state only. peer_version_ starts at 20, the value given for an unrecognised
// version. Because that is above 10, the first request on a connection is not forced to close.
void tarv_http_data_processor_oline::reset_message()
{
    status_ = 0;
    peer_version_ = 20;
    reason_.clear();
    content_type_.clear();
    content_type_code_ = 0;
    content_length_ = -1;
    transfer_coding_.clear();
    chunked_ = 0;
    chunk_state_ = 0;
    chunk_left_ = 0;
    body_received_ = 0;
    line_.clear();
    pending_eol_ = 0;
    line_bytes_ = 0;
    header_lines_ = 0;
    in_body_ = 0;
}

void tarv_http_data_processor_oline::log_warning(const char* prefix, const char* line, const char* suffix)
{
    tarv_text_buffer text;
    text.append(prefix);
    text.append(line);
    text.append(suffix);
    log_line(text);
}

int tarv_http_data_processor_oline::start_http_GET(const char* host, const char* path)
{
    return start_request("GET", host, path);
}

int tarv_http_data_processor_oline::start_http_HEAD(const char* host, const char* path)
{
    return start_request("HEAD", host, path);
}

// Returns 1 only when the whole request is queued. It refuses once a close is scheduled or after a
// failure, so a connection that is closing carries no further request.
int tarv_http_data_processor_oline::start_request(const char* method, const char* host, const char* path)
{
    if (close_after_ || failed_) return 0;
    if (body_pending_) {
        tarv_text_buffer text;
        text.append_format("Error in tarv_http_data_processor_oline, attempt to 'start_http_%s' without completing "
                           "previous message.",
                           method);
        log_line(text);
        return 0;
    }
    // A host is copied into a header line: control bytes would forge headers.
    if (!host) host = "";
    for (const char* p = host; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127) return 0;
    // A missing or empty path asks for the root.
    if (!path || !*path) path = "/";
    safe_strcpy(method_, method, sizeof method_);

    tarv_text_buffer request;
    request.append(method);
    request.append_char(' ');
    // Bytes outside printable ASCII are percent-encoded: a space becomes "%20" and byte 0xC3
    // becomes "%c3". A '%' passes unchanged, so a path that is already encoded stays as it is.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
        if (*p < '!' || *p > '~')
            request.append_format("%%%02x", *p);
        else
            request.append_char(static_cast<char>(*p));
    }
    request.append(http10_mode_ ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    request.append("Host: ");
    request.append(host);
    request.append("\r\n");
    // GET and HEAD carry no body.
    request.append("Content-Length: 0\r\n");
    // Basic authentication over "user:password", sent when either part is set.
    if (!user_name_.empty() || !password_.empty()) {
        tarv_text_buffer credentials;
        credentials.append(user_name_.c_str());
        credentials.append_char(':');
        credentials.append(password_.c_str());
        request.append("Authorization: Basic ");
        base64_append_text(request, credentials.c_str());
        request.append("\r\n");
    }
    // Asks for no content coding, since the body is delivered as it arrives.
    request.append("Accept-Encoding: identity\r\n");
    if (expect_100_) request.append("Expect: 100-continue\r\n");
    // peer_version_ here still belongs to the previous response: reset_message below sets it back
    // to 20. So the close must be decided before that call, and the order matters. close_after_
    // later makes message_complete call on_reset_.
    if (close_requested_ || peer_version_ < 11 || http10_mode_) {
        request.append("Connection: close\r\n");
        close_after_ = 1;
    }
    if (!request.append("\r\n")) return 0; // cut short: never send half a request

    client_role_ = 1;
    done_ = 0;
    reset_message();
    return tx_queue_.append_bytes(request.c_str(), request.length) == request.length ? 1 : 0;
}

// Returns -1 after a failure and 0 for no buffer; otherwise it returns what read_block copies out
// of the queued request.
int tarv_http_data_processor_oline::take_data_to_send(char* buffer, int size)
{
    if (failed_) return -1;
    if (!buffer || size <= 0) return 0;
    if (body_pending_) {
        if (!on_tx_body_) {
            tarv_debug_log_flagged("Error in tarv_http_data_processor_oline::fill_content_body(), tx callback function "
                                   "was NULL.",
                                   LOG_CLASS_ERROR, module_http);
            fail();
            return -1;
        }
    }
    return tx_queue_.read_block(buffer, size);
}

// Builds line_ across calls and ends a line at CR or LF. The line is reported only when the next
// byte is seen, so that a CRLF or LFCR pair counts as one end. For "ab\r\n" it returns true having
// consumed 4. For "ab\rX" the line ends without taking X, so consumed can be 0 when the end was
// pending from an earlier call. Text past max_length is dropped, but it still counts toward
// max_line_bytes.
bool tarv_http_data_processor_oline::read_line(const unsigned char* data, int length, int* consumed)
{
    int i = 0;
    while (i < length) {
        unsigned char b = data[i];
        if (pending_eol_) {
            bool pair = (pending_eol_ == '\r' && b == '\n') || (pending_eol_ == '\n' && b == '\r');
            pending_eol_ = 0;
            line_bytes_ = 0;
            if (pair) ++i;
            *consumed = i;
            return true;
        }
        ++i;
        if (b == '\r' || b == '\n')
            pending_eol_ = b;
        else if (line_.length < tarv_text_buffer::max_length)
            line_.append_char(static_cast<char>(b));
        if (++line_bytes_ > max_line_bytes) {
            tarv_debug_log_flagged("Warning in tarv_http_data_processor_oline::read_line(), line without end.",
                                   LOG_CLASS_ERROR, module_http);
            fail();
            break;
        }
    }
    *consumed = i;
    // An unfinished line takes every byte; a CR at the end of a buffer stays in pending_eol_ until
    // the next feed.
    return false;
}

// "HTTP/1.0" gives 10 and "HTTP/1.1" gives 11. A number between 0 and 1, such as 0.9, gives 0.
// Anything else, a missing "HTTP/" included, gives 20 (logged).
int tarv_http_data_processor_oline::try_extract_http_version_number(const char* word)
{
    if (strncasecmp(word, "HTTP/", 5) != 0) {
        tarv_text_buffer shown;
        for (const char* p = word; *p && !is_blank(*p); ++p) shown.append_char(*p);
        log_warning("Warning in tarv_http_data_processor_oline::try_extract_http_version_number(), got bad http "
                    "version '",
                    shown.c_str(), "'.");
        return 20;
    }
    const char* number = word + 5;
    if (word_equals(number, "1.0")) return 10;
    if (word_equals(number, "1.1")) return 11;
    char* end = nullptr;
    double value = std::strtod(number, &end);
    if (end != number && value > 0.0 && value < 1.0) return 0;
    return 20;
}

// Returns 0 when the line is accepted, 1 for a broken status line or Content-Length, which step
// treats as fatal for a client, and 2 for a bad header, which is logged or ignored and not fatal.
int tarv_http_data_processor_oline::header_line_parse(const char* line)
{
    const char* first = skip_blanks(line);
    // step has already counted this line, so 1 means the status line. reset_message zeroes the
    // count, which is why it is restored.
    if (header_lines_ == 1) {
        reset_message();
        header_lines_ = 1;
        if (strncasecmp(first, "HTTP/", 5) == 0) {
            peer_version_ = try_extract_http_version_number(first);
            const char* status_word = next_arg(first);
            int status = 0;
            // The status must be 1 to 999, as in "HTTP/1.1 404 Not Found", which gives peer 11 and
            // status 404.
            if (status_word && parse_length(status_word, &status) && status > 0 && status < 1000) {
                status_ = status;
                const char* reason = next_arg(status_word);
                if (reason) reason_.append(reason, std::strlen(reason) < reason_size ? std::strlen(reason) : std::size_t(reason_size));
                return 0;
            }
        }
        // Requests are not served here: for a client any other start line is
        // as bad as a broken response line.
        log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), failed to parse response line '",
                    line, "'.");
        return 1;
    }

    const char* value = header_value(line);
    if (word_equals(first, "Content-Length:")) {
        int length = 0;
        if (!parse_length(value, &length)) {
            log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got bad content length, "
                        "line: ",
                        line, "");
            return 1;
        }
        // A later Content-Length overwrites an earlier one.
        content_length_ = length;
    } else if (word_equals(first, "Content-Type:")) {
        if (!*value) {
            log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got bad content type line: ",
                        line, "");
            return 2;
        }
        content_type_.clear();
        for (const char* p = value; *p && !is_blank(*p) && content_type_.length < content_type_size; ++p)
            content_type_.append_char(*p);
        // The code is taken from the full value, so parameters do not change it; only the first
        // word, up to 63 characters, is kept as text.
        content_type_code_ = tarv_http_content_type_code(value);
    } else if (word_equals(first, "Connection:")) {
        if (!*value) {
            log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got bad Connection: line: ",
                        line, "");
            return 2;
        }
        tarv_text_buffer words;
        copy_list_value(words, value, tarv_text_buffer::max_length);
        for (const char* w = skip_blanks(words.c_str()); w && *w; w = next_arg(w)) {
            if (word_equals(w, "close")) {
                // A client closes after this response; otherwise the close is remembered for the
                // next request.
                if (client_role_) close_after_ = 1;
                else close_requested_ = 1;
            } else if (!word_equals(w, "te") && !word_equals(w, "keep-alive")) {
                log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got questionable "
                            "Connection: line: ",
                            line, "");
            }
        }
    } else if (word_equals(first, "Expect:")) {
        tarv_text_buffer words;
        copy_list_value(words, value, tarv_text_buffer::max_length);
        if (!word_equals(skip_blanks(words.c_str()), "100-continue")) {
            log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got bad Expect: line: ", line,
                        "");
            return 2;
        }
        // Stays set, so start_request sends "Expect: 100-continue" on every later request.
        expect_100_ = 1;
    } else if (word_equals(first, "Transfer-Encoding:")) {
        if (!*value) {
            log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got bad transfer encoding "
                        "line: ",
                        line, "");
            return 2;
        }
        copy_list_value(transfer_coding_, value, coding_size);
        for (const char* w = skip_blanks(transfer_coding_.c_str()); w && *w; w = next_arg(w)) {
            // Any "chunked" word among the codings turns on chunk parsing; state 1 waits for a
            // size line.
            if (word_equals(w, "chunked")) {
                chunked_ = 1;
                chunk_state_ = 1;
            }
        }
    } else if (word_equals(first, "Host:")) {
        if (!*value) {
            log_warning("Warning in tarv_http_data_processor_oline::header_line_parse(), got empty host line '", line,
                        "'.");
            return 2;
        }
        // host_ survives reset_message, so the first Host seen on the connection is kept and a
        // different one later returns 2.
        if (host_.empty()) host_.assign(value);
        else if (std::strcmp(host_.c_str(), value) != 0) return 2;
    }
    return 0;
}

bool tarv_http_data_processor_oline::has_body() const
{
    // 1xx, 204, 304 and any HEAD reply never have a body, whatever the headers say.
    if (status_ / 100 == 1 || status_ == 204 || status_ == 304) return false;
    if (std::strcmp(method_, "HEAD") == 0) return false;
    if (peer_version_ > 10 && !transfer_coding_.empty() && !word_equals(skip_blanks(transfer_coding_.c_str()), "identity"))
        return true;
    if (content_length_ > 0) return true;
    // No length and no coding on a real response means the body runs until the connection closes;
    // Content-Length 0 means no body.
    return content_length_ < 0 && status_ > 0;
}

void tarv_http_data_processor_oline::message_complete()
{
    // A callback returning 0 fails the processor.
    if (on_complete_ && !on_complete_(this, user_)) {
        fail();
        return;
    }
    bool informational = status_ / 100 == 1;
    if (informational) {
        // An interim response: the real one follows on the same connection.
        reset_message();
        return;
    }
    // done_ makes feed_received_data drop anything after this response.
    done_ = 1;
    in_body_ = 0;
    if (close_after_) {
        if (on_reset_) on_reset_(this, user_);
        close_after_ = 0;
        close_requested_ = 0;
    }
}

void tarv_http_data_processor_oline::end_of_headers()
{
    // A client must have had a valid status line before the blank line.
    if (client_role_ && status_ <= 0) {
        fail();
        return;
    }
    bool body = has_body();
    if (body) {
        in_body_ = 1;
        // A transfer coding we cannot undo is read until the close, unless a
        // length says otherwise.
        if (chunked_ && chunk_state_ == 0) chunk_state_ = 1;
    }
    // on_headers_ runs before a bodiless message is completed, so it always comes before
    // on_complete_.
    if (on_headers_ && !on_headers_(this, user_)) {
        fail();
        return;
    }
    if (!body) message_complete();
}

// Takes at most one header line or one piece of body per call and returns the bytes consumed.
int tarv_http_data_processor_oline::step(const unsigned char* data, int length)
{
    if (!in_body_) {
        int consumed = 0;
        if (!read_line(data, length, &consumed)) return consumed;
        // Blank lines before the status line are skipped, since header_lines_ is still 0.
        if (!line_.empty()) {
            if (++header_lines_ > max_header_lines) {
                tarv_debug_log_flagged("Warning in tarv_http_data_processor_oline::header_line_parse(), too many "
                                       "header lines.",
                                       LOG_CLASS_ERROR, module_http);
                fail();
                return consumed;
            }
            // The first line resets the message state, line buffer included.
            tarv_text_buffer line;
            line.assign(line_.c_str());
            line_.clear();
            int result = header_line_parse(line.c_str());
            if (result == 1 && client_role_) fail();
        } else if (header_lines_ > 0) {
            end_of_headers();
        }
        return consumed;
    }

    // chunk_state_ is 1 while reading a size line, 2 while passing chunk data and 3 while
    // expecting the empty line after the data.
    if (chunked_) {
        if (chunk_state_ == 2) {
            // With 10 bytes left in a chunk and 4 available, 4 are passed on and 6 remain, staying
            // in state 2.
            int n = length < chunk_left_ ? length : chunk_left_;
            if (n > 0) {
                if (!on_body_ || !on_body_(this, user_, reinterpret_cast<const char*>(data), n)) {
                    fail();
                    return n;
                }
                body_received_ += n;
                chunk_left_ -= n;
            }
            if (chunk_left_ == 0) chunk_state_ = 3;
            return n;
        }
        int consumed = 0;
        if (!read_line(data, length, &consumed)) return consumed;
        if (chunk_state_ == 1) {
            int size = 0;
            if (line_.empty() || !parse_chunk_size(line_.c_str(), &size)) {
                log_warning("Warning in tarv_http_data_processor_oline::parse_chunk_size(), bad chunk size line '",
                            line_.c_str(), "'.");
                line_.clear();
                fail();
                return consumed;
            }
            line_.clear();
            if (size > 0) {
                chunk_left_ = size;
                chunk_state_ = 2;
            } else {
                // A zero-size chunk ends the message at once; trailer lines after it are dropped
                // by feed_received_data because done_ is set.
                message_complete();
            }
        } else {
            // After chunk data only an empty line (the CRLF) is valid.
            bool empty = line_.empty();
            line_.clear();
            if (!empty) {
                fail();
                return consumed;
            }
            chunk_state_ = 1;
        }
        return consumed;
    }

    // With a length of 100, 90 received and 25 available, only 10 are passed on and the message
    // completes. The other 15 are left unread.
    int n = length;
    if (content_length_ >= 0 && n > content_length_ - body_received_)
        n = static_cast<int>(content_length_ - body_received_);
    if (n > 0) {
        if (!on_body_ || !on_body_(this, user_, reinterpret_cast<const char*>(data), n)) {
            fail();
            return n;
        }
        body_received_ += n;
    }
    if (content_length_ >= 0 && body_received_ >= content_length_) message_complete();
    return n;
}

// Returns -1 after a failure, 0 once the response is complete and 1 while more bytes are needed. A
// null pointer is treated as no data.
int tarv_http_data_processor_oline::feed_received_data(const char* data, int length)
{
    if (failed_) return -1;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    int offset = 0;
    // A step may finish a line without taking a byte (a lone line end is
    // known only by the byte after it); it never does so twice in a row.
    int idle_steps = 0;
    while (bytes && offset < length && idle_steps < 3) {
        if (done_) return 0; // whatever follows a complete response is not ours
        int consumed = step(bytes + offset, length - offset);
        if (failed_) return -1;
        offset += consumed;
        idle_steps = consumed == 0 ? idle_steps + 1 : 0;
    }
    return done_ ? 0 : 1;
}

// Returns 1 when the response is complete, which is the case for a read-until-close body ended by
// this close. Otherwise it returns 0: cut short, or failed.
int tarv_http_data_processor_oline::connection_closed()
{
    if (failed_) return 0;
    if (done_) return 1;
    if (in_body_ && !chunked_ && content_length_ < 0) {
        message_complete();
        return failed_ ? 0 : 1;
    }
    return 0;
}
