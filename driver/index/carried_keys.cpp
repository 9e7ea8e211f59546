// Keys carried over from an old tree (see carried_keys.h).
#include "carried_keys.h"

#include "tree_node.h"

#include <bit>
#include <cstring>

namespace vcdx::index {

namespace {

constexpr uint64_t kNoKey = 0;             // the hash of no key: never taken by a real one
constexpr std::size_t kMaxDepth = 40;      // levels of a sound tree, with room to spare
constexpr int16_t kTreeChanged = 2102;

// A 64-bit hash of a key: words mixed in one by one, then the final
// scramble, so that keys differing anywhere differ all over.
uint64_t keyHash(const uint8_t* key, std::size_t length) {
    auto round = [](uint64_t h, uint64_t word) {
        h ^= word * 0x9E3779B97F4A7C15ull;
        return std::rotl(h, 31) * 0xBF58476D1CE4E5B9ull;
    };
    uint64_t h = 0x243F6A8885A308D3ull ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, key + i, 8);
        h = round(h, word);
    }
    if (i < length) {
        uint64_t word = 0;
        std::memcpy(&word, key + i, length - i);
        h = round(h, word);
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h == kNoKey ? 1 : h;
}

// A node page of `source`: never the file header, never past the end.
bool readNode(PageSource& source, uint32_t offset, Page& page) {
    if (offset == kNoPage || offset == 0 || offset % kPageSize != 0) return false;
    if (uint64_t{offset} + kPageSize > source.size()) return false;
    return source.read(offset, page);
}

// Calls `visit(key, record)` for every entry of the leaf chain that starts
// at the tree's leftmost leaf. False when a page is not where the links
// say, a node does not decode, the chain is longer than the file has pages
// (a loop), or `visit` says false.
template <typename Visit>
bool walkLeaves(PageSource& source, uint32_t root, std::size_t keyLength, uint8_t pad, Visit&& visit) {
    Page page{};
    uint32_t at = root;
    for (std::size_t depth = 0;; ++depth) {
        if (depth > kMaxDepth || !readNode(source, at, page)) return false;
        const NodeHeader node = readNodeHeader(page);
        if (node.isLeaf()) break;
        if (node.keyCount == 0 || node.keyCount > interiorCapacity(keyLength)) return false;
        at = readInteriorEntry(page, keyLength, 0).child;
    }
    const uint64_t pages = source.size() / kPageSize;
    LeafScan leaf;
    std::string why;
    for (uint64_t visited = 1;; ++visited) {
        if (visited > pages || !leaf.reset(page, keyLength, pad, why) || !leaf.header().isLeaf()) return false;
        const std::size_t count = leaf.count();
        if (count > 0 && !leaf.reach(count - 1, why)) return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!visit(leaf.key(i), leaf.record(i))) return false;
        const uint32_t right = leaf.header().right;
        if (right == kNoPage) return true;
        if (!readNode(source, right, page)) return false;
    }
}

// Whether (key, record) may follow (previous, previousRecord) in a sorted
// stream: keys by their bytes, equal keys by record.
bool follows(const uint8_t* previous, uint32_t previousRecord, const uint8_t* key, uint32_t record,
             std::size_t length) {
    const int c = std::memcmp(previous, key, length);
    return c < 0 || (c == 0 && previousRecord < record);
}

}  // namespace

RecordRenumbering::RecordRenumbering(uint32_t oldCount) : m_new(std::size_t{oldCount} + 1, 0) {}

void RecordRenumbering::keep(uint32_t former, uint32_t record) {
    if (former <= m_lastFormer || former > oldCount() || record != m_kept + 1) {
        m_usable = false;
        return;
    }
    m_new[former] = record;
    m_lastFormer = former;
    ++m_kept;
}

CarriedKeys::CarriedKeys(std::size_t keyLength, uint8_t pad, uint32_t oldCount) : m_keyLength(keyLength), m_pad(pad) {
    m_hashes.reserve(oldCount);
}

void CarriedKeys::add(uint32_t record, const uint8_t* key) {
    if (record != m_hashes.size() + 1) {
        m_usable = false;
        return;
    }
    m_hashes.push_back(key ? keyHash(key, m_keyLength) : kNoKey);
    if (key) ++m_keys;
}

bool CarriedKeys::verify(PageSource& source, uint32_t root, const RecordRenumbering& renumbering) {
    if (!m_usable || !renumbering.usable() || m_hashes.size() != renumbering.kept()) return false;
    std::vector<uint8_t> previous(m_keyLength);
    uint32_t previousRecord = 0;
    uint64_t seen = 0;
    const bool walked = walkLeaves(source, root, m_keyLength, m_pad, [&](const uint8_t* key, uint32_t former) {
        if (former == 0 || former > renumbering.oldCount()) return false;
        const uint32_t record = renumbering.newNumber(former);
        if (record == 0) return true;  // a record that went
        uint64_t& expected = m_hashes[record - 1];
        // No key expected (or its one entry met already), or another key.
        if (expected == kNoKey || expected != keyHash(key, m_keyLength)) return false;
        expected = kNoKey;
        if (seen > 0 && !follows(previous.data(), previousRecord, key, record, m_keyLength)) return false;
        std::memcpy(previous.data(), key, m_keyLength);
        previousRecord = record;
        ++seen;
        return true;
    });
    // Each entry met took the hash of a different record with a key: as
    // many entries as such records means none was left out.
    m_usable = false;
    return walked && seen == m_keys;
}

SortError CarriedKeys::replay(PageSource& source, uint32_t root, const RecordRenumbering& renumbering,
                              const KeyOut& out) const {
    std::vector<uint8_t> previous(m_keyLength);
    uint32_t previousRecord = 0;
    uint64_t given = 0;
    bool stopped = false;
    const bool walked = walkLeaves(source, root, m_keyLength, m_pad, [&](const uint8_t* key, uint32_t former) {
        const uint32_t record = renumbering.newNumber(former);
        if (record == 0) return true;
        if (given > 0 && !follows(previous.data(), previousRecord, key, record, m_keyLength)) return false;
        std::memcpy(previous.data(), key, m_keyLength);
        previousRecord = record;
        ++given;
        if (!out(key, record)) stopped = true;
        return !stopped;
    });
    if (stopped) return {};
    if (!walked || given != m_keys) return SortError{kTreeChanged, "index tree changed during the rebuild"};
    return {};
}

}  // namespace vcdx::index
