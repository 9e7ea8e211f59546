// Reading a compact leaf for bitmap building: only the leading key bytes a
// comparison looks at are rebuilt, and neighbouring keys that agree on them
// are handed over as one run of records, so a range of equal keys costs a
// comparison per run instead of one per key.
#pragma once

#include "index_page.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vcdx::query {

class LeafRuns {
public:
    // Called per run with the run's first `prefix` key bytes and its
    // records in key order; returns false to stop the walk.
    using Visit = std::function<bool(const uint8_t* prefix, const uint32_t* records, std::size_t count)>;

    LeafRuns(std::size_t keyLength, uint8_t pad, std::size_t prefix);

    // Hands the keys from position `from` on of a leaf page to `visit`, run
    // by run (a run never spans two leaves). False with `why` when the
    // page's widths, counts or key bytes do not fit it; `stopped` tells
    // that the visitor ended the walk.
    bool scan(const index::Page& page, std::size_t from, const Visit& visit, bool& stopped, std::string& why);

private:
    std::size_t m_keyLength;
    uint8_t m_pad;
    std::size_t m_prefix;
    // The page with room behind it, so that any entry is one 8-byte load.
    uint8_t m_page[index::kPageSize + 8] = {};
    std::vector<uint8_t> m_current;   // leading bytes of the last key decoded
    std::vector<uint8_t> m_runPrefix; // leading bytes of the run being gathered
    std::vector<uint32_t> m_records;  // records of that run
};

}  // namespace vcdx::query
