// A bitmap of record numbers, one bit per record: record n is bit
// 0x80 >> ((n - 1) % 8) of byte (n - 1) / 8. Query results, the second
// bitmap and the saved bitmaps of the engine are all of this kind; the
// bytes are what bitmap files hold.
#pragma once

#include "status.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcdx {

class QueryBitmap {
public:
    // The size made for a table of `count` records: room for 1024 appended
    // records beyond them.
    static std::size_t bytesFor(uint32_t count) { return count / 8 + 128; }

    QueryBitmap() = default;
    explicit QueryBitmap(std::size_t bytes, bool ones = false) : m_bytes(bytes, ones ? 0xFF : 0x00) {}

    std::size_t size() const { return m_bytes.size(); }
    bool test(uint32_t record) const {
        if (record == 0) return false;
        const std::size_t byte = (record - 1) / 8;
        return byte < m_bytes.size() && (m_bytes[byte] & mask(record)) != 0;
    }
    // Sets or clears a record's bit, growing the bitmap when the record lies
    // beyond it (an append after the bitmap was made).
    void set(uint32_t record, bool on);
    // Sets the bits of `n` records. Record 0 and records beyond the bitmap
    // are passed over: keys that name them (a damaged or stale order) stand
    // for no record of the table.
    void setRecords(const uint32_t* records, std::size_t n) {
        uint8_t* bytes = m_bytes.data();
        const uint64_t limit = uint64_t{m_bytes.size()} * 8;
        for (std::size_t i = 0; i < n; ++i) {
            const uint32_t r = records[i];
            if (r != 0 && r - 1u < limit) bytes[(r - 1) / 8] = static_cast<uint8_t>(bytes[(r - 1) / 8] | mask(r));
        }
    }

    // Calls visit(record) for the set bits among records 1 to `count`, in
    // record order, until it returns false; false then, true otherwise.
    // Empty stretches are passed over eight bytes at a time.
    template <class Visit>
    bool forEachSet(uint32_t count, Visit&& visit) const {
        const std::size_t used = std::min<std::size_t>((std::size_t{count} + 7) / 8, m_bytes.size());
        const uint8_t* bytes = m_bytes.data();
        for (std::size_t i = 0; i < used; i += 8) {
            // Record (i * 8 + 1) in the top bit, the bitmap's own order.
            uint64_t word = 0;
            if (i + 8 <= used) {
                for (std::size_t b = 0; b < 8; ++b) word |= uint64_t{bytes[i + b]} << (56 - 8 * b);
            } else {
                for (std::size_t b = 0; i + b < used; ++b) word |= uint64_t{bytes[i + b]} << (56 - 8 * b);
            }
            while (word) {
                const int lead = std::countl_zero(word);
                const uint64_t record = i * 8 + static_cast<uint64_t>(lead) + 1;
                if (record > count) return true;
                if (!visit(static_cast<uint32_t>(record))) return false;
                word &= ~(uint64_t{1} << (63 - lead));
            }
        }
        return true;
    }

    void fill(bool ones);
    void invert();
    // Byte-wise combinations; the shorter operand counts as zeros beyond
    // its end and the result takes the longer size.
    void andWith(const QueryBitmap& other);
    void orWith(const QueryBitmap& other);
    void xorWith(const QueryBitmap& other);
    // Clears the bits of every record after `count`, so that an inverted
    // bitmap does not hold records that do not exist.
    void clearAfter(uint32_t count);
    // Set bits among records 1 to `count`.
    uint32_t countUpTo(uint32_t count) const;

    std::vector<uint8_t>& bytes() { return m_bytes; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    // Bitmap files: the bytes as they are, nothing else. Writing creates the
    // file anew (1600 with the name when it cannot). Reading gives a bitmap
    // of the larger of the file's size and `minimum` bytes; an empty file
    // is 2300, an unreadable one 1800 or 2100.
    Status writeFile(const std::string& path) const;
    static Status readFile(const std::string& path, std::size_t minimum, QueryBitmap& out);

private:
    static uint8_t mask(uint32_t record) { return static_cast<uint8_t>(0x80u >> ((record - 1) % 8)); }
    std::vector<uint8_t> m_bytes;
};

}  // namespace vcdx
