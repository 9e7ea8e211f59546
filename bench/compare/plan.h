// What every peer of one comparison works on besides the records: the
// titles looked up (W3), the titles changed (W7), the category counted
// (W5) and the records deleted before a pack, drawn once from the seed;
// and the check values each operation must produce, computed from the
// workload without any peer.
#pragma once

#include "peer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kDefaultLookups = 100000;
inline constexpr std::size_t kDefaultUpdates = 100000;

// W7: record `record` (from 0) gets the title of record `source`.
struct TitleChange {
    uint32_t record;
    uint32_t source;
};

struct Plan {
    Plan(const Workload& workload, std::size_t lookups, std::size_t updates);

    const Workload& workload;
    std::vector<uint32_t> lookups;     // W3: records (from 0) whose titles are sought, in this order
    std::vector<TitleChange> changes;  // W7, in this order
    std::vector<uint8_t> deleted;      // PK: 1 for the records deleted before the pack (about 10%)
    std::string category = "Rock";     // W5
    uint16_t categoryIndex = 0;

    // The records (from 0) in TITLE order, equal titles in record order;
    // made on first use (it sorts the whole workload).
    const std::vector<uint32_t>& titleOrder() const;
    // W7: the records changed, ascending, each with the title it ends with.
    std::vector<TitleChange> finalTitles() const;
    // What `op` must produce on every peer.
    Check expected(Op op) const;

private:
    mutable std::vector<uint32_t> m_titleOrder;
};

// The title of record `r` blank-padded to the field's 100 bytes and
// zero-terminated, as a seek of the whole key wants it.
void paddedTitle(const Workload& workload, const Record& r, char (&out)[101]);

}  // namespace bench
