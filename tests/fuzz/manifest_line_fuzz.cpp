// Reads arbitrary input as the web server's compressed manifest, the way the
// updater does, and checks what it keeps: each name once, plain, one the
// updater may write, in a line the local manifest reads back whole; no more
// entries than the cap; nothing at all from a stream that was cut short; and
// the same result however the bytes are sliced.
//
// The first byte chooses: bit 0 takes the rest as the compressed body as it
// is; otherwise the rest is manifest text that is compressed here, and bit 1
// cuts the compressed stream at a place the second byte chooses. Bits 2-4
// choose the slice size.
#include "audio/file_manifest.h"
#include "audio/remote_manifest.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

// Small, so that short inputs reach it.
constexpr int max_entries = 4;

void check(bool ok)
{
    if (!ok) std::abort();
}

std::string gzip(const std::string& text)
{
    z_stream zs{};
    check(deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(deflateBound(&zs, text.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    check(deflate(&zs, Z_FINISH) == Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void check_name(const std::string& name)
{
    check(!name.empty() && name.front() != '/' && name.back() != '/');
    check(name.find('\\') == std::string::npos);
    for (unsigned char c : name) check(c >= 32 && c != 127);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find('/', start);
        std::string_view part(name.data() + start, (end == std::string::npos ? name.size() : end) - start);
        check(!part.empty() && part != "." && part != "..");
        if (start == 0) check(part != "tmp" && part != "custom");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    for (const char* own : {"download.lck", "update_manifest.lst", "update_exclude.lst", "xx-rw-test.qqq"})
        check(name != own);
    check(name.rfind("update_manifest.lst.", 0) != 0);
}

// Returns the entries as one text, so that two readings can be compared.
std::string read(const std::string& body, std::size_t slice, bool* whole)
{
    qdu_remote_manifest remote(max_entries);
    bool taking = true;
    for (std::size_t at = 0; at < body.size() && taking; at += slice)
        taking = remote.take(body.data() + at, std::min(slice, body.size() - at));
    *whole = taking && remote.finish();
    const qdu_file_manifest& m = remote.manifest();
    if (!*whole) check(m.size() == 0);
    check(m.size() <= max_entries);
    std::set<std::string> names;
    std::string all;
    for (const qdu_manifest_entry& e : m.entries()) {
        check(names.insert(e.name).second);
        check_name(e.name);
        check(qdu_safe_file_name(e.name));
        // The line the local manifest will hold reads back as the same entry.
        char size_field[16];
        std::snprintf(size_field, sizeof size_field, "%10d", e.size);
        std::string line = e.hash + " " + size_field + " " + e.name;
        check(qdu_file_manifest::saves_whole(e));
        check(line.size() <= qdu_file_manifest::max_line_length);
        qdu_manifest_entry back;
        check(qdu_file_manifest::parse_line(line.c_str(), "file manifest", &back) == 1);
        check(back.hash == e.hash && back.size == e.size && back.name == e.name);
        all += line + "\n";
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 65536) return 0;
    unsigned mode = data[0];
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    bool raw = mode & 1, cut = !raw && (mode & 2);
    std::string body = raw ? rest : gzip(rest);
    if (cut) body.resize(body.size() * data[1] / 256);
    static const std::size_t slices[] = {1, 2, 3, 7, 64, 1000, 4096, 65536};
    bool whole_at_once = false, whole_sliced = false;
    std::string at_once = read(body, body.size() + 1, &whole_at_once);
    std::string sliced = read(body, slices[(mode >> 2) & 7], &whole_sliced);
    check(whole_at_once == whole_sliced && at_once == sliced);
    // A compressed stream that does not end is never taken.
    if (cut) check(!whole_at_once);
    return 0;
}
