/*
 * Splits received bytes into plain text, telnet echo negotiation, the bell and tags, carrying its
 * state from one block to the next. A ';' opens tag syntax: ";s<name>;<data>;" is a start tag with
 * data, ";t<name>;" a tag without data, ";e<name>;" an end tag, and ";;" a literal semicolon. Text
 * gathers in text_run_ and goes to the sink in runs. A run is never held across blocks, whereas
 * tag names, tag data and the state are. Each call brackets its work with demux_block_begin and
 * demux_block_end.
 */
#include "connection/stream_demux.h"

#include "support/debug_log.h"

#include <cstring>

namespace {

// These are the telnet protocol's byte values. WONT (252) lies between WILL and DONT, so the range
// test below treats it as taking an option byte too.
constexpr unsigned char IAC = 255;
constexpr unsigned char WILL = 251;
constexpr unsigned char DO = 253;
constexpr unsigned char DONT = 254;
constexpr unsigned char TELOPT_ECHO = 1;
constexpr unsigned char BEL = 7;

// Bytes that end a run of plain text.
struct text_stops {
    // The text scan stops only at the bytes set here. The table is built at compile time.
    bool stop[256] = {};
    constexpr text_stops()
    {
        stop[IAC] = true;
        stop[BEL] = true;
        stop[static_cast<unsigned char>(';')] = true;
    }
};
constexpr text_stops text_stop_table;

}  // namespace

// Names and buffers start empty, so warnings and the accessors read "" before any tag arrives.
tarv_stream_demux::tarv_stream_demux()
{
    start_tag_name_[0] = 0;
    end_tag_name_[0] = 0;
    tag_data_[0] = 0;
    text_run_[0] = 0;
}

void tarv_stream_demux::reset_to_text()
{
    state_ = DEMUX_TEXT;
}

void tarv_stream_demux::end_password_mode(tarv_demux_sink& sink)
{
    // The sink hears of the change only when typing was hidden.
    if (!password_hidden_) return;
    password_hidden_ = false;
    sink.demux_password_mode(false);
}

void tarv_stream_demux::reset_for_client_message()
{
    state_ = DEMUX_TEXT;
    start_tag_name_[0] = 0;
    end_tag_name_[0] = 0;
}

void tarv_stream_demux::flush(tarv_demux_sink& sink)
{
    // text_run_ has one byte beyond text_run_capacity, so even a full run can be terminated. The
    // length is zeroed before the sink call.
    if (text_length_ == 0) return;
    text_run_[text_length_] = 0;
    int n = text_length_;
    text_length_ = 0;
    sink.demux_text(text_run_, n);
}

// Runs are handed over as soon as they reach their full size.
void tarv_stream_demux::append_text(const char* bytes, int n, tarv_demux_sink& sink)
{
    // A run is delivered each time the buffer fills. Appending 3000 bytes to an empty run flushes
    // 2560 and keeps 440 for a later flush.
    while (n > 0) {
        int room = text_run_capacity - text_length_;
        int take = n < room ? n : room;
        std::memcpy(text_run_ + text_length_, bytes, static_cast<size_t>(take));
        text_length_ += take;
        bytes += take;
        n -= take;
        if (text_length_ == text_run_capacity) flush(sink);
    }
}

void tarv_stream_demux::begin_tag(int next_state)
{
    // A name still held here means the previous start tag was never closed by an end tag.
    if (start_tag_name_[0] && tarv_debug_level >= 2)
        tarv_debug_log("Warning in tarv_mw::process_socket_data(), double start tags?  Previous was '%s'.\n",
                       start_tag_name_);
    start_tag_name_[0] = 0;
    end_tag_name_[0] = 0;
    tag_index_ = 0;
    state_ = next_state;
}

void tarv_stream_demux::warn_stray_semicolon(const char* block, int length)
{
    if (tarv_debug_level < 2) return;
    tarv_debug_log("Warning in tarv_mw::process_socket_data(), semicolon found?\n");
    // Up to 5998 bytes of the received block are copied, plus a terminator, so the log shows the
    // block in which the stray ';' occurred.
    char shown[5999];
    int n = length < 5998 ? length : 5998;
    std::memcpy(shown, block, static_cast<size_t>(n));
    shown[n] = 0;
    tarv_debug_log("Current string data ->%s<-\n", shown);
}

void tarv_stream_demux::process_socket_data(const char* bytes, int length, tarv_demux_sink& sink)
{
    if (!bytes || length <= 0) return;
    sink.demux_block_begin();
    // The previous call's final flush has already emptied the run.
    text_length_ = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + length;

    while (p < end) {
        // Sink calls may reset the machine (a client message abandons a
        // tag), so the state is read afresh for every step.
        switch (state_) {
        case DEMUX_TEXT: {
            const unsigned char* run = p;
            while (p < end && !text_stop_table.stop[*p]) ++p;
            if (p > run) append_text(reinterpret_cast<const char*>(run), static_cast<int>(p - run), sink);
            // A block that ends inside text leaves the state at text; the run is flushed after the
            // loop.
            if (p == end) break;
            unsigned char b = *p++;
            if (b == BEL) {
                sink.demux_bell();
            } else if (b == IAC) {
                flush(sink);
                state_ = DEMUX_TELNET_COMMAND;
            } else {
                flush(sink);
                state_ = DEMUX_TAG_START;
            }
            break;
        }
        case DEMUX_TELNET_COMMAND: {
            unsigned char b = *p++;
            telnet_command_ = b;
            // Only WILL through DONT carry an option byte. Any other command byte returns to text
            // at once, and neither byte is displayed.
            state_ = (b >= WILL && b <= DONT) ? DEMUX_TELNET_OPTION : DEMUX_TEXT;
            break;
        }
        case DEMUX_TELNET_OPTION: {
            unsigned char b = *p++;
            state_ = DEMUX_TEXT;
            // Options other than echo are consumed silently, and no reply is sent from here.
            if (b != TELOPT_ECHO) break;
            flush(sink);
            // On DONT ECHO a newline goes to the text before typing is hidden. WILL and WONT ECHO
            // change nothing.
            if (telnet_command_ == DONT) {
                sink.demux_text("\n", 1);
                password_hidden_ = true;
                sink.demux_password_mode(true);
            } else if (telnet_command_ == DO) {
                password_hidden_ = false;
                sink.demux_password_mode(false);
            }
            break;
        }
        case DEMUX_TAG_START: {
            unsigned char b = *p++;
            if (b == ';') {
                state_ = DEMUX_TEXT;
                append_text(";", 1, sink);
            } else if (b == 's') {
                begin_tag(DEMUX_START_TAG_NAME);
            } else if (b == 't') {
                begin_tag(DEMUX_EMPTY_TAG_NAME);
            } else if (b == 'e') {
                if (tarv_debug_level >= 2) {
                    if (end_tag_name_[0])
                        tarv_debug_log("Warning in tarv_mw::process_socket_data(), double end tags?  Previous was '%s'.\n",
                                       end_tag_name_);
                    if (!start_tag_name_[0])
                        tarv_debug_log("Warning in tarv_mw::process_socket_data(), end tag '%s' without start tag.\n",
                                       end_tag_name_);
                }
                end_tag_name_[0] = 0;
                tag_index_ = 0;
                state_ = DEMUX_END_TAG_NAME;
            } else {
                warn_stray_semicolon(bytes, length);
                state_ = DEMUX_TEXT;
                char pair[2] = {';', static_cast<char>(b)};
                append_text(pair, 2, sink);
            }
            break;
        }
        case DEMUX_START_TAG_NAME:
        case DEMUX_EMPTY_TAG_NAME:
        case DEMUX_END_TAG_NAME: {
            bool end_tag = state_ == DEMUX_END_TAG_NAME;
            char* name = end_tag ? end_tag_name_ : start_tag_name_;
            unsigned char b = *p++;
            if (b != ';') {
                // Kept terminated: a reset or a warning may read it mid-name.
                name[tag_index_++] = static_cast<char>(b);
                name[tag_index_] = 0;
                // The 64th character is stored and terminated at index 64, which still fits the
                // 65-byte array. The name is then dropped and the rest of it reads as text.
                if (tag_index_ > max_name_length) {
                    if (tarv_debug_level >= 2) {
                        const char* kind = end_tag ? "tse" : (state_ == DEMUX_START_TAG_NAME ? "tss" : "tst");
                        tarv_debug_log("Warning in tarv_mw::process_socket_data(), %s tag '%s' too long?\n", kind, name);
                    }
                    name[0] = 0;
                    tag_index_ = 0;
                    state_ = DEMUX_TEXT;
                }
                break;
            }
            name[tag_index_] = 0;
            tag_index_ = 0;
            // A start tag waits for its data. Data, name and end tag may arrive in later blocks.
            if (state_ == DEMUX_START_TAG_NAME) {
                state_ = DEMUX_TAG_DATA;
            } else if (state_ == DEMUX_EMPTY_TAG_NAME) {
                state_ = DEMUX_TEXT;
                // The name is copied and cleared before the call, so the handler gets a name that
                // a reset from inside it cannot blank.
                char tag[name_capacity];
                std::memcpy(tag, start_tag_name_, sizeof tag);
                start_tag_name_[0] = 0;
                sink.demux_tag(tag, "", 0);
            } else {
                // A mismatch is only logged; demux_tag_end still receives both names.
                if (std::strcmp(end_tag_name_, start_tag_name_) != 0 && tarv_debug_level >= 2)
                    tarv_debug_log("Warning tarv_mw::process_socket_data(), tse tag '%s' does not match tss tag '%s'.\n",
                                   end_tag_name_, start_tag_name_);
                char end_name[name_capacity], start_name[name_capacity];
                std::memcpy(end_name, end_tag_name_, sizeof end_name);
                std::memcpy(start_name, start_tag_name_, sizeof start_name);
                start_tag_name_[0] = 0;
                end_tag_name_[0] = 0;
                state_ = DEMUX_TEXT;
                sink.demux_tag_end(end_name, start_name);
            }
            break;
        }
        case DEMUX_TAG_DATA: {
            // The data is consumed up to its ';' or the end of the block. In the second case the
            // state stays at DEMUX_TAG_DATA and tag_index_ keeps its place.
            while (p < end) {
                unsigned char b = *p++;
                if (b == ';') {
                    tag_data_[tag_index_] = 0;
                    // Set before the call: a reset from inside the handler wins.
                    state_ = DEMUX_TAG_START;
                    int n = tag_index_;
                    sink.demux_tag(start_tag_name_, tag_data_, n);
                    break;
                }
                // Carriage returns are dropped, so CRLF inside data arrives as LF.
                if (b == '\r') continue;
                tag_data_[tag_index_++] = static_cast<char>(b);
                // Storing the 15000th byte abandons the tag. A data tag is therefore delivered
                // with at most 14999 bytes.
                if (tag_index_ >= data_capacity) {
                    if (tarv_debug_level >= 2)
                        tarv_debug_log("Warning in tarv_mw::process_socket_data(), tagged data was too long, discarding.\n");
                    tag_data_[0] = 0;
                    end_tag_name_[0] = 0;
                    tag_index_ = 0;
                    state_ = DEMUX_TEXT;
                    break;
                }
            }
            break;
        }
        default:
            // Never reached; keeps a corrupted state from looping.
            state_ = DEMUX_TEXT;
            break;
        }
    }
    // The run is flushed here so that text never waits for the next block.
    flush(sink);
    sink.demux_block_end();
}
