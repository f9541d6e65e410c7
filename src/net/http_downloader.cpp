/*
 * Downloads one resource over HTTP or HTTPS with blocking, time-limited socket calls.
 * set_connection resolves the host once. download checks its arguments, and common_download
 * connects, writes the GET request that the processor builds, then calls receive to feed what
 * arrives back into the processor. The processor answers through static callbacks that get the
 * downloader as user data: the headers callback checks status and size and opens the output file,
 * the body callback writes to that file or hands the data to data_callback_, and the completion
 * callback flushes and closes the file. Every path returns 1 for a finished download or 0 for a
 * failure, and logs each failure.
 */
#include "net/http_downloader.h"

#include "net/http_processor.h"
#include "support/debug_log.h"

#include <chrono>
#include <cstdio>

namespace {

// The module tag given with every message this file logs.
constexpr int module_downloader = 11;
// Size of the stack buffers used both to send the request and to read the response.
constexpr int block_size = 8192;

void log_error(const char* text) { tarv_debug_log_flagged(text, LOG_CLASS_ERROR, module_downloader); }

// Joins three pieces into one error-class log line, for the messages that quote a host or file
// name.
void log_with(const char* prefix, const char* middle, const char* suffix)
{
    tarv_text_buffer text;
    text.append(prefix);
    text.append(middle);
    text.append(suffix);
    log_error(text.c_str());
}

// Uses the monotonic clock, so a change of the wall clock does not move the download deadline.
long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A file still open here is closed but left on disk.
tarv_http_downloader::~tarv_http_downloader()
{
    if (output_) std::fclose(output_);
    socket_.close_socket();
}

int tarv_http_downloader::set_connection(const char* host, int port, int tls)
{
    if (!host) {
        log_error("Error in tarv_http_downloader::set_connection(), NULL host name.");
        return 0;
    }
    port_ = port;
    tls_ = tls;
    connect_host_.clear();
    connect_host_.append(host);
    // The address is looked up here only and reused by later downloads; after a failed look-up,
    // common_download fails before connecting.
    address_ok_ = tarv_resolve_host_address(host, &address_);
    if (!address_ok_) log_with("Error in tarv_http_downloader::set_connection(), unable to look up '", host, "'.");
    return address_ok_;
}

int tarv_http_downloader::download(const char* host, const char* path, const char* destination)
{
    if (!host) {
        log_error("Error in tarv_http_downloader::download(), NULL host.");
        return 0;
    }
    if (!path) {
        log_error("Error in tarv_http_downloader::download(), NULL path.");
        return 0;
    }
    if (!destination || !*destination) {
        log_error("Error in tarv_http_downloader::download(), NULL destination file name.");
        return 0;
    }
    // A file destination is refused once a data callback is set, since the body would go to the
    // callback instead.
    if (data_callback_) {
        log_error("Error in tarv_http_downloader::download(), attempt to do file based download after setting data "
                  "callback.");
        return 0;
    }
    // Remembered, so the two-argument download can write to the same file again.
    destination_.assign(destination);
    return common_download(host, path);
}

int tarv_http_downloader::download(const char* host, const char* path)
{
    if (!host) {
        log_error("Error in tarv_http_downloader::download(), NULL host.");
        return 0;
    }
    if (!path) {
        log_error("Error in tarv_http_downloader::download(), NULL path.");
        return 0;
    }
    // Needs either a destination kept from an earlier call or a data callback.
    if (destination_.empty() && !data_callback_) {
        log_error("Error in tarv_http_downloader::download(), NULL destination file name and NULL download data "
                  "callback.");
        return 0;
    }
    return common_download(host, path);
}

void tarv_http_downloader::discard_output_file()
{
    if (output_) {
        std::fclose(output_);
        output_ = nullptr;
    }
    // The partial file is removed only when the body goes to a file; in callback mode nothing was
    // written to destination_.
    if (!destination_.empty() && !data_callback_) std::remove(destination_.c_str());
}

int tarv_http_downloader::common_download(const char* host, const char* path)
{
    received_ = 0;
    expected_length_ = -1;
    status_ = 0;
    // The overall limit starts before the connect, so connecting counts against time_limit_ms_.
    long long deadline_ms = now_ms() + time_limit_ms_;
    // A file left open by an earlier download is closed before anything else.
    if (output_) {
        std::fclose(output_);
        output_ = nullptr;
    }
    if (tls_) socket_.enable_ssl();
    else socket_.disable_ssl();
    if (!address_ok_ || socket_.connect_with_timeout(address_, port_, wait_ms_) <= 0) {
        tarv_text_buffer text;
        text.append_format("Error in tarv_http_downloader::download(), connect to %s port %d failed.",
                           connect_host_.c_str(), port_);
        log_error(text.c_str());
        socket_.close_socket();
        return 0;
    }

    tarv_http_data_processor_oline processor;
    processor.init();
    processor.set_user_data(this);
    processor.set_connection_reset_callback(on_connection_reset);
    processor.set_headers_complete_callback(callback_message_received);
    processor.set_message_complete_callback(on_message_complete);
    processor.set_body_data_callback(callback_content_data_received);
    processor.set_tx_body_callback(callback_content_body_get_tx_data);

    int result = 0;
    if (!processor.start_http_GET(host, path)) {
        log_error("Error in tarv_http_downloader::download(), unable to start HTTP GET?");
    } else {
        bool sent = true;
        char block[block_size];
        // Sends the request in blocks until the processor has nothing left. write_with_timeout may
        // take part of a block, so the inner loop repeats until all n bytes are out.
        while (sent && socket_.get_state() == SOCKET_CONNECTED) {
            int n = processor.take_data_to_send(block, block_size);
            if (n <= 0) break;
            for (int done = 0; done < n;) {
                int w = socket_.write_with_timeout(block + done, n - done, wait_ms_);
                if (w < 0) {
                    log_error("Error in tarv_http_downloader::download(), blocking write failed.");
                    sent = false;
                    break;
                }
                done += w;
            }
        }
        // The response is read only when the whole request went out.
        if (sent) result = receive(processor, deadline_ms);
    }
    // Whatever the outcome, the processor, the socket and any file still open are released here.
    processor.free_resources();
    socket_.close_socket();
    if (output_) {
        std::fclose(output_);
        output_ = nullptr;
    }
    return result;
}

// Two limits apply: the overall deadline, and idle_limit_ms_ of reads that bring nothing; each
// read waits wait_ms_ at most, or less when less time is left. Example: with wait_ms_ 1000 and
// idle_limit_ms_ 5000, five empty reads in a row fail the download.
int tarv_http_downloader::receive(tarv_http_data_processor_oline& processor, long long deadline_ms)
{
    char block[block_size];
    int idle_ms = 0;
    for (;;) {
        // An unconnected socket ends the read with success; on_connection_reset puts it in this
        // state by closing it.
        if (socket_.get_state() == SOCKET_UNCONNECTED) return 1;
        // The idle timer restarts at every byte; this limit does not.
        long long left_ms = deadline_ms - now_ms();
        if (left_ms <= 0) {
            log_error("Error in tarv_http_downloader::download(), the download took too long.");
            discard_output_file();
            return 0;
        }
        // Example: 300 ms left with wait_ms_ 1000 gives a read of 300 ms.
        int wait = left_ms < wait_ms_ ? static_cast<int>(left_ms) : wait_ms_;
        int n = socket_.read_with_timeout(block, block_size, wait);
        if (n == 0) {
            // Idle time is counted as the wait asked for.
            idle_ms += wait;
            if (idle_limit_ms_ > 0 && idle_ms >= idle_limit_ms_) {
                log_error("Error in tarv_http_downloader::download(), server sent nothing for too long.");
                discard_output_file();
                return 0;
            }
            continue;
        }
        idle_ms = 0;
        if (n < 0) {
            // A negative count with read_error 0 is an orderly close by the server.
            if (socket_.read_error() == 0) {
                // An orderly close ends a body that runs until the close; one
                // that arrives before the announced length cuts it short.
                if (processor.connection_closed()) return 1;
                log_error("Error in tarv_http_downloader::download(), connection closed before the whole response "
                          "arrived.");
                discard_output_file();
                return 0;
            }
            // Any other read error fails the download. With a progress callback the file is left
            // as it is; otherwise it is kept only when the bytes received match the announced
            // length.
            bool all = received_ == expected_length_;
            if (progress_callback_) {
                log_error(all ? "Error in tarv_http_downloader::download(), blocking read failed but all data received."
                              : "Error in tarv_http_downloader::download(), blocking read failed, not all bytes read.");
            } else if (all) {
                log_error("Error in tarv_http_downloader::download(), blocking read failed but file seems ok.  Keeping "
                          "file.");
            } else {
                log_error("Error in tarv_http_downloader::download(), blocking read failed, unknown file state.  "
                          "Deleting file.");
                discard_output_file();
            }
            return 0;
        }
        // A negative result from the processor fails the download; 0 ends the read with success.
        int fed = processor.feed_received_data(block, n);
        if (fed < 0) {
            log_error("Error in tarv_http_downloader::download(), http data fetch failed.");
            return 0;
        }
        if (fed == 0) return 1;
    }
}

// Called by the processor on a reset. Closing the socket stops both the send loop and the read
// loop, since each tests the socket's state.
void tarv_http_downloader::on_connection_reset(tarv_http_data_processor_oline*, void* user)
{
    static_cast<tarv_http_downloader*>(user)->socket_.close_socket();
}

// Returning 0 aborts the download. A final response resets the byte count and records length and
// status. Only a 200 within max_body_ is accepted: in callback mode as it is, otherwise by opening
// destination_.
int tarv_http_downloader::callback_message_received(tarv_http_data_processor_oline* p, void* user)
{
    tarv_http_downloader* self = static_cast<tarv_http_downloader*>(user);
    // An interim response ("100 Continue"): the real one follows.
    if (p->status() / 100 == 1) return 1;
    self->received_ = 0;
    self->expected_length_ = p->content_length();
    self->status_ = p->status();
    if (self->data_callback_) {
        if (p->status() != 200) {
            log_error("Warning in tarv_http_downloader::callback_message_received(), download failed in callback "
                      "mode.");
            return 0;
        }
        // A negative max_body_ turns the size check off.
        if (self->max_body_ >= 0 && self->expected_length_ > self->max_body_) {
            log_error("Warning in tarv_http_downloader::callback_message_received(), the response is larger than "
                      "expected.  Aborting download.");
            return 0;
        }
        return 1;
    }
    if (self->destination_.empty()) {
        log_error("Error in tarv_http_downloader::callback_message_received(), NULL destination file name and NULL "
                  "download data callback.");
        return 0;
    }
    if (p->status() != 200) {
        log_with("Warning in tarv_http_downloader::callback_message_received(), download failed for file '",
                 self->destination_.c_str(), "'.  Aborting download.");
        return 0;
    }
    if (self->max_body_ >= 0 && self->expected_length_ > self->max_body_) {
        log_with("Warning in tarv_http_downloader::callback_message_received(), file '", self->destination_.c_str(),
                 "' is larger than expected.  Aborting download.");
        return 0;
    }
    // "wb" truncates any existing file; from here on discard_output_file can remove what was
    // written.
    self->output_ = std::fopen(self->destination_.c_str(), "wb");
    if (!self->output_) {
        log_with("Warning in tarv_http_downloader::callback_message_received(), unable to open output file '",
                 self->destination_.c_str(), "'.  Aborting download.");
        return 0;
    }
    return 1;
}

int tarv_http_downloader::on_message_complete(tarv_http_data_processor_oline*, void* user)
{
    tarv_http_downloader* self = static_cast<tarv_http_downloader*>(user);
    if (self->output_) {
        // Both flush and close are checked, so a write error that shows only at close still fails
        // the download.
        bool flushed = std::fflush(self->output_) == 0;
        bool closed = std::fclose(self->output_) == 0;
        self->output_ = nullptr;
        if (!flushed || !closed) {
            log_error("Warning in tarv_http_downloader::callback_content_data_received(), unable to write all data to "
                      "disk.  Bailing.");
            return 0;
        }
    }
    return 1;
}

int tarv_http_downloader::callback_content_data_received(tarv_http_data_processor_oline*, void* user, const char* data,
                                                         int length)
{
    tarv_http_downloader* self = static_cast<tarv_http_downloader*>(user);
    // An empty or negative chunk returns 0.
    if (length <= 0) return 0;
    // Checked against the running total on every chunk, so a body larger than announced is caught
    // too. Example: max_body_ 10000 with 8000 bytes received refuses a chunk of 3000.
    if (self->max_body_ >= 0 && self->received_ + length > self->max_body_) {
        log_error("Warning in tarv_http_downloader::callback_content_data_received(), more data than expected.  "
                  "Bailing.");
        return 0;
    }
    // The first chunk reports 0 of expected_length_ before anything is counted; every chunk then
    // reports the new total.
    if (self->received_ == 0 && self->progress_callback_)
        self->progress_callback_(self->user_, 0, self->expected_length_);
    if (self->data_callback_) {
        if (!self->data_callback_(self->user_, data, length)) return 0;
    } else if (!self->output_) {
        log_error("Warning in tarv_http_downloader::callback_content_data_received(), attempt to download data via "
                  "callback, only no callback set.");
        return 0;
    } else if (std::fwrite(data, 1, static_cast<std::size_t>(length), self->output_) !=
               static_cast<std::size_t>(length)) {
        log_error("Warning in tarv_http_downloader::callback_content_data_received(), unable to write all data to "
                  "disk.  Bailing.");
        return 0;
    }
    self->received_ += length;
    if (self->progress_callback_) self->progress_callback_(self->user_, self->received_, self->expected_length_);
    return 1;
}

// The request is a GET with no body, so this returns -1 to the processor if it ever asks for body
// data.
int tarv_http_downloader::callback_content_body_get_tx_data(tarv_http_data_processor_oline*, void*, char*, int)
{
    log_error("Error in tarv_http_downloader::callback_content_body_get_tx_data(), this callback should never be "
              "invoked.");
    return -1;
}
