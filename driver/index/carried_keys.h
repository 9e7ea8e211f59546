// The keys of an order carried over from its old tree when its table loses
// records but keeps the others in their order (pack): the old leaf chain,
// without the entries of records that went and with the others renumbered,
// is already the (key, record) stream that sorting the new table's keys
// gives, so a rebuild can load it without sorting.
//
// Only a tree shown to hold exactly those keys is carried over. As the
// records are copied, each kept record's key is hashed with its new number
// and the hashes summed; the old tree's entries of kept records, renumbered,
// must come in strictly rising (key, record) order (so no entry comes
// twice), be as many as the records that gave a key, and sum to the same
// value (so the multiset is the same: a key changed, missing or given to
// another record changes the sum but with odds of 2^-64). Anything else (a
// stale or damaged tree) leaves the order to the sort. The sum walks the
// old leaves in file order and the records in record order, so neither
// side looks anything up at random, and an order needs no memory per record.
#pragma once

#include "index_file.h"
#include "sort_runs.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vcdx::index {

// Old record numbers to new ones for the records a table keeps, in order:
// a bit per old record and the count of kept records before each 64 of
// them (12 bytes per 64 records).
class RecordRenumbering {
public:
    explicit RecordRenumbering(uint32_t oldCount);

    // Old record `former` is new record `record`. Calls come with both
    // numbers rising and `record` counting from 1; any other call leaves
    // the renumbering unusable.
    void keep(uint32_t former, uint32_t record);
    bool usable() const { return m_usable; }
    uint32_t oldCount() const { return m_oldCount; }
    uint32_t kept() const { return m_kept; }
    // The new number of old record `former`; 0 when it was not kept.
    uint32_t newNumber(uint32_t former) const {
        if (former == 0 || former > m_oldCount) return 0;
        const uint64_t word = m_bits[former / 64];
        const uint64_t bit = uint64_t{1} << (former % 64);
        if ((word & bit) == 0) return 0;
        return m_before[former / 64] + static_cast<uint32_t>(std::popcount(word & (bit - 1))) + 1;
    }

private:
    uint32_t m_oldCount;
    std::vector<uint64_t> m_bits;    // bit `former % 64` of word `former / 64`: kept
    std::vector<uint32_t> m_before;  // kept records numbered below each word's first
    std::size_t m_counted = 0;       // words whose m_before is set
    uint32_t m_lastFormer = 0;
    uint32_t m_kept = 0;
    bool m_usable = true;
};

class CarriedKeys {
public:
    // For an order of `keyLength`-byte keys whose leaves strip `pad`.
    CarriedKeys(std::size_t keyLength, uint8_t pad) : m_keyLength(keyLength), m_pad(pad) {}

    // The key of new record `record` (records come in order from 1), or
    // null when the record does not pass the FOR condition.
    void add(uint32_t record, const uint8_t* key);
    // Records that gave a key.
    uint64_t keys() const { return m_keys; }

    // Walks the old tree whose root lies at `root` in `source`: true when
    // it holds exactly the keys added, renumbered, in sorted order.
    bool verify(PageSource& source, uint32_t root, const RecordRenumbering& renumbering) const;
    // Gives the keys of a verified tree to `out` in order, renumbered; a
    // false from `out` stops the walk. 2102 when the tree no longer reads
    // as it did (nothing else may write it in between).
    SortError replay(PageSource& source, uint32_t root, const RecordRenumbering& renumbering,
                     const KeyOut& out) const;

private:
    std::size_t m_keyLength;
    uint8_t m_pad;
    uint64_t m_sum = 0;      // of the hashes of (key, record), modulo 2^64
    uint64_t m_keys = 0;
    uint32_t m_records = 0;  // records given
    bool m_usable = true;    // records came in order
};

}  // namespace vcdx::index
