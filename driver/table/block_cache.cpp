// The block cache's slow paths: misses, read-ahead, coalesced write-back,
// growth and flushing.
#include "block_cache.h"

#include <algorithm>
#include <atomic>

namespace vcdx {
namespace {

std::atomic<uint64_t> g_heldBytes{0};
std::atomic<uint64_t> g_budget{0}; // 0 = not set: the default

uint64_t defaultBudget() {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    const uint64_t quarter = os::physicalMemory() / 4;
    return std::clamp<uint64_t>(quarter, 64 * kMiB, 384 * kMiB);
}

uint64_t bytesOf(std::size_t slots) { return uint64_t{slots + 1} * BlockCache::kBlockSize; }

std::unique_ptr<uint8_t[]> zeroed(std::size_t bytes) { return std::make_unique<uint8_t[]>(bytes); }

// Block bytes are only read once a tag says they were loaded or written, so
// they start uninitialised: zeroing megabytes per open showed in profiles.
std::unique_ptr<uint8_t[]> blockArray(std::size_t slots) {
    return std::make_unique_for_overwrite<uint8_t[]>(slots * BlockCache::kBlockSize);
}

// Slots for blocks >= 1 of a file of `size` bytes: enough for all of a small
// file, one full read-ahead for a large one.
std::size_t initialSlots(uint64_t size) {
    const uint64_t blocks = size / BlockCache::kBlockSize + 1;
    std::size_t slots = 8;
    while (slots < BlockCache::kMaxReadAhead && slots < blocks) slots *= 2;
    return slots;
}

}  // namespace

BlockCache::BlockCache(uint64_t fileSize)
    : m_slots(initialSlots(fileSize)),
      m_data(blockArray(m_slots + 1)),
      m_tags(std::make_unique<uint64_t[]>(m_slots + 1)),
      m_dirty(zeroed(m_slots + 1)),
      m_size(fileSize) {
    g_heldBytes += bytesOf(m_slots);
}

BlockCache::~BlockCache() { g_heldBytes -= bytesOf(m_slots); }

uint64_t BlockCache::budget() {
    const uint64_t set = g_budget.load();
    if (set != 0) return set;
    static const uint64_t fallback = defaultBudget();
    return fallback;
}

void BlockCache::setBudget(uint64_t bytes) { g_budget = bytes; }

uint64_t BlockCache::heldBytes() { return g_heldBytes.load(); }

bool BlockCache::mayGrow() const {
    const std::size_t doubled = m_slots * 2;
    if (doubled <= kBaseSlots) return true;
    if (m_rereads < kRereadsToGrow) return false;
    return g_heldBytes.load() - bytesOf(m_slots) + bytesOf(doubled) <= budget();
}

void BlockCache::noteMiss(uint64_t block, uint64_t first, std::size_t count) {
    // Only files beyond the base size can grow past it; smaller ones keep
    // no record.
    const uint64_t blocks = m_size / kBlockSize + 1;
    if (blocks <= kBaseSlots) return;
    const uint64_t last = first + count;
    if ((last + 63) / 64 > m_heldWords) {
        const std::size_t words = static_cast<std::size_t>(std::max<uint64_t>((last + 63) / 64, (blocks + 63) / 64));
        auto wider = std::make_unique<uint64_t[]>(words);
        if (m_heldWords) std::copy(m_held.get(), m_held.get() + m_heldWords, wider.get());
        m_held = std::move(wider);
        m_heldWords = words;
    }
    if (m_held[block / 64] >> (block % 64) & 1) ++m_rereads;
    for (uint64_t b = first; b < last; ++b) m_held[b / 64] |= uint64_t{1} << (b % 64);
}

std::optional<std::size_t> BlockCache::readSlow(os::File& file, uint64_t offset, void* out, std::size_t length) {
    if (offset >= m_size) return std::size_t{0};
    length = static_cast<std::size_t>(std::min<uint64_t>(length, m_size - offset));
    auto* dst = static_cast<uint8_t*>(out);
    std::size_t done = 0;
    while (done < length) {
        const uint64_t pos = offset + done;
        const uint64_t block = pos / kBlockSize;
        const std::size_t within = static_cast<std::size_t>(pos % kBlockSize);
        const std::size_t take = std::min(kBlockSize - within, length - done);
        auto slot = load(file, block, false);
        if (!slot) return std::nullopt;
        copyBytes(dst + done, m_data.get() + *slot * kBlockSize + within, take);
        done += take;
    }
    return done;
}

bool BlockCache::writeSlow(os::File& file, uint64_t offset, const void* data, std::size_t length) {
    const auto* src = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < length) {
        const uint64_t pos = offset + done;
        const uint64_t block = pos / kBlockSize;
        const std::size_t within = static_cast<std::size_t>(pos % kBlockSize);
        const std::size_t take = std::min(kBlockSize - within, length - done);
        auto slot = load(file, block, within == 0 && take == kBlockSize);
        if (!slot) return false;
        copyBytes(m_data.get() + *slot * kBlockSize + within, src + done, take);
        m_dirty[*slot] = 1;
        // The size grows with each block written, not after the last: the
        // next block's load may evict and write back this one, and bytes
        // past a stale size would be dropped while the block goes clean.
        m_size = std::max<uint64_t>(m_size, pos + take);
        done += take;
    }
    return true;
}

std::optional<std::size_t> BlockCache::load(os::File& file, uint64_t block, bool overwriteWhole) {
    std::size_t slot = slotOf(block);
    if (m_tags[slot] == block + 1) return slot;
    const bool streaming = block == m_nextSequential && m_slots >= kMaxReadAhead;
    if (m_tags[slot] != 0 && !streaming && mayGrow()) {
        grow();
        slot = slotOf(block);
        if (m_tags[slot] == block + 1) return slot;
    }

    // Which blocks to bring in: more while the reads run sequentially, the
    // empty neighbours within the block's aligned run otherwise; never
    // past the end of the slot array or the file, nor over a slot that
    // already holds its block.
    const uint64_t blocksInFile = (m_size + kBlockSize - 1) / kBlockSize;
    uint64_t first = block;
    std::size_t count = 1;
    if (!overwriteWhole) {
        const bool sequential = block == m_nextSequential;
        m_readAhead = sequential ? std::min(m_readAhead * 2, kMaxReadAhead) : 1;
        if (sequential) {
            while (count < m_readAhead && slot + count <= m_slots && block + count < blocksInFile &&
                   m_tags[slot + count] != block + count + 1)
                ++count;
        } else if (block > 0) {
            const uint64_t runFirst = block - (block - 1) % kColdRun;
            while (first > runFirst && slotOf(first - 1) + 1 == slotOf(first) && m_tags[slotOf(first - 1)] == 0)
                --first;
            const uint64_t runEnd = runFirst + kColdRun;
            while (block + count < runEnd && slot + count <= m_slots && block + count < blocksInFile &&
                   m_tags[slot + count] == 0)
                ++count;
        }
    }
    const std::size_t firstSlot = slotOf(first);
    const std::size_t total = static_cast<std::size_t>(block - first) + count;
    noteMiss(block, first, total);
    for (std::size_t i = 0; i < total; ++i) {
        const std::size_t s = firstSlot + i;
        if (m_tags[s] != 0 && m_dirty[s] && !writeBackRun(file, s)) return std::nullopt;
        m_tags[s] = 0;
    }

    uint8_t* dst = m_data.get() + firstSlot * kBlockSize;
    std::size_t got = 0;
    const uint64_t start = first * kBlockSize;
    if (!overwriteWhole && start < m_size) {
        const std::size_t bytes = static_cast<std::size_t>(std::min<uint64_t>(total * kBlockSize, m_size - start));
        auto n = file.readAt(start, dst, bytes);
        if (!n) return std::nullopt;
        got = *n;
    }
    std::memset(dst + got, 0, total * kBlockSize - got);
    for (std::size_t i = 0; i < total; ++i) {
        m_tags[firstSlot + i] = first + i + 1;
        m_dirty[firstSlot + i] = 0;
    }
    m_nextSequential = block + count;
    return slot;
}

bool BlockCache::writeBackRun(os::File& file, std::size_t firstSlot) {
    const uint64_t firstBlock = m_tags[firstSlot] - 1;
    std::size_t end = firstSlot;
    while (end <= m_slots && m_tags[end] == firstBlock + (end - firstSlot) + 1 && m_dirty[end]) ++end;
    const uint64_t start = firstBlock * kBlockSize;
    if (start < m_size) {
        const std::size_t bytes =
            static_cast<std::size_t>(std::min<uint64_t>((end - firstSlot) * kBlockSize, m_size - start));
        if (!file.writeAt(start, m_data.get() + firstSlot * kBlockSize, bytes)) return false;
    }
    std::fill(m_dirty.get() + firstSlot, m_dirty.get() + end, uint8_t{0});
    return true;
}

void BlockCache::grow() {
    // Past the base size a cache goes straight to the size that holds the
    // whole file, or the largest the budget allows: one copy instead of a
    // copy per doubling, and slots never touched cost no memory.
    std::size_t newSlots = m_slots * 2;
    if (newSlots > kBaseSlots) {
        const uint64_t blocks = m_size / kBlockSize + 1;
        const uint64_t held = g_heldBytes.load() - bytesOf(m_slots);
        while (newSlots < blocks && held + bytesOf(newSlots * 2) <= budget()) newSlots *= 2;
    }
    auto data = blockArray(newSlots + 1);
    auto tags = std::make_unique<uint64_t[]>(newSlots + 1);
    auto dirty = zeroed(newSlots + 1);
    const std::size_t oldSlots = m_slots;
    g_heldBytes += bytesOf(newSlots) - bytesOf(oldSlots);
    m_slots = newSlots;
    // With M doubled every block keeps a slot of its own: b - 1 mod 2M
    // separates what b - 1 mod M put together.
    for (std::size_t s = 0; s <= oldSlots; ++s) {
        if (m_tags[s] == 0) continue;
        const std::size_t to = slotOf(m_tags[s] - 1);
        copyBytes(data.get() + to * kBlockSize, m_data.get() + s * kBlockSize, kBlockSize);
        tags[to] = m_tags[s];
        dirty[to] = m_dirty[s];
    }
    m_data = std::move(data);
    m_tags = std::move(tags);
    m_dirty = std::move(dirty);
}

bool BlockCache::truncate(os::File& file, uint64_t newSize) {
    for (std::size_t s = 0; s <= m_slots; ++s) {
        if (m_tags[s] == 0) continue;
        const uint64_t start = (m_tags[s] - 1) * kBlockSize;
        if (start >= newSize) {
            m_tags[s] = 0;
            m_dirty[s] = 0;
        } else if (start + kBlockSize > newSize) {
            // Bytes past the cut must read as zeros if the file grows again.
            const std::size_t keep = static_cast<std::size_t>(newSize - start);
            std::memset(m_data.get() + s * kBlockSize + keep, 0, kBlockSize - keep);
        }
    }
    m_size = newSize;
    return file.truncate(newSize);
}

bool BlockCache::flush(os::File& file, bool drop) {
    bool ok = true;
    for (std::size_t s = 0; s <= m_slots; ++s)
        if (m_tags[s] != 0 && m_dirty[s] && !writeBackRun(file, s)) ok = false;
    // A tracked size beyond every written block (a cut that left a hole is
    // impossible, but an extension by a zero-length gap is) is made real.
    if (ok) {
        auto onDisk = file.size();
        if (!onDisk) ok = false;
        else if (*onDisk < m_size && !file.truncate(m_size)) ok = false;
    }
    if (ok && drop) {
        std::fill(m_tags.get(), m_tags.get() + m_slots + 1, uint64_t{0});
        m_nextSequential = 0;
        m_readAhead = 1;
    }
    return ok;
}

}  // namespace vcdx
