// External run sort (see sort_runs.h).
#include "sort_runs.h"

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

RunSorter::RunSorter(std::size_t keyLength, std::size_t runBytes, std::string directory)
    : m_keyLength(keyLength), m_itemSize(keyLength + 4), m_directory(std::move(directory)) {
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
    const std::size_t perPiece = std::max<std::size_t>(kWritePiece / m_itemSize, 1);
    std::vector<uint8_t> piece(perPiece * m_itemSize);
    for (std::size_t first = 0; first < items; first += perPiece) {
        const std::size_t count = std::min<std::size_t>(perPiece, items - first);
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(&piece[i * m_itemSize], &m_run[m_order[first + i].item * m_itemSize], m_itemSize);
        if (!m_file->writeAt((m_written + first) * m_itemSize, piece.data(), count * m_itemSize))
            return fail(kIoError, "sort work file not written");
    }
    m_runs.push_back(Run{m_written, items});
    m_written += items;
    m_run.clear();
    m_order.clear();
    return {};
}

SortError RunSorter::finish(const std::function<bool(const uint8_t*, uint32_t)>& out) {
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
    const std::size_t bufferItems = std::max<std::size_t>(kMergeBytes / m_runs.size() / m_itemSize, 10);
    struct Cursor {
        std::vector<uint8_t> buffer;
        std::size_t at = 0, filled = 0;  // items
        uint64_t next = 0, left = 0;     // items in the file still to read
    };
    std::vector<Cursor> cursors(m_runs.size());
    auto refill = [&](Cursor& c) -> bool {
        const std::size_t items = static_cast<std::size_t>(std::min<uint64_t>(bufferItems, c.left));
        c.buffer.resize(items * m_itemSize);
        const auto got = m_file->readAt(c.next * m_itemSize, c.buffer.data(), c.buffer.size());
        if (!got || *got != c.buffer.size()) return false;
        c.next += items;
        c.left -= items;
        c.at = 0;
        c.filled = items;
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
        cursors[r].next = m_runs[r].offset;
        cursors[r].left = m_runs[r].items;
        if (!refill(cursors[r])) return fail(kIoError, "sort work file not read");
        if (cursors[r].filled) heap.push_back(Head{prefixOf(cursors[r].buffer.data(), head), cursors[r].buffer.data(), r});
    }
    std::make_heap(heap.begin(), heap.end(), [&less](const Head& a, const Head& b) { return less(b, a); });
    while (!heap.empty()) {
        Head& top = heap[0];
        if (!out(top.item, readBe32(top.item + m_keyLength))) return {};
        Cursor& c = cursors[top.run];
        if (++c.at == c.filled) {
            if (c.left == 0) {
                top = heap.back();
                heap.pop_back();
                if (!heap.empty()) siftDown();
                continue;
            }
            if (!refill(c)) return fail(kIoError, "sort work file not read");
        }
        top.item = &c.buffer[c.at * size];
        top.prefix = prefixOf(top.item, head);
        siftDown();
    }
    return {};
}

}  // namespace vcdx::index
