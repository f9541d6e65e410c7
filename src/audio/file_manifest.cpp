/*
 * Reads, writes and edits the updater's file manifest: text lines of hash, size and name, kept in
 * a std::list in file order with a hash table index on the name for lookups. parse_line checks one
 * line and fills an entry, load_file appends each parsed entry through add_back and stops at the
 * first bad line, and save_file writes every entry in the layout parse_line accepts. put and
 * add_back update an existing name in place, so a name appears once in the list and once in the
 * index. The free functions reduce a network name to one plain relative form and decide whether
 * the updater may write it, and the exclude list stores its names in that form.
 */
#include "audio/file_manifest.h"

#include "config/atomic_file.h"
#include "support/debug_log.h"
#include "support/util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr int module_updater = 12;
constexpr int file_line_size = 1024;
static_assert(qdu_file_manifest::max_line_length < file_line_size, "a saved line must be read back whole");

void log_error(const std::string& text) { tarv_debug_log_flagged(text.c_str(), LOG_CLASS_ERROR, module_updater); }

// These three callbacks let the untyped index work by name: a stored record hashes its name with
// the same function that hashes a bare C-string key, so a lookup by name lands on the record's
// bucket, and entry_matches then compares the record's name with the key text.
std::uint32_t entry_hash(const void* record)
{
    return tarv_hash_text(static_cast<const qdu_manifest_entry*>(record)->name.c_str());
}
std::uint32_t key_hash(const void* key) { return tarv_hash_text(static_cast<const char*>(key)); }
int entry_matches(const void* record, const void* key)
{
    return static_cast<const qdu_manifest_entry*>(record)->name == static_cast<const char*>(key);
}

// Only lowercase digits count, so a hash word with an uppercase letter counts as ending its hex
// run there.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Stops at the first byte that is neither space nor tab, the terminating NUL included, so the text
// must be NUL-terminated.
const char* skip_blanks(const char* p)
{
    while (is_blank(*p)) ++p;
    return p;
}

void syntax_error(const char* source, const char* what, const char* line)
{
    log_error(std::string("Syntax error in ") + source + " - " + what + " for line:");
    log_error(line);
}

} // namespace

qdu_file_manifest::qdu_file_manifest() : index_(entry_hash, key_hash, entry_matches) {}

int qdu_file_manifest::parse_line(const char* line, const char* source, qdu_manifest_entry* out)
{
    const char* p = skip_blanks(line);
    // Empty lines, lines of only blanks and lines whose first non-blank is '#' are comments.
    if (!*p || *p == '#' || *p == '\n' || *p == '\r') return 0;
    const char* hash_end = p;
    while (*hash_end && !is_blank(*hash_end)) ++hash_end;
    // Only the leading run of lowercase hex in the hash word is counted, and it must be at least
    // 10 long. The stored hash is still the whole word up to the next blank.
    int hex = 0;
    while (p + hex < hash_end && is_hex(p[hex])) ++hex;
    if (hex < 10) {
        syntax_error(source, "bad or missing hash field", line);
        return -1;
    }
    const char* size_word = skip_blanks(hash_end);
    int size = 0;
    // The size must parse as a non-negative integer at the start of the second word; the rest of
    // that word is skipped.
    if (!*size_word || !parse_leading_int(size_word, &size) || size < 0) {
        syntax_error(source, "bad or missing file size", line);
        return -1;
    }
    // The name is everything after the size word and its blanks, inner blanks included:
    // "abcdef0123 42 a b.wav" gives hash "abcdef0123", size 42 and name "a b.wav".
    const char* name = size_word;
    while (*name && !is_blank(*name)) ++name;
    name = skip_blanks(name);
    // Lines cut at CR LF keep no carriage return in the name.
    std::string name_text(name);
    while (!name_text.empty() && (name_text.back() == '\r' || name_text.back() == '\n')) name_text.pop_back();
    if (name_text.empty()) {
        syntax_error(source, "missing file name", line);
        return -1;
    }
    // out may be null, to check a line without storing it.
    if (out) {
        out->hash.assign(p, hash_end - p);
        out->size = size;
        out->name = name_text;
    }
    return 1;
}

bool qdu_file_manifest::saves_whole(const qdu_manifest_entry& entry)
{
    char size[16];
    // Mirrors save_file's "%s %10d %s" layout, with the size padded to at least 10 characters: a
    // 32-character hash, size 42 and a 20-character name give 32 + 1 + 10 + 1 + 20 = 64. A name
    // starting with a blank would lose that blank, since parse_line skips blanks before the name.
    int digits = std::snprintf(size, sizeof size, "%10d", entry.size);
    std::size_t length = entry.hash.size() + 1 + static_cast<std::size_t>(digits) + 1 + entry.name.size();
    return length <= max_line_length && !entry.name.empty() && !is_blank(entry.name[0]);
}

int qdu_file_manifest::load_file(const char* path)
{
    // A null path or a file that cannot be opened returns 0 without logging. Entries are appended
    // to those already held, so callers clear first when they want only the file's contents.
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return 0;
    char line[file_line_size + 1];
    int ok = 1;
    while (fget_line(f, line, sizeof line) > 0) {
        qdu_manifest_entry entry;
        int r = parse_line(line, "file manifest", &entry);
        if (r < 0) {
            ok = 0;
            break;
        }
        if (r > 0) add_back(entry);
    }
    std::fclose(f);
    return ok;
}

int qdu_file_manifest::save_file(const char* path) const
{
    // Written aside and renamed, so a crash or a full disk never leaves a
    // truncated manifest behind.
    tarv_atomic_file out(path ? path : "");
    // With a null path nothing is opened and the save fails.
    std::FILE* f = path ? out.file() : nullptr;
    if (!f) {
        log_error(std::string("Error in qdu_file_manifest::save_file() - unable to save file '") + (path ? path : "") +
                  "'.");
        return 0;
    }
    std::fputs("# This is an automatically generated file - do not modify\n"
               "# It contains a list of the files currently managed by the\n"
               "# updater.  Changing or deleting it may cause your next\n"
               "# update to download far more things than it needs.\n"
               "\n",
               f);
    for (const qdu_manifest_entry& e : entries_) {
        // A hash under 20 characters is only logged; the entry is still written.
        if (e.hash.size() < 20) {
            char text[64];
            std::snprintf(text, sizeof text, "%d.\n", static_cast<int>(e.hash.size()));
            log_error("Error in qdu_file_manifest::save_file(), file '" + e.name + "' had short hash len of " + text);
        }
        // The name goes last so that it may contain blanks and still parse back whole.
        std::fprintf(f, "%s %10d %s\n", e.hash.c_str(), e.size, e.name.c_str());
    }
    if (!out.commit()) {
        log_error(std::string("Error in qdu_file_manifest::save_file() - unable to save file '") + path + "'.");
        return 0;
    }
    return 1;
}

// The index holds addresses of list nodes. std::list never moves a node when others are added or
// erased, so these addresses, and the pointers find returns, stay valid until that entry is
// removed or the manifest is cleared.
const qdu_manifest_entry* qdu_file_manifest::find(const std::string& name) const
{
    return static_cast<const qdu_manifest_entry*>(index_.find(name.c_str()));
}

void qdu_file_manifest::put(const qdu_manifest_entry& entry)
{
    qdu_manifest_entry* found = static_cast<qdu_manifest_entry*>(index_.find(entry.name.c_str()));
    if (found) {
        found->hash = entry.hash;
        found->size = entry.size;
        return;
    }
    // A new name goes to the front, while an existing name keeps its place in the list.
    entries_.push_front(entry);
    index_.add(&entries_.front());
}

void qdu_file_manifest::add_back(const qdu_manifest_entry& entry)
{
    qdu_manifest_entry* found = static_cast<qdu_manifest_entry*>(index_.find(entry.name.c_str()));
    if (found) {
        // A repeated name: the later line wins, in place.
        found->hash = entry.hash;
        found->size = entry.size;
        return;
    }
    entries_.push_back(entry);
    index_.add(&entries_.back());
}

void qdu_file_manifest::remove(const std::string& name)
{
    // Linear scan. The index entry is dropped before the erase, because the index holds the
    // address of the node being freed.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
            index_.remove(&*it);
            entries_.erase(it);
            return;
        }
    }
}

void qdu_file_manifest::clear()
{
    // Every index entry is removed while its node still exists, then the list is emptied.
    for (qdu_manifest_entry& e : entries_) index_.remove(&e);
    entries_.clear();
}

int qdu_exclude_list::load_file(const char* path)
{
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return 0;
    char line[file_line_size + 1];
    while (fget_line(f, line, sizeof line) > 0) {
        const char* p = skip_blanks(line);
        if (!*p || *p == '#') continue;
        // Compared with the plain form of the server's names.
        std::string plain;
        // Names that do not reduce to a plain form are stored exactly as written.
        names_.insert(qdu_plain_file_name(p, &plain) ? plain : std::string(p));
    }
    std::fclose(f);
    // Any file that opens returns 1, even one with no names.
    return 1;
}

bool qdu_plain_file_name(const std::string& name, std::string* plain)
{
    std::string out;
    std::size_t start = 0;
    // Splits on both separators. The <= also visits the empty part after a trailing separator, and
    // start = end + 1 then ends the loop. "/sounds//./a\b.wav" gives the parts "", "sounds", "",
    // ".", "a" and "b.wav", and the plain form "sounds/a/b.wav".
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out.append(part);
        }
        start = end + 1;
    }
    // Control bytes are checked after joining, so one anywhere in a kept part rejects the whole
    // name. plain is written only on success.
    for (unsigned char c : out)
        if (c < 32 || c == 127) return false;
    if (out.empty()) return false;
    *plain = std::move(out);
    return true;
}

bool qdu_updater_may_write(const std::string& plain)
{
    // With no '/', find returns npos and the min makes the whole name the first part, so a bare
    // "tmp" is refused too. "custom/x.wav" has the first part "custom".
    std::string_view first(plain.data(), std::min(plain.find('/'), plain.size()));
    if (first == "tmp" || first == "custom") return false;
    // The folder's write test leaves this name for a moment, and the local
    // manifest is written aside under its own name plus a suffix.
    static const char* const own_files[] = {"download.lck", "update_manifest.lst", "update_exclude.lst",
                                            "xx-rw-test.qqq"};
    for (const char* own : own_files)
        if (plain == own) return false;
    // Refuses every name that starts with the manifest name plus a dot, for example
    // "update_manifest.lst.tmp". The comparisons are case-sensitive.
    return plain.rfind("update_manifest.lst.", 0) != 0;
}

bool qdu_safe_file_name(const std::string& name)
{
    std::string plain;
    // The name must already be in plain form: "a//b" fails because its plain form is "a/b".
    return qdu_plain_file_name(name, &plain) && plain == name && qdu_updater_may_write(plain);
}
