// The keys of an order carried over from its old tree when its table loses
// records but keeps the others in their order (pack): the old leaf chain,
// without the entries of records that went and with the others renumbered,
// is already the (key, record) stream that sorting the new table's keys
// gives, so a rebuild can load it without sorting. Only a tree shown to
// hold exactly those keys is carried over: a 64-bit hash of each kept
// record's key is taken as the records are copied, and every entry of the
// old tree must match its record's hash, come once, and come in key order
// (record order among equal keys); every record with a key must be met.
// Anything else (a stale or damaged tree) leaves the order to the sort.
#pragma once

#include "index_file.h"
#include "sort_runs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vcdx::index {

// Old record numbers to new ones for the records a table keeps, in order.
class RecordRenumbering {
public:
    explicit RecordRenumbering(uint32_t oldCount);
    // Bytes the numbers of a table of `oldCount` records take.
    static uint64_t bytesFor(uint32_t oldCount) { return (uint64_t{oldCount} + 1) * sizeof(uint32_t); }

    // Old record `former` is new record `record`. Calls come with both
    // numbers rising and `record` counting from 1; any other call leaves
    // the renumbering unusable.
    void keep(uint32_t former, uint32_t record);
    bool usable() const { return m_usable; }
    uint32_t oldCount() const { return static_cast<uint32_t>(m_new.size() - 1); }
    uint32_t kept() const { return m_kept; }
    // The new number of old record `former`; 0 when it was not kept.
    uint32_t newNumber(uint32_t former) const { return former < m_new.size() ? m_new[former] : 0; }

private:
    std::vector<uint32_t> m_new;  // new number by old number (0 unused), 0 = not kept
    uint32_t m_lastFormer = 0;
    uint32_t m_kept = 0;
    bool m_usable = true;
};

using KeyOut = std::function<bool(const uint8_t* key, uint32_t record)>;

class CarriedKeys {
public:
    // For an order of `keyLength`-byte keys whose leaves strip `pad`, in a
    // table that had `oldCount` records (room for that many is taken now).
    CarriedKeys(std::size_t keyLength, uint8_t pad, uint32_t oldCount);
    // Bytes the hashes of a table of `oldCount` records take.
    static uint64_t bytesFor(uint32_t oldCount) { return uint64_t{oldCount} * sizeof(uint64_t); }

    // The key of new record `record` (records come in order from 1), or
    // null when the record does not pass the FOR condition.
    void add(uint32_t record, const uint8_t* key);
    // Records that gave a key.
    uint64_t keys() const { return m_keys; }

    // Walks the old tree whose root lies at `root` in `source`: true when
    // it holds exactly the keys added, renumbered, in sorted order. Once
    // only: the hashes are used up.
    bool verify(PageSource& source, uint32_t root, const RecordRenumbering& renumbering);
    // Gives the keys of a verified tree to `out` in order, renumbered; a
    // false from `out` stops the walk. 2102 when the tree no longer reads
    // as it did (nothing else may write it in between).
    SortError replay(PageSource& source, uint32_t root, const RecordRenumbering& renumbering,
                     const KeyOut& out) const;

private:
    std::size_t m_keyLength;
    uint8_t m_pad;
    std::vector<uint64_t> m_hashes;  // by new record - 1; kNoKey when no (further) entry may name it
    uint64_t m_keys = 0;
    bool m_usable = true;            // records came in order
};

}  // namespace vcdx::index
