#include "text/text_store.h"

#include <lz4.h>
#include <sys/mman.h>

#include <new>


#include "support/debug_log.h"

namespace {

// Sealing pays only when the copy is clearly smaller than the plain bytes.
constexpr std::size_t worth_sealing_percent = 90;
// LZ4's acceleration: 2 compressed the reference game stream both faster
// and smaller than 1 (more made it larger).
constexpr int acceleration = 2;

// One scratch buffer for compressing (main thread; sized for the largest page).
std::vector<char>& scratch(std::size_t bound)
{
    thread_local std::vector<char> buffer;
    if (buffer.size() < bound) buffer.resize(bound);
    return buffer;
}

// The byte planes of a page of 64-bit records (main thread and the search
// thread each have their own).
std::vector<char>& plane_scratch(std::size_t bytes)
{
    thread_local std::vector<char> buffer;
    if (buffer.size() < bytes) buffer.resize(bytes);
    return buffer;
}

}  // namespace

void* tarv_map_bytes(std::size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void tarv_mapped_deleter::operator()(void* p) const
{
    if (p) munmap(p, bytes);
}

bool tarv_packed_bytes::pack(const char* bytes, std::size_t size, bool records64)
{
    reset();
    if (size == 0 || size > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return false;
    int bound = LZ4_compressBound(static_cast<int>(size));
    std::vector<char>& out = scratch(static_cast<std::size_t>(bound));
    if (records64) {
        // Differences of neighbouring records, byte plane after byte plane:
        // the high planes are nearly all zeros.
        std::vector<char>& planes = plane_scratch(size);
        const std::size_t n = size / 8;
        std::uint64_t previous = 0;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t v;
            std::memcpy(&v, bytes + i * 8, 8);
            const std::uint64_t d = v - previous;
            previous = v;
            for (std::size_t b = 0; b < 8; ++b) planes[b * n + i] = static_cast<char>(d >> (8 * b));
        }
        bytes = planes.data();
    }
    int n = LZ4_compress_fast(bytes, out.data(), static_cast<int>(size), bound, acceleration);
    if (n <= 0 || static_cast<std::size_t>(n) * 100 > size * worth_sealing_percent) return false;
    data_.reset(new char[static_cast<std::size_t>(n)]);
    std::memcpy(data_.get(), out.data(), static_cast<std::size_t>(n));
    packed_size_ = static_cast<std::uint32_t>(n);
    size_ = static_cast<std::uint32_t>(size);
    records64_ = records64;
    return true;
}

void tarv_packed_bytes::unpack(char* out) const
{
    int n = LZ4_decompress_safe(data_.get(), out, static_cast<int>(packed_size_), static_cast<int>(size_));
    if (n != static_cast<int>(size_)) {
        // Our own bytes, compressed by us: only a memory fault gets here.
        // Zeros read as empty text and empty records, never as wild offsets.
        TARV_LOG(1, "Error in tarv_packed_bytes::unpack(), sealed scrollback block is damaged.\n");
        std::memset(out, 0, size_);
        return;
    }
    if (!records64_) return;
    std::vector<char>& planes = plane_scratch(size_);
    std::memcpy(planes.data(), out, size_);
    const std::size_t count = size_ / 8;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t d = 0;
        for (std::size_t b = 0; b < 8; ++b) d |= static_cast<std::uint64_t>(static_cast<unsigned char>(planes[b * count + i])) << (8 * b);
        value += d;
        std::memcpy(out + i * 8, &value, 8);
    }
}

const char* tarv_unpack_cache::get(std::size_t index, const tarv_packed_bytes& packed) const
{
    slot* victim = &slots_[0];
    for (slot& s : slots_) {
        if (s.index == index && s.bytes) {
            s.used = ++clock_;
            return s.bytes.get();
        }
        if (!s.bytes || s.used < victim->used) victim = &s;
    }
    if (!victim->bytes) victim->bytes.reset(new char[slot_bytes_]);
    packed.unpack(victim->bytes.get());
    victim->index = index;
    victim->used = ++clock_;
    return victim->bytes.get();
}

void tarv_unpack_cache::drop(std::size_t index) const
{
    for (slot& s : slots_)
        if (s.index == index) s.index = SIZE_MAX;
}

void tarv_unpack_cache::clear() const
{
    for (slot& s : slots_) {
        s.bytes.reset();
        s.index = SIZE_MAX;
        s.used = 0;
    }
}

std::size_t tarv_unpack_cache::bytes_reserved() const
{
    std::size_t n = 0;
    for (const slot& s : slots_)
        if (s.bytes) n += slot_bytes_;
    return n;
}
