// A write-back cache of 1024-byte blocks of one file, for files no other
// machine writes (exclusive opens and local shared ones). It tracks the file
// size itself, so appends beyond the end stay in memory until a flush.
//
// Layout: slot 0 always holds block 0 (the table header, rewritten on every
// append); block b > 0 lives in slot 1 + ((b - 1) mod M). Blocks 0..M thus
// sit in consecutive slots, so runs of neighbouring dirty blocks go to disk
// in one write and read-ahead fills neighbouring slots in one read. M starts
// at the file's size in blocks, between 8 and the read-ahead size, and
// doubles whenever a miss would evict a block, except on a miss that
// continues a sequential run once M covers a full read-ahead: a scan or a
// bulk load streams through the slots it has instead of growing. Every file
// may grow to kBaseSlots; beyond that only while all caches of the process
// together stay within one budget (a share of physical memory, capped), so
// that a large file read at random is held whole where memory allows, and
// memory stays bounded however many files are open.
//
// Growth past kBaseSlots waits until misses keep asking for blocks the
// cache held before (kRereadsToGrow of them): a working set larger than the
// cache. A pass that meets each block once, such as visiting scattered
// records in record order, gains nothing from memory it would fill once.
//
// A miss away from the last read also brings in the neighbours of its block
// that have no slot content yet (up to kColdRun blocks, aligned), so a cold
// cache fills in few reads; a full cache reads just the block it lacks.
#pragma once

#include "os/file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace vcdx {

// memcpy kept out of line. Inlined where the length is known to be below a
// bound (a record, a block), the compiler expands it into "rep movs", which
// profiles showed several times slower than the library's copy for the few
// hundred bytes of a record.
void copyBytes(void* to, const void* from, std::size_t length);

class BlockCache {
public:
    static constexpr std::size_t kBlockSize = 1024;
    static constexpr std::size_t kBaseSlots = 4096;   // 4 MiB any file may have
    static constexpr std::size_t kMaxReadAhead = 256; // blocks per read while scanning
    static constexpr std::size_t kColdRun = 32;       // blocks per read into empty slots
    static constexpr uint32_t kRereadsToGrow = 512;   // misses on blocks held before

    explicit BlockCache(uint64_t fileSize);
    ~BlockCache();
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Bytes all caches of the process may hold together once past
    // kBaseSlots each. setBudget(0) goes back to the default: a quarter of
    // physical memory, at least 64 MiB and at most 384 MiB.
    static uint64_t budget();
    static void setBudget(uint64_t bytes);
    // Bytes of block storage all caches hold now.
    static uint64_t heldBytes();
    // Blocks this cache has room for (M + 1).
    std::size_t slots() const { return m_slots + 1; }

    uint64_t size() const { return m_size; }

    // Reads up to `length` bytes at `offset` (fewer at the end of the file).
    std::optional<std::size_t> read(os::File& file, uint64_t offset, void* out, std::size_t length) {
        // Records straddle block boundaries often, so the fast path takes
        // any request within two neighbouring cached blocks.
        const uint64_t block = offset / kBlockSize;
        const std::size_t within = static_cast<std::size_t>(offset % kBlockSize);
        if (within + length <= 2 * kBlockSize && offset + length <= m_size) {
            const std::size_t slot = slotOf(block);
            if (m_tags[slot] == block + 1) {
                const std::size_t first = within + length <= kBlockSize ? length : kBlockSize - within;
                copyBytes(out, m_data.get() + slot * kBlockSize + within, first);
                if (first == length) return length;
                const std::size_t next = slotOf(block + 1);
                if (m_tags[next] == block + 2) {
                    copyBytes(static_cast<uint8_t*>(out) + first, m_data.get() + next * kBlockSize, length - first);
                    return length;
                }
            }
        }
        return readSlow(file, offset, out, length);
    }

    // Writes `length` bytes at `offset` into the cache, growing the size.
    bool write(os::File& file, uint64_t offset, const void* data, std::size_t length) {
        const uint64_t block = offset / kBlockSize;
        const std::size_t within = static_cast<std::size_t>(offset % kBlockSize);
        if (within + length <= 2 * kBlockSize) {
            const std::size_t slot = slotOf(block);
            if (m_tags[slot] == block + 1) {
                const std::size_t first = within + length <= kBlockSize ? length : kBlockSize - within;
                const std::size_t next = first == length ? slot : slotOf(block + 1);
                if (first == length || m_tags[next] == block + 2) {
                    copyBytes(m_data.get() + slot * kBlockSize + within, data, first);
                    m_dirty[slot] = 1;
                    if (first != length) {
                        copyBytes(m_data.get() + next * kBlockSize, static_cast<const uint8_t*>(data) + first,
                                    length - first);
                        m_dirty[next] = 1;
                    }
                    if (offset + length > m_size) m_size = offset + length;
                    return true;
                }
            }
        }
        return writeSlow(file, offset, data, length);
    }

    // Cuts the file at `newSize`, dropping cached bytes beyond it.
    bool truncate(os::File& file, uint64_t newSize);
    // Writes every changed block (up to the tracked size) through `file`;
    // with `drop`, empties the cache afterwards.
    bool flush(os::File& file, bool drop);

private:
    std::size_t slotOf(uint64_t block) const {
        return block == 0 ? 0 : 1 + static_cast<std::size_t>((block - 1) & (m_slots - 1));
    }
    std::optional<std::size_t> readSlow(os::File& file, uint64_t offset, void* out, std::size_t length);
    bool writeSlow(os::File& file, uint64_t offset, const void* data, std::size_t length);
    // Makes `block` present; reads it (and neighbours while scanning) from
    // the file unless `overwriteWhole` says the caller replaces it all.
    std::optional<std::size_t> load(os::File& file, uint64_t block, bool overwriteWhole);
    bool writeBackRun(os::File& file, std::size_t firstSlot);
    // Whether doubling M keeps this cache within kBaseSlots or the budget.
    bool mayGrow() const;
    void grow();
    // Counts a miss on `block` that was loaded before and marks blocks
    // [first, first + count) as loaded.
    void noteMiss(uint64_t block, uint64_t first, std::size_t count);

    std::size_t m_slots = 8;             // M: slots for blocks >= 1 (a power of two)
    std::unique_ptr<uint8_t[]> m_data;   // (M + 1) x kBlockSize bytes
    std::unique_ptr<uint64_t[]> m_tags;  // block number + 1 per slot, 0 = empty
    std::unique_ptr<uint8_t[]> m_dirty;  // 1 = slot changed since last written
    uint64_t m_size;                     // file size including unwritten blocks
    uint64_t m_nextSequential = 0;       // block after the last one read from disk
    std::size_t m_readAhead = 1;         // blocks to read on the next sequential miss
    std::unique_ptr<uint64_t[]> m_held;  // a bit per block once loaded (first m_heldWords words)
    std::size_t m_heldWords = 0;
    uint32_t m_rereads = 0;              // misses on blocks loaded before
};

}  // namespace vcdx
