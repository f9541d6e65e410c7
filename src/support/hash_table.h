// Chained hash table of pointers to records it does not own, and a keyed
// hash for tables that hold what the network chose.
#pragma once

#include <cstddef>
#include <cstdint>

// SipHash-1-3 of the bytes under a key drawn from the system once per
// process: nobody outside can choose words that land in one slot of a table.
// The same bytes hash alike within a process only.
std::uint64_t tarv_keyed_hash(const void* data, std::size_t length);

class VoidPointerHashTable {
public:
    using object_hash_fn = std::uint32_t (*)(const void* record);
    using key_hash_fn = std::uint32_t (*)(const void* key);
    using match_fn = int (*)(const void* record, const void* key);

    VoidPointerHashTable(object_hash_fn object_hash, key_hash_fn key_hash, match_fn match);
    ~VoidPointerHashTable();
    VoidPointerHashTable(const VoidPointerHashTable&) = delete;
    VoidPointerHashTable& operator=(const VoidPointerHashTable&) = delete;

    void add(void* record);
    void* find(const void* key) const;
    int remove(void* record);

    int size() const { return count_; }
    int bucket_count() const { return bucket_count_; }

private:
    struct entry {
        std::uint32_t hash;
        void* record;
        entry* next;
    };
    void expand_hash_table();

    entry** buckets_ = nullptr;
    int bucket_count_ = 0;
    int mask_ = 0;
    int count_ = 0;
    object_hash_fn object_hash_;
    key_hash_fn key_hash_;
    match_fn match_;
};
