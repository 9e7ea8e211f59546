// External run sort (see sort_runs.h).
#include "sort_runs.h"

#include "compact_leaf.h"
#include "index_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numeric>
#include <utility>

namespace vcdx::index {

namespace {
constexpr int16_t kCreateError = 1600;
constexpr int16_t kTooManyRuns = 5800;
constexpr int16_t kIoError = 2102;

SortError fail(int16_t code, std::string text) { return SortError{code, std::move(text)}; }

// An item's first `head` bytes (at most 8) as a big-endian integer, so that
// integers order as the bytes do.
uint64_t prefixOf(const uint8_t* item, std::size_t head) {
    if (head == 8) return (uint64_t{readBe32(item)} << 32) | readBe32(item + 4);
    uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < head ? item[b] : 0);
    return prefix;
}
}  // namespace

RunSorter::RunSorter(std::size_t keyLength, std::size_t runBytes, std::string directory, int pad)
    : m_keyLength(keyLength), m_itemSize(keyLength + 4), m_pad(pad), m_lengthBytes(keyLength > 255 ? 2 : 1),
      m_directory(std::move(directory)) {
    // The order entries and the radix sort's second copy of them count
    // against the run's memory.
    m_runItems = std::max<std::size_t>(runBytes / (m_itemSize + 2 * sizeof(SortEntry)), 16);
}

RunSorter::~RunSorter() { removeWorkFile(); }

void RunSorter::removeWorkFile() {
    m_file.reset();  // closed first: an open file cannot be removed everywhere
    if (!m_path.empty()) {
        std::remove(m_path.c_str());
        m_path.clear();
    }
}

SortError RunSorter::add(const uint8_t* key, uint32_t record) {
    const std::size_t at = m_run.size();
    // Room for a whole run is taken at once (a small sort grows to it), so
    // that adding an item is a copy and no reallocation.
    if (at == 0) m_run.reserve(std::min(m_runItems, std::size_t{4096}) * m_itemSize);
    else if (at == m_run.capacity()) m_run.reserve(std::min(2 * at, m_runItems * m_itemSize));
    m_run.resize(at + m_itemSize);
    uint8_t* item = m_run.data() + at;
    std::memcpy(item, key, m_keyLength);
    writeBe32(item + m_keyLength, record);
    if (at + m_itemSize >= m_runItems * m_itemSize) return spill();
    return {};
}

void RunSorter::sortRun() {
    // Items stay where they were added; an order of (first 8 bytes, item)
    // entries is sorted instead: a radix sort on the 8 bytes, then each
    // group of equal first bytes sorted on the rest of its items. The
    // record number ends each item (big-endian), so equal keys keep their
    // add order.
    const std::size_t items = m_run.size() / m_itemSize;
    const uint8_t* base = m_run.data();
    const std::size_t size = m_itemSize;
    const std::size_t head = std::min<std::size_t>(8, size);
    m_order.resize(items);
    m_spare.resize(items);
    // Digits of 11 bits: six passes cover the 8 bytes. One pass counts all
    // six digits; a digit every entry shares needs no pass.
    constexpr unsigned kDigitBits = 11, kDigits = 6;
    constexpr uint64_t kDigitMask = (1u << kDigitBits) - 1;
    std::vector<uint32_t> counts(std::size_t{kDigits} << kDigitBits, 0);
    for (std::size_t i = 0; i < items; ++i) {
        const uint64_t prefix = prefixOf(base + i * size, head);
        m_order[i] = SortEntry{prefix, static_cast<uint32_t>(i)};
        for (unsigned d = 0; d < kDigits; ++d) ++counts[(d << kDigitBits) + ((prefix >> (kDigitBits * d)) & kDigitMask)];
    }
    for (unsigned d = 0; d < kDigits; ++d) {
        uint32_t* count = &counts[std::size_t{d} << kDigitBits];
        if (std::find(count, count + (std::size_t{1} << kDigitBits), static_cast<uint32_t>(items)) !=
            count + (std::size_t{1} << kDigitBits))
            continue;
        uint32_t at = 0;
        for (std::size_t v = 0; v <= kDigitMask; ++v) at += std::exchange(count[v], at);
        for (const SortEntry& e : m_order) m_spare[count[(e.prefix >> (kDigitBits * d)) & kDigitMask]++] = e;
        m_order.swap(m_spare);
    }
    if (size == head) return;
    const auto rest = [base, size, head](const SortEntry& a, const SortEntry& b) {
        return std::memcmp(base + a.item * size + head, base + b.item * size + head, size - head) < 0;
    };
    for (std::size_t first = 0; first < items;) {
        std::size_t last = first + 1;
        while (last < items && m_order[last].prefix == m_order[first].prefix) ++last;
        if (last - first > 1) std::sort(m_order.begin() + first, m_order.begin() + last, rest);
        first = last;
    }
}

SortError RunSorter::openWorkFile() {
    const unsigned base = static_cast<unsigned>(std::time(nullptr) % 1'000'000);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "66%06u", (base + attempt) % 1'000'000);
        const std::string path = (m_directory.empty() ? std::string() : m_directory + "/") + name;
        // Never take over a file that exists already.
        if ((m_file = os::File::open(path, os::Disposition::CreateNew, os::Share::Exclusive, false)) != nullptr) {
            m_path = path;
            return {};
        }
    }
    return fail(kCreateError, "sort work file");
}

std::size_t RunSorter::encode(const uint8_t* item, uint8_t* out) const {
    const std::size_t kept =
        m_pad < 0 ? m_keyLength : m_keyLength - trailingPad(item, m_keyLength, static_cast<uint8_t>(m_pad));
    out[0] = static_cast<uint8_t>(kept);
    if (m_lengthBytes == 2) out[1] = static_cast<uint8_t>(kept >> 8);
    std::memcpy(out + m_lengthBytes, item, kept);
    std::memcpy(out + m_lengthBytes + kept, item + m_keyLength, 4);
    return m_lengthBytes + kept + 4;
}

SortError RunSorter::spill() {
    if (m_run.empty()) return {};
    if (m_runs.size() >= kMaxRuns) return fail(kTooManyRuns, "");
    if (!m_file) {
        SortError error = openWorkFile();
        if (!error.isOk()) return error;
    }
    sortRun();
    const uint64_t items = m_run.size() / m_itemSize;
    // Written in pieces of whole items, at most kWritePiece bytes each.
    std::vector<uint8_t> piece(std::max(kWritePiece, m_lengthBytes + m_itemSize));
    std::size_t filled = 0;
    uint64_t at = m_written;
    const auto write = [&] {
        const bool ok = m_file->writeAt(at, piece.data(), filled);
        at += filled;
        filled = 0;
        return ok;
    };
    for (std::size_t i = 0; i < items; ++i) {
        if (piece.size() - filled < m_lengthBytes + m_itemSize && !write())
            return fail(kIoError, "sort work file not written");
        filled += encode(&m_run[m_order[i].item * m_itemSize], piece.data() + filled);
    }
    if (filled > 0 && !write()) return fail(kIoError, "sort work file not written");
    m_runs.push_back(Run{m_written, at - m_written, items});
    m_written = at;
    m_run.clear();
    m_order.clear();
    return {};
}

SortError RunSorter::finish(const KeyOut& out) {
    struct Cleanup {
        RunSorter& sorter;
        ~Cleanup() { sorter.removeWorkFile(); }
    } cleanup{*this};

    if (m_runs.empty()) {  // everything fits one run: no work file at all
        sortRun();
        std::vector<SortEntry>().swap(m_spare);
        for (const SortEntry& entry : m_order) {
            const uint8_t* item = &m_run[entry.item * m_itemSize];
            if (!out(item, readBe32(item + m_keyLength))) return {};
        }
        return {};
    }
    SortError error = spill();
    if (!error.isOk()) return error;
    std::vector<uint8_t>().swap(m_run);
    std::vector<SortEntry>().swap(m_order);
    std::vector<SortEntry>().swap(m_spare);

    // Each run gets an equal share of the merge memory, at least 10 items.
    const std::size_t widest = m_lengthBytes + m_itemSize;
    const std::size_t bufferBytes = std::max<std::size_t>(kMergeBytes / m_runs.size(), 10 * widest);
    struct Cursor {
        std::vector<uint8_t> raw;       // bytes read from the run
        std::size_t at = 0, filled = 0; // in raw
        uint64_t next = 0, left = 0;    // bytes in the file still to read
        uint64_t items = 0;             // items still to take
        std::vector<uint8_t> item;      // the current item, its key filled out again
    };
    std::vector<Cursor> cursors(m_runs.size());
    // The next item of a run into its cursor's item; false when the file
    // does not give it whole.
    auto take = [&](Cursor& c) -> bool {
        const auto have = [&c] { return c.filled - c.at; };
        const auto refill = [&]() -> bool {
            std::memmove(c.raw.data(), c.raw.data() + c.at, have());
            c.filled = have();
            c.at = 0;
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(c.raw.size() - c.filled, c.left));
            if (want == 0) return false;
            const auto got = m_file->readAt(c.next, c.raw.data() + c.filled, want);
            if (!got || *got != want) return false;
            c.next += want;
            c.left -= want;
            c.filled += want;
            return true;
        };
        if (have() < m_lengthBytes && (!refill() || have() < m_lengthBytes)) return false;
        const uint8_t* lead = c.raw.data() + c.at;
        const std::size_t kept = m_lengthBytes == 2 ? lead[0] | (lead[1] << 8) : lead[0];
        if (kept > m_keyLength || (kept < m_keyLength && m_pad < 0)) return false;
        const std::size_t size = m_lengthBytes + kept + 4;
        if (have() < size && (!refill() || have() < size)) return false;
        const uint8_t* in = c.raw.data() + c.at + m_lengthBytes;
        std::memcpy(c.item.data(), in, kept);
        if (kept < m_keyLength) std::memset(c.item.data() + kept, static_cast<uint8_t>(m_pad), m_keyLength - kept);
        std::memcpy(c.item.data() + m_keyLength, in + kept, 4);
        c.at += size;
        --c.items;
        return true;
    };
    // A heap of the runs' current items, each with its first 8 bytes as
    // one integer so that most comparisons need no memcmp; the top is
    // replaced in place by its run's next item.
    struct Head {
        uint64_t prefix;
        const uint8_t* item;
        std::size_t run;
    };
    const std::size_t size = m_itemSize;
    const std::size_t head = std::min<std::size_t>(8, size);
    const auto less = [size, head](const Head& a, const Head& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return std::memcmp(a.item + head, b.item + head, size - head) < 0;
    };
    std::vector<Head> heap;
    heap.reserve(m_runs.size());
    const auto siftDown = [&] {
        std::size_t at = 0;
        const Head moving = heap[0];
        for (std::size_t child; (child = 2 * at + 1) < heap.size(); at = child) {
            if (child + 1 < heap.size() && less(heap[child + 1], heap[child])) ++child;
            if (!less(heap[child], moving)) break;
            heap[at] = heap[child];
        }
        heap[at] = moving;
    };
    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        Cursor& c = cursors[r];
        c.raw.resize(bufferBytes);
        c.item.resize(m_itemSize);
        c.next = m_runs[r].offset;
        c.left = m_runs[r].bytes;
        c.items = m_runs[r].items;
        if (c.items == 0) continue;
        if (!take(c)) return fail(kIoError, "sort work file not read");
        heap.push_back(Head{prefixOf(c.item.data(), head), c.item.data(), r});
    }
    std::make_heap(heap.begin(), heap.end(), [&less](const Head& a, const Head& b) { return less(b, a); });
    while (!heap.empty()) {
        Head& top = heap[0];
        if (!out(top.item, readBe32(top.item + m_keyLength))) return {};
        Cursor& c = cursors[top.run];
        if (c.items == 0) {
            top = heap.back();
            heap.pop_back();
            if (!heap.empty()) siftDown();
            continue;
        }
        if (!take(c)) return fail(kIoError, "sort work file not read");
        top.prefix = prefixOf(top.item, head);
        siftDown();
    }
    return {};
}

}  // namespace vcdx::index
