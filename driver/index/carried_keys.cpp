// Keys carried over from an old tree (see carried_keys.h).
#include "carried_keys.h"

#include "tree_node.h"

#include <cstring>

namespace vcdx::index {

namespace {

constexpr std::size_t kMaxDepth = 40;  // levels of a sound tree, with room to spare
constexpr int16_t kTreeChanged = 2102;

uint64_t scramble(uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// A 64-bit hash of a key and its record. Keys of one order have one length
// and one pad, so the bytes before the trailing pad, with their count, say
// all of a key: most keys of a text field are more pad than text. The
// words go alternately
// into two lanes (which the processor works on side by side), each word
// multiplied in and turned so that its high bits reach the next multiply;
// the lanes and the record are then scrambled together, so that entries
// differing anywhere hash apart all over (and a sum of them cannot cancel
// a key against a record).
uint64_t entryHash(const uint8_t* key, std::size_t keyLength, uint8_t pad, uint32_t record) {
    const std::size_t length = keyLength - trailingPad(key, keyLength, pad);
    auto lane = [](uint64_t h, uint64_t word) { return std::rotl((h ^ word) * 0x9E3779B97F4A7C15ull, 29); };
    uint64_t a = 0x243F6A8885A308D3ull ^ length;
    uint64_t b = 0x13198A2E03707344ull;
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        uint64_t first, second;
        std::memcpy(&first, key + i, 8);
        std::memcpy(&second, key + i + 8, 8);
        a = lane(a, first);
        b = lane(b, second);
    }
    if (i + 8 <= length) {
        uint64_t word;
        std::memcpy(&word, key + i, 8);
        a = lane(a, word);
        i += 8;
    }
    if (i < length) {
        // The last bytes as one whole load where the key has room behind
        // them: a copy of a varying length would cost more than the rest.
        const std::size_t rest = length - i;
        uint64_t word = 0;
        if (i + 8 <= keyLength) {
            std::memcpy(&word, key + i, 8);
            const uint64_t ours = (uint64_t{1} << (8 * rest)) - 1;
            word &= std::endian::native == std::endian::little ? ours : ~(~uint64_t{0} >> (8 * rest));
        } else {
            for (std::size_t k = 0; k < rest; ++k) word = (word << 8) | key[i + k];
        }
        b = lane(b, word);
    }
    return scramble(scramble(a ^ std::rotl(b, 32)) ^ record);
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

// The kept entries of an old tree, renumbered, in its leaf order; each must
// come after the one before in sorted order. False on an entry of no old
// record, an entry out of order, or a tree that cannot be walked.
template <typename Visit>
bool walkKept(PageSource& source, uint32_t root, std::size_t keyLength, uint8_t pad,
              const RecordRenumbering& renumbering, Visit&& visit) {
    std::vector<uint8_t> previous(keyLength);
    uint32_t previousRecord = 0;
    return walkLeaves(source, root, keyLength, pad, [&](const uint8_t* key, uint32_t former) {
        if (former == 0 || former > renumbering.oldCount()) return false;
        const uint32_t record = renumbering.newNumber(former);
        if (record == 0) return true;  // a record that went
        if (previousRecord != 0) {
            const int c = std::memcmp(previous.data(), key, keyLength);
            if (c > 0 || (c == 0 && previousRecord >= record)) return false;
        }
        std::memcpy(previous.data(), key, keyLength);
        previousRecord = record;
        return visit(key, record);
    });
}

}  // namespace

RecordRenumbering::RecordRenumbering(uint32_t oldCount)
    : m_oldCount(oldCount), m_bits(oldCount / 64 + 1, 0), m_before(oldCount / 64 + 1, 0) {}

void RecordRenumbering::keep(uint32_t former, uint32_t record) {
    if (former <= m_lastFormer || former > m_oldCount || record != m_kept + 1) {
        m_usable = false;
        return;
    }
    // Words up to this one count the records kept before it; later keeps
    // in this word do not change that.
    const std::size_t word = former / 64;
    for (; m_counted <= word; ++m_counted) m_before[m_counted] = m_kept;
    m_bits[word] |= uint64_t{1} << (former % 64);
    m_lastFormer = former;
    ++m_kept;
}

void CarriedKeys::add(uint32_t record, const uint8_t* key) {
    if (record != m_records + 1) m_usable = false;
    m_records = record;
    if (!key) return;
    m_sum += entryHash(key, m_keyLength, m_pad, record);
    ++m_keys;
}

bool CarriedKeys::verify(PageSource& source, uint32_t root, const RecordRenumbering& renumbering) const {
    if (!m_usable || !renumbering.usable() || m_records != renumbering.kept()) return false;
    uint64_t sum = 0;
    uint64_t seen = 0;
    const bool walked = walkKept(source, root, m_keyLength, m_pad, renumbering, [&](const uint8_t* key, uint32_t record) {
        sum += entryHash(key, m_keyLength, m_pad, record);
        return ++seen <= m_keys;
    });
    return walked && seen == m_keys && sum == m_sum;
}

SortError CarriedKeys::replay(PageSource& source, uint32_t root, const RecordRenumbering& renumbering,
                              const KeyOut& out) const {
    uint64_t given = 0;
    bool stopped = false;
    const bool walked = walkKept(source, root, m_keyLength, m_pad, renumbering, [&](const uint8_t* key, uint32_t record) {
        if (++given > m_keys) return false;
        stopped = !out(key, record);
        return !stopped;
    });
    if (stopped) return {};
    if (!walked || given != m_keys) return SortError{kTreeChanged, "index tree changed during the rebuild"};
    return {};
}

}  // namespace vcdx::index
