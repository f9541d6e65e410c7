/*
 * Provides a keyed SipHash over bytes, with one key per process, and a chained hash table of
 * record pointers that it never owns. The table calls back three functions: object_hash for a
 * stored record, key_hash for a lookup key and match to compare a record with a key. Each entry
 * keeps its record's hash, so doubling the bucket array calls no callback. Failed allocations and
 * duplicate adds are logged and leave the table as it was; a table whose first allocation failed
 * ignores add, find and remove.
 */
#include "support/hash_table.h"

#include "support/debug_log.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>

namespace {

// Only names the caller in log calls.
constexpr int module_utilities = 1;
// A power of two, so mask_ is bucket count minus one.
constexpr int initial_buckets = 256;
// Longer chains are logged as a sign of poorly spread hashes.
constexpr int crowded_chain = 50;

struct sip_key {
    std::uint64_t k0;
    std::uint64_t k1;
};

const sip_key& process_key()
{
    // A function-local static: drawn once on first use, and the initialisation is thread-safe.
    static const sip_key key = [] {
        sip_key k{};
        // A short read or an error uses the fallback below.
        if (getrandom(&k, sizeof k, 0) != static_cast<ssize_t>(sizeof k)) {
            // No entropy from the system (a very early boot): what differs
            // from run to run is still better than a key everybody knows.
            tarv_debug_log_flagged("Warning in tarv_keyed_hash(), no random key from the system.", 2,
                                   module_utilities);
            // Clocks, the process id and a stack address differ between runs even without system
            // entropy.
            k.k0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<std::uint64_t>(getpid()) << 32);
            k.k1 = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                   reinterpret_cast<std::uintptr_t>(&k);
        }
        return k;
    }();
    return key;
}

// Only called with 13 to 32 bits here, so neither shift reaches 64.
inline std::uint64_t rotl(std::uint64_t x, int bits)
{
    return (x << bits) | (x >> (64 - bits));
}

}  // namespace

std::uint64_t tarv_keyed_hash(const void* data, std::size_t length)
{
    const sip_key& key = process_key();
    // The fixed SipHash start state, xored with the key halves.
    std::uint64_t v0 = 0x736f6d6570736575ull ^ key.k0, v1 = 0x646f72616e646f6dull ^ key.k1,
                  v2 = 0x6c7967656e657261ull ^ key.k0, v3 = 0x7465646279746573ull ^ key.k1;
    // One SipRound over the four state words.
    auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Length rounded down to a multiple of 8: the bytes taken as whole blocks.
    const std::size_t whole = length & ~static_cast<std::size_t>(7);
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        // Little-endian load, the same on any host byte order.
        for (int b = 7; b >= 0; --b) m = (m << 8) | bytes[i + static_cast<std::size_t>(b)];
        v3 ^= m;
        // One round per block, the compression step of SipHash-1-3.
        round();
        v0 ^= m;
    }
    // Only the low byte of the length survives in the top byte; the 0 to 7 leftover bytes fill the
    // low bytes. For length 11, one block is taken and last holds 11 in its top byte and bytes 8
    // to 10 in its low three.
    std::uint64_t last = static_cast<std::uint64_t>(length) << 56;
    for (std::size_t i = 0; i < (length & 7); ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
    v3 ^= last;
    round();
    v0 ^= last;
    // Marks finalisation, which takes three rounds.
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

VoidPointerHashTable::VoidPointerHashTable(object_hash_fn object_hash, key_hash_fn key_hash, match_fn match)
    : object_hash_(object_hash), key_hash_(key_hash), match_(match)
{
    // The () value-initialises every chain head to null.
    buckets_ = new (std::nothrow) entry*[initial_buckets]();
    if (!buckets_) {
        tarv_debug_log_flagged("Error in VoidPointerHashTable(), initial table alloc failed.", 1, module_utilities);
        return;
    }
    bucket_count_ = initial_buckets;
    mask_ = initial_buckets - 1;
}

// Frees only the entries; the records themselves are left alone.
VoidPointerHashTable::~VoidPointerHashTable()
{
    for (int i = 0; i < bucket_count_; ++i) {
        entry* e = buckets_[i];
        while (e) {
            entry* next = e->next;
            delete e;
            e = next;
        }
    }
    delete[] buckets_;
}

// Doubling keeps the count a power of two. On failure the old table stays and only its chains grow
// longer.
void VoidPointerHashTable::expand_hash_table()
{
    int new_count = bucket_count_ * 2;
    entry** fresh = new (std::nothrow) entry*[static_cast<unsigned>(new_count)]();
    if (!fresh) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Error in VoidPointerHashTable::expand_hash_table(), unable to allocate table of size %d.  "
                      "Using old table.",
                      new_count);
        tarv_debug_log_flagged(text, 2, module_utilities);
        return;
    }
    int new_mask = new_count - 1;
    for (int i = 0; i < bucket_count_; ++i) {
        entry* e = buckets_[i];
        while (e) {
            entry* next = e->next;
            // Each entry lands in its old index or in old index plus old count: hash 0x1A3 goes
            // from bucket 0xA3 of 256 to 0x1A3 of 512.
            entry*& head = fresh[e->hash & static_cast<std::uint32_t>(new_mask)];
            // Entries are pushed at the front, so chain order reverses; order carries no meaning.
            e->next = head;
            head = e;
            e = next;
        }
    }
    delete[] buckets_;
    buckets_ = fresh;
    bucket_count_ = new_count;
    mask_ = new_mask;
}

void VoidPointerHashTable::add(void* record)
{
    if (!buckets_) return;
    // Grows before inserting once count exceeds half the buckets: with 256 buckets the 130th add
    // doubles to 512.
    if (count_ > bucket_count_ / 2) expand_hash_table();
    std::uint32_t h = object_hash_(record);
    int index = static_cast<int>(h & static_cast<std::uint32_t>(mask_));
    int chain = 0;
    // Duplicates are judged by pointer only; a different record with an equal key is added beside
    // the first.
    for (entry* e = buckets_[index]; e; e = e->next, ++chain) {
        if (e->record == record) {
            tarv_debug_log_flagged("Error in VoidPointerHashTable::add(), attempt to add duplicate thing.", 4,
                                   module_utilities);
            return;
        }
    }
    if (chain > crowded_chain) {
        char text[120];
        std::snprintf(text, sizeof text, "Error in VoidPointerHashTable::add(), found %d things in bucket %d.", chain,
                      index);
        tarv_debug_log_flagged(text, 8, module_utilities);
    }
    // New entries go to the chain's head.
    entry* fresh = new (std::nothrow) entry{h, record, buckets_[index]};
    if (!fresh) {
        tarv_debug_log_flagged("Error in VoidPointerHashTable::add(), entry alloc failed.", 1, module_utilities);
        return;
    }
    buckets_[index] = fresh;
    ++count_;
}

// key_hash_ of a key must equal object_hash_ of its matching record, or find looks in the wrong
// bucket.
void* VoidPointerHashTable::find(const void* key) const
{
    if (!buckets_) return nullptr;
    for (entry* e = buckets_[key_hash_(key) & static_cast<std::uint32_t>(mask_)]; e; e = e->next)
        if (match_(e->record, key)) return e->record;
    return nullptr;
}

// The record is rehashed with object_hash_, so the fields it hashes must not change while it is in
// the table. Returns 1 when removed, 0 when not found.
int VoidPointerHashTable::remove(void* record)
{
    if (!buckets_) return 0;
    // Walking a pointer to each link lets head and inner entries be unlinked alike.
    entry** link = &buckets_[object_hash_(record) & static_cast<std::uint32_t>(mask_)];
    for (; *link; link = &(*link)->next) {
        entry* e = *link;
        if (e->record == record) {
            *link = e->next;
            delete e;
            --count_;
            return 1;
        }
    }
    return 0;
}
