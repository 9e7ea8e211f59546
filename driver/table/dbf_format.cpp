// Checking and writing table headers and field descriptors.
#include "dbf_format.h"

#include "vcdx/codes.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace vcdx {

Status checkPrologue(const uint8_t* header, uint64_t fileSize) {
    const uint8_t version = header[0];
    const uint16_t headerLength = le16(header + 8);
    const uint16_t recordLength = le16(header + 10);
    if (headerLength > kMaxHeaderLength || headerLength < 64 || headerLength > fileSize)
        return Status::error(E_DBF_FORMAT);
    switch (version) {
    case kVersionPlain:
    case kVersionMemo:
    case kVersionCipherMemo:
        return Status::ok();
    case kVersionCipher:
        // 0x06 is also some other programs' version byte; only a file whose
        // size fits its record length is taken as an enciphered table.
        if (recordLength >= 2 && (fileSize - headerLength) % recordLength <= 1) return Status::ok();
        return Status::error(E_DBF_FORMAT);
    default:
        return Status::error(E_DBF_FORMAT);
    }
}

Status parseDescriptors(const uint8_t* header, uint16_t headerLength, FieldEntry* fields, uint16_t& count,
                        uint16_t& recordLength) {
    const uint16_t slots = descriptorSlots(headerLength);
    uint32_t offset = 1;
    count = 0;
    for (uint16_t i = 0; i < slots; ++i) {
        const uint8_t* d = header + kHeaderSize + i * kDescriptorSize;
        if (d[0] == kHeaderEnd) break;
        FieldEntry& f = fields[count];
        std::memset(&f, 0, sizeof f);
        for (int k = 0; k < 10 && d[k]; ++k)
            f.name[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(d[k])));
        f.type = static_cast<char>(std::toupper(d[11]));
        if (f.type == 'C') {
            f.width = le16(d + 16);
            f.decimals = 0;
        } else {
            f.width = d[16];
            f.decimals = d[17];
        }
        if (f.width == 0 || (f.type == 'D' && f.width != 8)) return Status::error(E_DBF_FORMAT);
        if (f.decimals >= f.width) f.decimals = f.width > 1 ? static_cast<uint16_t>(f.width - 1) : 0;
        f.offset = static_cast<uint16_t>(offset);
        offset += f.width;
        if (offset - 1 > kMaxRecordLength) return Status::error(E_RECORD_LENGTH);
        ++count;
    }
    if (count == 0) return Status::error(E_DBF_FORMAT);
    recordLength = static_cast<uint16_t>(offset);
    // Records are addressed by the real sum of the widths; a header that
    // claims another length would make every record land somewhere else.
    if (le16(header + 10) != recordLength) return Status::error(E_DBF_FORMAT);
    return Status::ok();
}

void writeDescriptor(const FieldEntry& field, uint8_t* out) {
    std::memset(out, 0, kDescriptorSize);
    std::memcpy(out, field.name, 10);
    out[11] = static_cast<uint8_t>(field.type);
    if (field.type == 'C') {
        putLe16(out + 16, field.width);
    } else {
        out[16] = static_cast<uint8_t>(field.width);
        out[17] = static_cast<uint8_t>(field.decimals);
    }
}

void stampToday(uint8_t* header) {
    // Appends stamp the header every time; the calendar changes once a day,
    // so the local date is worked out again only after midnight.
    static std::time_t validUntil = 0;
    static uint8_t ymd[3] = {0, 1, 1};
    const std::time_t now = std::time(nullptr);
    if (now >= validUntil || now < validUntil - 86400) {
        std::tm local{};
        if (const std::tm* t = std::localtime(&now)) local = *t; // single-threaded driver
        ymd[0] = static_cast<uint8_t>((local.tm_year) & 0xFF);
        ymd[1] = static_cast<uint8_t>(local.tm_mon + 1);
        ymd[2] = static_cast<uint8_t>(local.tm_mday);
        const long elapsed = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
        validUntil = now + (86400 - elapsed);
    }
    std::memcpy(header + 1, ymd, 3);
}

}  // namespace vcdx
