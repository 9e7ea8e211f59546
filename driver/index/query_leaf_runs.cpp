// Leaf decoding for bitmap building (see query_leaf_runs.h). The checks are
// those of every other leaf reader: a damaged page is reported, never read
// past.
#include "query_leaf_runs.h"

#include "compact_leaf.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vcdx::query {

LeafRuns::LeafRuns(std::size_t keyLength, uint8_t pad, std::size_t prefix)
    : m_keyLength(keyLength), m_pad(pad), m_prefix(prefix < keyLength ? prefix : keyLength), m_current(m_prefix + 1),
      m_runPrefix(m_prefix + 1), m_records(index::kLeafKeyArea) {}

bool LeafRuns::scan(const index::Page& page, std::size_t from, const Visit& visit, bool& stopped, std::string& why) {
    stopped = false;
    std::memcpy(m_page, page.data(), index::kPageSize);
    const index::NodeHeader header = index::readNodeHeader(page);
    const uint64_t recordMask = index::readLe32(&page[14]);
    const uint64_t duplicateMask = page[18], trailingMask = page[19];
    const unsigned recordBits = page[20], duplicateBits = page[21];
    const std::size_t n = page[23];
    if (n == 0 || n > 8 || recordBits + duplicateBits + page[22] > n * 8u || recordBits > 32) {
        why = "leaf field widths";
        return false;
    }
    const std::size_t count = header.keyCount;
    if (count * n > index::kLeafKeyArea) {
        why = "leaf key count " + std::to_string(count);
        return false;
    }
    // Everything in locals: stores into the byte buffers could alias the
    // members otherwise and force them to be read again on every key.
    const std::size_t entriesEnd = index::kLeafHeaderSize + count * n;
    const std::size_t length = m_keyLength, prefix = m_prefix;
    const uint8_t pad = m_pad;
    const uint8_t* bytes = m_page;
    uint8_t* current = m_current.data();
    uint32_t* records = m_records.data();
    std::size_t gathered = 0;
    std::size_t low = index::kPageSize;
    auto flush = [&] {
        const bool more = visit(m_runPrefix.data(), records, gathered);
        gathered = 0;
        return more;
    };
    // Every leading byte of `current` from `significant` on is the pad (it
    // may be fewer); a leaf's first key sets it.
    std::size_t significant = prefix;
    for (std::size_t j = 0; j < count; ++j) {
        const uint8_t* at = bytes + index::kLeafHeaderSize + j * n;
        const uint64_t value = index::loadEntry(at, n);
        const std::size_t duplicate = (value >> recordBits) & duplicateMask;
        const std::size_t trailing = (value >> (recordBits + duplicateBits)) & trailingMask;
        if (j > 0 && duplicate + trailing == length && duplicate >= significant) {
            // Nothing stored and the pad from where the key before ends:
            // the same leading bytes, one more record of the run.
            if (j < from) continue;
            if (gathered == 0) std::memcpy(m_runPrefix.data(), current, prefix);
            records[gathered++] = static_cast<uint32_t>(value & recordMask);
            continue;
        }
        if ((j == 0 && duplicate != 0) || duplicate + trailing > length) {
            why = "leaf entry " + std::to_string(j) + " counts";
            return false;
        }
        const std::size_t stored = length - duplicate - trailing;
        if (low < entriesEnd + stored) {
            why = "leaf entry " + std::to_string(j) + " key bytes overlap the entries";
            return false;
        }
        low -= stored;
        // Bytes below the duplicate count are the previous key's; the rest
        // of the leading part comes from the stored bytes, then the pad.
        bool differs = false;
        const std::size_t storedEnd = duplicate + stored;
        for (std::size_t p = duplicate; p < prefix; ++p) {
            const uint8_t b = p < storedEnd ? bytes[low + (p - duplicate)] : pad;
            differs = differs || b != current[p];
            current[p] = b;
        }
        if (duplicate < prefix)
            significant = stored > 0 ? std::min(storedEnd, prefix) : std::min(significant, duplicate);
        if (j < from) continue;
        if (differs && gathered > 0 && !flush()) {
            stopped = true;
            return true;
        }
        if (gathered == 0) std::memcpy(m_runPrefix.data(), current, prefix);
        records[gathered++] = static_cast<uint32_t>(value & recordMask);
    }
    if (gathered > 0 && !flush()) stopped = true;
    return true;
}

}  // namespace vcdx::query
