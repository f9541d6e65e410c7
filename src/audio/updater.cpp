/*
 * Runs one sound pack update pass. The setters give the destination directory, a temporary
 * download file and the local manifest, and run_update refuses to start until all three are set.
 * run_update fetches the remote manifest through qdu_remote_manifest, compares each entry with the
 * local one by size and hash, and hands the missing and differing entries to update_files.
 * update_files downloads each file into the temporary file, checks its size, renames it over the
 * target and records it with put. Meanwhile the progress callback reports bytes and saves the
 * manifest at most every 10 seconds, and a final save follows the loop.
 */
#include "audio/updater.h"

#include "audio/remote_manifest.h"
#include "net/http_downloader.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/text_buffer.h"
#include "support/thread.h"
#include "support/util.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr int save_interval_s = 10;
// A download must keep up at least this pace, however small the file.
constexpr long long slowest_bytes_per_s = 4096;

// Both values are passed as double, so fmt must use floating conversions only.
std::string format(const char* fmt, double a, double b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

std::string format_int(const char* fmt, int a)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, a);
    return text;
}

int fetch_callback(void* user, const char* data, int length)
{
    // Returns 1 while the manifest is still good and 0 once take has failed.
    return static_cast<qdu_remote_manifest*>(user)->take(data, static_cast<std::size_t>(length)) ? 1 : 0;
}

bool file_exists(const std::string& path)
{
    struct stat st;
    // Any stat success counts, so a directory of that name counts as present.
    return ::stat(path.c_str(), &st) == 0;
}

long long file_size(const std::string& path)
{
    struct stat st;
    // The -1 for a missing file can never match a manifest size, which is never negative.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool create_empty_file(const std::string& path)
{
    // Opening with "wb" also truncates an existing file, so this both tests and empties it.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    return std::fclose(f) == 0;
}

} // namespace

bool qdu_split_host_port(const char* text, std::string* host, int* port)
{
    if (!text || !*text) return false;
    const char* colon = std::strchr(text, ':');
    std::string name = colon ? std::string(text, colon - text) : std::string(text);
    int number = 80;
    if (colon) {
        const char* p = colon + 1;
        if (!*p) return false;
        long value = 0;
        // Only the first colon splits, so "a:b:c" fails on the second colon. The value is checked
        // after each digit, so it never grows past 655359. "host" gives port 80, while "host:",
        // "host:0" and "host:70000" fail.
        for (; *p; ++p) {
            if (*p < '0' || *p > '9') return false;
            value = value * 10 + (*p - '0');
            if (value > 65535) return false;
        }
        if (value < 1) return false;
        number = static_cast<int>(value);
    }
    if (name.empty()) return false;
    // Only letters, digits, '-' and '.' are allowed, so bracketed or other forms are rejected.
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    if (host) *host = name;
    if (port) *port = number;
    return true;
}

void qdu_updater::message(const std::string& text)
{
    if (message_) message_(user_, text.c_str());
}

void qdu_updater::verbose(const std::string& text)
{
    if (verbose_) message(text);
}

int qdu_updater::set_destination_dir(const char* path)
{
    if (!path || !*path) return 0;
    destination_ = path;
    while (destination_.size() > 1 && destination_.back() == '/') destination_.pop_back();
    return tarv_create_and_check_writeable_directory(destination_.c_str(), 0700, nullptr);
}

int qdu_updater::set_temp_file(const char* path)
{
    if (!path || !*path) return 0;
    temp_file_ = path;
    // The parent directories are created and an empty file is made, to check that the path is
    // writable before any download.
    std::string parent = std::filesystem::path(temp_file_).parent_path().string();
    if (!parent.empty() && !tarv_recursive_mkdir((parent + "/").c_str(), 0700, nullptr)) return 0;
    return create_empty_file(temp_file_) ? 1 : 0;
}

int qdu_updater::load_manifest(const char* path)
{
    if (!path) return 0;
    manifest_file_ = path;
    manifest_.clear();
    // The result is load_file's, 0 for a missing file or a syntax error, but the pruning below
    // still runs on whatever loaded.
    int result = manifest_.load_file(path);
    verbose(format_int("Loaded %d entries from current manifest file '", manifest_.size()) + path + "'.");
    // Files the player deleted are fetched again.
    std::vector<std::string> gone;
    // Names are collected first and removed afterwards, because remove erases the list nodes this
    // loop walks.
    for (const qdu_manifest_entry& e : manifest_.entries())
        if (!qdu_safe_file_name(e.name) || !file_exists(destination_ + "/" + e.name)) gone.push_back(e.name);
    for (const std::string& name : gone) manifest_.remove(name);
    if (!gone.empty()) verbose(format_int("Some files were deleted.  Only %d entries remain.", manifest_.size()));
    return result;
}

int qdu_updater::load_exclude_list(const char* path) { return exclude_.load_file(path); }

bool qdu_updater::connect_downloader(tarv_http_downloader& downloader, const char* host)
{
    std::string name;
    int port = 80;
    if (!qdu_split_host_port(host, &name, &port)) {
        message(std::string("Bad sound pack host '") + (host ? host : "") + "'.");
        return false;
    }
    downloader.set_wait_ms(wait_ms_);
    // The idle limit is twelve times the wait.
    downloader.set_idle_limit_ms(wait_ms_ * 12);
    return downloader.set_connection(name.c_str(), port, 0) == 1;
}

int qdu_updater::fetch_remote_manifest(const char* host, const char* path, qdu_remote_manifest& remote)
{
    tarv_http_downloader downloader;
    if (!connect_downloader(downloader, host)) return 0;
    // The manifest download gets five times the per-file base time limit.
    downloader.set_max_body(QDU_MAX_MANIFEST_DOWNLOAD);
    downloader.set_time_limit_ms(time_limit_ms_ * 5);
    downloader.set_user_data(&remote);
    downloader.set_data_callback(fetch_callback);
    // Whatever was read of a download that failed is dropped with it; the
    // downloader has said why it failed (a manifest never received was not
    // cut short).
    if (!downloader.download(host, path)) return 0;
    return remote.finish();
}

int qdu_updater::run_update(const char* host, const char* base_path, const char* manifest_name)
{
    if (manifest_file_.empty()) {
        message("No manifest filename set.");
        return QDU_NO_MANIFEST_FILE;
    }
    if (temp_file_.empty()) {
        message("No temporary download filename set.");
        return QDU_NO_TEMP_FILE;
    }
    if (destination_.empty()) {
        message("No destination path set to store downloaded files.");
        return QDU_NO_DESTINATION;
    }
    // The counters describe one pass, so they start again at zero.
    remote_records_ = files_to_update_ = updated_ = download_failures_ = other_failures_ = skipped_ = 0;
    std::string base = base_path ? base_path : "";
    qdu_remote_manifest remote;
    if (!fetch_remote_manifest(host, (base + "/" + (manifest_name ? manifest_name : "")).c_str(), remote)) {
        message(std::string("Error fetching update file '") + (manifest_name ? manifest_name : "") +
                "' from remote server, aborting update.");
        return QDU_NO_REMOTE_MANIFEST;
    }
    remote_records_ = remote.manifest().size();
    verbose(format_int("Retrieved %d records from remote server.", remote_records_));
    // Names the updater may not write were refused (and logged) as they came.
    skipped_ = remote.refused();

    std::vector<qdu_manifest_entry> wanted;
    for (const qdu_manifest_entry& e : remote.manifest().entries()) {
        if (exclude_.contains(e.name)) {
            message("Skipping file '" + e.name + "'.");
            ++skipped_;
            continue;
        }
        const qdu_manifest_entry* local = manifest_.find(e.name);
        if (!local) {
            verbose("File '" + e.name + "' missing, should update.");
            wanted.push_back(e);
        } else if (local->size != e.size || local->hash != e.hash) {
            verbose(format_int("Expected %8d, ", e.size) + e.hash);
            verbose(format_int("Previous %8d, ", local->size) + local->hash + " - file '" + e.name + "'");
            wanted.push_back(e);
        }
    }
    files_to_update_ = static_cast<int>(wanted.size());
    if (wanted.empty()) {
        verbose("Everything appears to be up to date already.");
        return QDU_OK;
    }
    message(wanted.size() == 1 ? std::string("One file to update.") : format_int("%d files to update.", files_to_update_));
    return update_files(host, base.c_str(), wanted);
}

void qdu_updater::report_progress()
{
    if (progress_) progress_(user_, finished_bytes_ + current_bytes_, total_bytes_);
    // A save happens only with changes pending, no earlier failed save in this pass, and 10
    // seconds since the last attempt. last_save_ is reset even after a failure.
    if (dirty_ && !save_failed_ && std::time(nullptr) - last_save_ >= save_interval_s) {
        verbose("Saving file manifest.");
        if (manifest_.save_file(manifest_file_.c_str())) {
            dirty_ = false;
        } else {
            // Ends the pass; the thread tries again later.
            message("Error - unable to save manifest file.  Bailing out.");
            save_failed_ = true;
        }
        last_save_ = std::time(nullptr);
    }
}

void qdu_updater::on_download_progress(void* user, long long received, long long)
{
    qdu_updater* self = static_cast<qdu_updater*>(user);
    // received counts bytes of the current file only; the finished files are added in
    // report_progress.
    self->current_bytes_ = received;
    self->report_progress();
}

int qdu_updater::update_files(const char* host, const char* base_path, const std::vector<qdu_manifest_entry>& files)
{
    if (temp_file_.empty()) {
        message("No temporary download filename set.");
        return QDU_NO_TEMP_FILE;
    }
    if (destination_.empty()) {
        message("No destination path set to store downloaded files.");
        return QDU_NO_DESTINATION;
    }
    if (!create_empty_file(temp_file_)) {
        message("Temporary file unwriteable.");
        return QDU_NOT_WRITABLE;
    }
    if (!tarv_create_and_check_writeable_directory(destination_.c_str(), 0700, nullptr)) {
        message("Download base path appears to be unwriteable.");
        return QDU_NOT_WRITABLE;
    }
    total_bytes_ = 0;
    // finished_bytes_ grows by each file's size even when its download fails, so the progress
    // still reaches the total.
    for (const qdu_manifest_entry& e : files) total_bytes_ += e.size;
    finished_bytes_ = current_bytes_ = 0;
    dirty_ = false;
    save_failed_ = false;
    last_save_ = std::time(nullptr);

    tarv_http_downloader downloader;
    // If the host does not parse, connected is false and every file below is counted as a failed
    // download.
    bool connected = connect_downloader(downloader, host);
    downloader.set_user_data(this);
    downloader.set_progress_callback(on_download_progress);

    for (const qdu_manifest_entry& e : files) {
        if (save_failed_) break;
        verbose("Updating file '" + e.name + "'.");
        std::string target = destination_ + "/" + e.name;
        std::string parent = std::filesystem::path(target).parent_path().string();
        if (!tarv_recursive_mkdir((parent + "/").c_str(), 0700, nullptr)) {
            message("Unable to update file '" + e.name + "' - cannot create directory.");
            ++other_failures_;
            continue;
        }
        std::string path = std::string(base_path) + "/" + e.name;
        verbose("Starting download of file '" + path + "'.");
        current_bytes_ = 0;
        // Never take more than the manifest announces, nor for ever.
        downloader.set_max_body(e.size);
        downloader.set_time_limit_ms(static_cast<int>(
            std::min<long long>(time_limit_ms_ + e.size * 1000LL / slowest_bytes_per_s, INT_MAX)));
        int ok = connected && downloader.download(host, path.c_str(), temp_file_.c_str());
        verbose(format("Received %10.0f / %10.0f bytes.", current_bytes_, e.size));
        finished_bytes_ += e.size;
        current_bytes_ = 0;
        if (!ok) {
            message("Unable to update file '" + e.name + "' - download failed.");
            ++download_failures_;
            std::remove(temp_file_.c_str());
        } else if (file_size(temp_file_) != e.size) {
            // A file that is not what the manifest describes is not installed.
            message("Unable to update file '" + e.name + "' - size does not match the manifest.");
            ++download_failures_;
            std::remove(temp_file_.c_str());
        } else if (std::rename(temp_file_.c_str(), target.c_str()) != 0) {
            // rename replaces the old version in one step: it is never missing.
            message("Unable to update file '" + e.name + "' - cannot write new version.");
            ++other_failures_;
        } else {
            // The file is recorded only after the rename, so the manifest lists only files that
            // are in place.
            manifest_.put(e);
            ++updated_;
            dirty_ = true;
            report_progress();
        }
        // The pause follows every file, failed ones included.
        tarv_sleep_ms(pause_ms_);
    }
    // A failed periodic save ends the pass without a final save attempt.
    if (save_failed_) return QDU_MANIFEST_NOT_SAVED;
    if (dirty_) {
        verbose("Saving file manifest due to completion.");
        if (!manifest_.save_file(manifest_file_.c_str())) {
            message("Error - unable to save manifest file.  Bailing out.");
            return QDU_MANIFEST_NOT_SAVED;
        }
        dirty_ = false;
    }
    return QDU_OK;
}
