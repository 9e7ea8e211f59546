// Formats and reads the benchmark table's bytes without the driver, for the
// bare limit and for checking what every peer wrote.
#include "table_image.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace bench {
namespace {

// Writes the low byte first, e.g. 225 as 0xE1 then 0x00.
void put16(uint8_t* out, unsigned value) {
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// in[3] is widened before the shift because a byte promotes to int, and a byte of 0x80 or more
// shifted left by 24 would not fit in an int.
uint32_t get32(const uint8_t* in) {
    return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// Copies at most width bytes and pads the rest with spaces, with no terminator; e.g. a 120-byte
// title in the 100-byte TITLE field keeps its first 100 bytes.
void putText(uint8_t* out, const char* text, std::size_t length, int width) {
    const std::size_t n = length < static_cast<std::size_t>(width) ? length : static_cast<std::size_t>(width);
    std::memcpy(out, text, n);
    std::memset(out + n, ' ', width - n);
}

// PRICE as N(8,2): integer digits right-aligned before the point at byte 5.
void putPrice(uint8_t* out, unsigned cents) {
    std::memset(out, ' ', 5);
    unsigned whole = cents / 100;
    // Whole digits are written right to left from byte 4, five at most. For example, 1999 cents
    // gives "   19.99", and 5 cents gives "    0.05" because the do-while writes the zero.
    int at = 4;
    do {
        out[at--] = static_cast<uint8_t>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0 && at >= 0);
    out[5] = '.';
    out[6] = static_cast<uint8_t>('0' + cents / 10 % 10);
    out[7] = static_cast<uint8_t>('0' + cents % 10);
}

}  // namespace

// Byte 0 is 0x03, followed by the year since 1900 (2026 as 126), the month and the day. The count
// goes in bytes 4 to 7, header and record lengths in 8 to 11, 32-byte field descriptors from byte
// 32, and 0x0D at byte 224, the last of the 225.
void formatHeader(uint32_t count, int year, int month, int day, uint8_t* out) {
    std::memset(out, 0, kHeaderLength);
    out[0] = 0x03;
    out[1] = static_cast<uint8_t>(year - 1900);
    out[2] = static_cast<uint8_t>(month);
    out[3] = static_cast<uint8_t>(day);
    put32(out + 4, count);
    put16(out + 8, kHeaderLength);
    put16(out + 10, kRecordLength);
    for (int i = 0; i < kFieldCount; ++i) {
        uint8_t* descriptor = out + 32 + 32 * i;
        // Names are copied without padding; the memset above leaves the rest of each descriptor
        // zero.
        std::memcpy(descriptor, kFields[i].name, std::strlen(kFields[i].name));
        descriptor[11] = static_cast<uint8_t>(kFields[i].type);
        put16(descriptor + 16, static_cast<unsigned>(kFields[i].width));
        // put16 has written the width into bytes 16 and 17, and byte 17 is then set again: to the
        // width's high byte for C and to the decimals otherwise, e.g. PRICE gets 8 and 2.
        descriptor[17] = static_cast<uint8_t>(kFields[i].type == 'C' ? kFields[i].width >> 8 : kFields[i].decimals);
    }
    out[kHeaderLength - 1] = 0x0D;
}

void formatDateDigits(int32_t julian, char* out) {
    int year = 0, month = 0, day = 0;
    civilFromJulian(julian, year, month, day);
    // The year is written as four digits from right to left, so only its last four digits are
    // kept.
    for (int i = 3; i >= 0; --i, year /= 10) out[i] = static_cast<char>('0' + year % 10);
    out[4] = static_cast<char>('0' + month / 10);
    out[5] = static_cast<char>('0' + month % 10);
    out[6] = static_cast<char>('0' + day / 10);
    out[7] = static_cast<char>('0' + day % 10);
}

void formatRecord(const Workload& workload, const Record& r, uint8_t* out) {
    // A space marks the record as not deleted; summariseTableFile counts '*' as deleted.
    out[0] = ' ';
    // TITLE's length comes from r.titleLength, not from a terminator.
    putText(out + kFields[0].offset, workload.title(r), r.titleLength, kFields[0].width);
    const std::string& artist = workload.artist(r);
    putText(out + kFields[1].offset, artist.data(), artist.size(), kFields[1].width);
    const std::string& category = workload.category(r);
    putText(out + kFields[2].offset, category.data(), category.size(), kFields[2].width);
    putPrice(out + kFields[3].offset, r.priceCents);
    formatDateDigits(r.day, reinterpret_cast<char*>(out + kFields[4].offset));
    out[kFields[5].offset] = r.marked ? 'T' : 'F';
}

int64_t priceCents(const uint8_t* record) {
    const uint8_t* p = record + kFields[kPriceField].offset;
    const uint8_t* end = p + kFields[kPriceField].width;
    while (p < end && *p == ' ') ++p;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    int64_t value = 0;
    int decimals = -1;
    // Digits after the point are counted, and reading stops after two of them; bytes other than
    // digits and the point are skipped.
    for (; p < end && decimals < 2; ++p) {
        if (*p == '.') {
            decimals = 0;
        } else if (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (decimals >= 0) ++decimals;
        }
    }
    // Missing decimals are made up with factors of ten, e.g. "   19.99" gives 1999, "    19.5"
    // gives 1950 and "      19" gives 1900.
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) value *= 10;
    return negative ? -value : value;
}

// Streams the file so that checking a large table costs no more memory
// than the peers being measured.
TableSummary summariseTableFile(const std::string& path) {
    TableSummary summary;
    // The file is opened at its end so that tellg gives the size, then rewound.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        summary.error = "cannot open " + path;
        return summary;
    }
    const auto size = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    uint8_t header[kHeaderLength];
    if (size < kHeaderLength || !in.read(reinterpret_cast<char*>(header), kHeaderLength)) {
        summary.error = path + " is shorter than the header";
        return summary;
    }
    const unsigned headerLength = header[8] | (header[9] << 8);
    const unsigned recordLength = header[10] | (header[11] << 8);
    if (headerLength != kHeaderLength || recordLength != kRecordLength) {
        summary.error = path + ": header length " + std::to_string(headerLength) + " and record length " +
                        std::to_string(recordLength) + " are not the benchmark table's";
        return summary;
    }
    const uint32_t count = get32(header + 4);
    const uint64_t body = size - kHeaderLength;
    // The body must be count records plus one byte for the end mark, e.g. 4096 records need 4096 ×
    // 243 + 1 = 995329 bytes.
    if (body / kRecordLength != count || body % kRecordLength != 1) {
        summary.error = path + ": the header's record count " + std::to_string(count) + " does not match " +
                        std::to_string(body) + " body bytes";
        return summary;
    }
    // Reads up to 4096 records, about a megabyte, per batch.
    std::vector<uint8_t> chunk(static_cast<std::size_t>(kRecordLength) * 4096);
    for (uint32_t done = 0; done < count;) {
        const uint32_t batch = count - done < 4096 ? count - done : 4096;
        if (!in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(batch) * kRecordLength)) {
            summary.error = "cannot read " + path;
            return summary;
        }
        for (uint32_t i = 0; i < batch; ++i) {
            const uint8_t* record = chunk.data() + static_cast<std::size_t>(i) * kRecordLength;
            summary.priceCents += priceCents(record);
            // Deleted records are counted, but their prices are still summed and they are still
            // included in records.
            if (record[0] == '*') ++summary.deleted;
        }
        done += batch;
    }
    char last = 0;
    if (!in.get(last) || static_cast<uint8_t>(last) != 0x1A) {
        summary.error = path + " does not end in the end-of-file mark";
        return summary;
    }
    // records is set only when every check has passed, so on error it stays 0 while priceCents may
    // hold a partial sum.
    summary.records = count;
    return summary;
}

}  // namespace bench
