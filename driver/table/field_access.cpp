// Reading and writing fields of the current record (dbfGetValue,
// dbfPutValue, dbfPutRec) and the table facts of dbfInfo.
#include "dbf_area.h"

#include "date_text.h"
#include "julian_date.h"
#include "number_text.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

using vcdx::FieldEntry;
using vcdx::Status;

namespace {

// These value types are routed to getMemo and putMemo instead of being read from or written to the
// record bytes.
bool isMemoType(uint16_t type) {
    return type == VT_MEMO || type == VT_PICTURE || type == VT_BLOB_FILE || type == VT_BLOB_MEMORY;
}

// This gives the answer to a VT_ASK request. A 'V' field's width picks its kind: 4 bytes means an
// integer, 3 a date, and any other width text. Unknown letters count as text.
uint16_t naturalType(const FieldEntry& f) {
    switch (f.type) {
    case 'N':
    case 'F': return VT_NUMERIC;
    case 'D': return VT_DATE;
    case 'L': return VT_LOGICAL;
    case 'M': return VT_MEMO;
    case 'V':
        if (f.width == 4) return VT_INT32;
        if (f.width == 3) return VT_DATE;
        return VT_CHAR;
    default: return VT_CHAR;
    }
}

// A number too large for the integer the caller asked for is held at the
// nearest end of its range: wrapping would turn 99999 into -31073.
template <typename T>
T saturate(int64_t value) {
    // Example: saturate<int16_t>(99999) gives 32767, and saturate<int16_t>(-40000) gives -32768.
    return static_cast<T>(std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

const char* dateFormat() {
    const VCDX_TASKSTATE* ts = vcdx::taskState();
    // Without task state or with an empty format, dates use "MM/DD/YY".
    return ts && ts->dateFormat[0] ? ts->dateFormat : "MM/DD/YY";
}

void copyText(char* out, const std::string& text) {
    // The terminating zero is copied too, so out needs text.size() + 1 bytes. A null out is
    // skipped.
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
}

// A 4-byte variable field: a little-endian integer; four spaces mean 0.
int32_t variableInteger(const uint8_t* p) {
    if (p[0] == ' ' && p[1] == ' ' && p[2] == ' ' && p[3] == ' ') return 0;
    return static_cast<int32_t>(vcdx::le32(p));
}

}  // namespace

Status DBFAREA::getValue(uint16_t number, VALUE& value) {
    // A record number below 1 is an error, but a field number beyond the count fails silently.
    if (m_recno < 1) return Status::error(E_RECNO);
    if (number > m_fieldCount) return Status::silent();
    // Scans call this once a record: the loaded case makes no Status.
    if (!m_loaded) {
        Status st = loadRecord();
        if (!st.isOk()) return st;
    }
    if (number == 0) {
        // Field 0 asks for the whole record image, m_recordLength bytes including the status byte.
        if (value.data.text) std::memcpy(value.data.text, m_current, m_recordLength);
        return Status::ok();
    }
    const FieldEntry& f = *field(number);
    const uint8_t* raw = m_current + f.offset;
    const char* text = reinterpret_cast<const char*>(raw);
    const uint16_t lineWidth = value.length; // memo texts: the width to wrap them to
    // length, decimals and fieldPos are overwritten with the field's own values on every path
    // below. fieldPos is offset + 1.
    value.length = f.width;
    value.decimals = f.decimals;
    value.fieldPos = static_cast<uint16_t>(f.offset + 1);
    // 4-byte 'V' fields hold a binary integer, not digits, so each numeric case reads them with
    // variableInteger instead of parsing text.
    const bool variableInt = f.type == 'V' && f.width == 4;
    switch (value.type) {
    case VT_ASK:
        // Memo fields are fetched right away; every other field only reports its natural type.
        if (f.type == 'M') return getMemo(f, value, lineWidth);
        value.type = naturalType(f);
        return Status::ok();
    case VT_INT16:
        // Both sources are clamped to the int16 range. The int32 case clamps only parsed text,
        // since a binary 4-byte value already fits.
        value.data.i16 = saturate<int16_t>(variableInt ? variableInteger(raw) : vcdx::parseInteger(text, f.width));
        return Status::ok();
    case VT_INT32:
        value.data.i32 = variableInt ? variableInteger(raw) : saturate<int32_t>(vcdx::parseInteger(text, f.width));
        return Status::ok();
    case VT_DOUBLE:
    case VT_NUMERIC:
        value.data.dbl = variableInt ? variableInteger(raw) : vcdx::parseNumber(text, f.width);
        return Status::ok();
    case VT_DATE:
        // The date is written only when the field is at least 8 wide and its digits convert;
        // otherwise value.data.day keeps what the caller put there.
        if (f.width >= 8)
            if (auto day = vcdx::julianFromDigits(text)) value.data.day = *day;
        return Status::ok();
    case VT_DATE_TEXT: {
        // Fields narrower than 8 bytes are formatted from eight spaces.
        char digits[9] = "        ";
        if (f.width >= 8) std::memcpy(digits, text, 8);
        copyText(value.data.text, vcdx::formatDateText(digits, dateFormat()));
        return Status::ok();
    }
    case VT_LOGICAL:
        // Only T, t, Y and y count as true.
        if (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y') value.data.logical = 1;
        return Status::ok();
    case VT_CHAR: {
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        if (variableInt) {
            copyText(value.data.text, std::to_string(variableInteger(raw)));
            return Status::ok();
        }
        if (f.type == 'V' && f.width > 6) return variableText(f, value.data.text);
        // Text is capped at 1023 bytes plus the terminator, so the caller's buffer needs up to
        // 1024 bytes. 'V' fields wider than 6 go through variableText instead.
        const std::size_t n = std::min<std::size_t>(f.width, 1023);
        vcdx::copyBytes(value.data.text, raw, n);
        value.data.text[n] = 0;
        return Status::ok();
    }
    default:
        if (isMemoType(value.type)) return getMemo(f, value, lineWidth);
        return Status::error(E_REPLACE_TYPE);
    }
}

Status DBFAREA::putValue(uint16_t number, VALUE& value) {
    // Unlike getValue, field 0 is refused here too: the whole record can only be replaced through
    // putRecord.
    if (m_readOnly) return Status::error(E_READ_ONLY);
    if (m_recno < 1) return Status::error(E_RECNO);
    if (number == 0 || number > m_fieldCount) return Status::silent();
    // The phantom record is not stored anywhere: a value put there would
    // vanish while the caller is told it was kept.
    if (m_eof) return Status::error(E_RECNO);
    if (!m_loaded) {
        Status st = loadRecord();
        if (!st.isOk()) return st;
    }
    // keepSaved runs before any byte of m_current changes; the type checks below can still return
    // an error after it.
    keepSaved();
    const FieldEntry& f = *field(number);
    uint8_t* raw = m_current + f.offset;
    value.length = f.width;
    value.decimals = f.decimals;
    value.fieldPos = static_cast<uint16_t>(f.offset + 1);
    const bool variableInt = f.type == 'V' && f.width == 4;
    switch (value.type) {
    case VT_INT16:
    case VT_INT32:
    case VT_DOUBLE:
    case VT_NUMERIC: {
        // Every numeric input is widened to double before it is formatted or truncated.
        const double number_ = value.type == VT_INT16   ? value.data.i16
                               : value.type == VT_INT32 ? value.data.i32
                                                        : value.data.dbl;
        if (variableInt) {
            // The double is truncated to int32 and stored as four little-endian bytes.
            vcdx::putLe32(raw, static_cast<uint32_t>(static_cast<int32_t>(number_)));
        } else if (f.type == 'N' || f.type == 'F' || f.type == 'C') {
            // 'C' fields get no decimals. Otherwise the count is capped by 15 and by width - 1.
            // Example: an 'N' field 5 wide with 6 decimals is formatted with 4.
            const int decimals = f.type == 'C' ? 0 : std::min<int>({f.decimals, 15, f.width - 1});
            vcdx::formatNumber(number_, f.width, decimals, reinterpret_cast<char*>(raw));
        } else {
            return Status::error(E_REPLACE_TYPE);
        }
        break;
    }
    case VT_DATE:
        if (f.type != 'D') return Status::error(E_REPLACE_TYPE);
        vcdx::digitsFromJulian(value.data.day, reinterpret_cast<char*>(raw));
        break;
    case VT_DATE_TEXT: {
        if (f.type != 'D') return Status::error(E_REPLACE_TYPE);
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        char digits[9] = {};
        const VCDX_TASKSTATE* ts = vcdx::taskState();
        // Without task state the epoch passed is 0. digits starts zeroed, and its 8 bytes replace
        // the field.
        vcdx::parseDateText(value.data.text, dateFormat(), ts ? ts->epoch : 0, digits);
        std::memcpy(raw, digits, 8);
        break;
    }
    case VT_CHAR: {
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        if (f.type == 'M' || f.type == 'V') return Status::error(E_REPLACE_TYPE);
        // Longer text is cut at the field width; shorter text is padded with spaces. Example: "AB"
        // in a 5-wide field becomes "AB   ".
        const std::size_t n = strnlen(value.data.text, f.width);
        std::memcpy(raw, value.data.text, n);
        std::memset(raw + n, ' ', f.width - n);
        break;
    }
    case VT_LOGICAL:
        if (f.type != 'L') return Status::error(E_REPLACE_TYPE);
        raw[0] = value.data.logical ? 'T' : 'F';
        break;
    default:
        if (isMemoType(value.type)) return putMemo(f, value);
        return Status::error(E_REPLACE_TYPE);
    }
    // Every successful store ends in goHot. The type and address errors above return before it.
    return goHot();
}

Status DBFAREA::putRecord(const uint8_t* image) {
    if (m_readOnly) return Status::error(E_READ_ONLY);
    if (m_recno < 1 || m_eof) return Status::error(E_RECNO);
    if (!image) return Status::error(E_BAD_ADDRESS);
    // Pending changes are flushed and the record is loaded before the image overwrites all
    // m_recordLength bytes, status byte included.
    Status st = flush();
    if (st.isOk()) st = ensureLoaded();
    if (!st.isOk()) return st;
    keepSaved();
    std::memcpy(m_current, image, m_recordLength);
    return goHot();
}

Status DBFAREA::info(uint16_t code, VALUE& value) {
    // Codes: 1 path, 2 alias, 3 date of last update, 4 record length, 5 enciphered, 99 write to
    // disk. Any other code succeeds and leaves value untouched.
    switch (code) {
    case 1:
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        copyText(value.data.text, m_path);
        return Status::ok();
    case 2:
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        copyText(value.data.text, m_alias);
        return Status::ok();
    case 3: {
        if (!value.data.text) return Status::error(E_BAD_ADDRESS);
        int year = m_header[1] + 1900;
        // A stored year byte below 10 is read as 2000 onwards. Example: 5 gives 2005, while 99
        // gives 1999. The modulo operations keep the text at 8 digits.
        if (m_header[1] < 10) year += 100;
        char digits[9];
        std::snprintf(digits, sizeof digits, "%04d%02d%02d", year % 10000, m_header[2] % 100, m_header[3] % 100);
        copyText(value.data.text, vcdx::formatDateText(digits, dateFormat()));
        return Status::ok();
    }
    case 4:
        value.data.i32 = m_recordLength;
        return Status::ok();
    case 5:
        // A non-zero input asks about the current record, through its 'E' or 'D' status byte. Zero
        // asks about the header's version byte.
        if (value.data.i32 != 0) {
            Status st = ensureLoaded();
            if (!st.isOk()) return st;
            value.data.i32 = (m_current[0] == 'E' || m_current[0] == 'D') ? 1 : 0;
        } else {
            const uint8_t v = m_header[0];
            value.data.i32 = (v == 0x06 || v == 0x86 || v == 0xE6 || v == 0xF6) ? 1 : 0;
        }
        return Status::ok();
    case 99:
        // The table file and the memo file are both written to disk; failure of either gives
        // E_WRITE.
        return m_file->flush(true) && m_memo.flush() ? Status::ok() : Status::errorByCode(E_WRITE);
    default:
        return Status::ok();
    }
}
