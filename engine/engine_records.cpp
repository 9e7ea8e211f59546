// The engine's operations on the current area: movement, records, fields,
// layout and file facts. Movement and field reads sit on the scan path of
// every program: no allocation and no string work on their success path.
#include "engine.h"

#include "value_text.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vte {
namespace {

// Copies at most size-1 bytes and always ends the buffer with a zero byte, so size must be at
// least 1, which every caller checks first. A 10-byte field copied into a buffer of size 5 yields
// its first 4 bytes.
void copyOut(const char* source, size_t length, char* buffer, int size)
{
    const size_t n = std::min(length, static_cast<size_t>(size - 1));
    std::memcpy(buffer, source, n);
    buffer[n] = '\0';
}

constexpr uint16_t kInfoWriteCaches = 99; // dbfInfo code: write and empty the block caches

// Narrows a count to the driver's 32-bit range: a value past either bound becomes that bound, so
// where long is 64-bit, 5000000000 arrives as 2147483647.
int32_t clampCount(long value)
{
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// Holds for a zero length too, since all_of over an empty range is true.
bool allOf(const char* bytes, size_t length, char c)
{
    return std::all_of(bytes, bytes + length, [c](char b) { return b == c; });
}

} // namespace

// Returns null with E_WORKAREA already reported when no area is current, so each caller only has
// to finish with failure.
Area* Engine::currentOrReport()
{
    Area* area = m_areas.current();
    if (!area)
        m_errors.report(E_WORKAREA, nullptr);
    return area;
}

// A non-null name wins over the number. The report's detail is the name, or the number as text;
// the to_string temporary lives to the end of the statement, so its c_str stays valid through
// report.
const FieldInfo* Engine::resolveField(Area& area, int field, const char* name)
{
    if (name)
        field = area.fieldNumber(name);
    const FieldInfo* info = area.field(field);
    if (!info)
        m_errors.report(E_FIELD_NOT_FOUND, name ? name : std::to_string(field).c_str());
    return info;
}

// ---- movement ----

bool Engine::goTop()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().goTop(area->workarea()));
}

bool Engine::goBottom()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().goBottom(area->workarea()));
}

bool Engine::go(long record)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    // The record number passes through clampCount, so an out-of-range long reaches the driver as
    // the nearest 32-bit bound.
    return finish(mark, area && m_driver.calls().go(area->workarea(), clampCount(record)));
}

bool Engine::skip(long count)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    // The filtered skip: deleted records stay hidden while SET DELETED is on.
    return finish(mark, area && m_driver.calls().skipFilter(area->workarea(), clampCount(count)));
}

long Engine::recNo()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    VALUE value{};
    const bool ok = area && m_driver.calls().recno(area->workarea(), &value);
    // A missing area or a failed driver call gives 0.
    return finish(mark, ok, ok ? static_cast<long>(value.data.i32) : 0L);
}

// The yes/no facts of the current record (BOF, EOF, deleted): 1 or 0.
int Engine::askFlag(DBSTATUS(VCDX_API* call)(WORKAREA*, int16_t*))
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    int16_t flag = 0;
    const bool ok = area && call(area->workarea(), &flag);
    // Any nonzero flag counts as 1. A missing area or a failed call also gives 0, so 0 alone does
    // not tell "no" from failure.
    return finish(mark, ok, ok && flag ? 1 : 0);
}

int Engine::bof()
{
    return askFlag(m_driver.calls().bof);
}

int Engine::eof()
{
    return askFlag(m_driver.calls().eof);
}

long Engine::recCount()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    uint32_t count = 0;
    const bool ok = area && m_driver.calls().recCount(area->workarea(), &count);
    return finish(mark, ok, ok ? static_cast<long>(count) : 0L);
}

// ---- records ----

int Engine::recSize()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    // The length comes from the area's own layout, with no driver call.
    return finish(mark, area != nullptr, area ? static_cast<int>(area->recordLength()) : 0);
}

bool Engine::getRecord(char* buffer)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!buffer) {
        m_errors.report(E_BAD_ADDRESS, "record buffer");
        return finish(mark, false);
    }
    // Through the area's image: the caller's buffer holds exactly the record.
    VALUE value{};
    // Field number 0 with a VT_CHAR value asks the driver for the whole record, written into the
    // area's image buffer rather than the caller's.
    value.type = VT_CHAR;
    value.data.text = area->image();
    if (!m_driver.calls().getValue(area->workarea(), 0, &value))
        return finish(mark, false);
    // Exactly recordLength bytes are copied with no zero byte added, so the buffer must hold at
    // least that many.
    std::memcpy(buffer, area->image(), area->recordLength());
    return finish(mark, true);
}

bool Engine::putRecord(const char* buffer)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!buffer) {
        m_errors.report(E_BAD_ADDRESS, "record buffer");
        return finish(mark, false);
    }
    // putRec gets only a pointer, so the buffer is taken as a whole record image.
    return finish(mark, m_driver.calls().putRec(area->workarea(), reinterpret_cast<const uint8_t*>(buffer)));
}

bool Engine::getField(int field, const char* name, char* buffer, int size)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!buffer || size < 1) {
        m_errors.report(E_BAD_ADDRESS, "field buffer");
        return finish(mark, false);
    }
    const FieldInfo* info = resolveField(*area, field, name);
    if (!info)
        return finish(mark, false);
    VALUE value{};
    value.type = VT_CHAR;
    value.data.text = area->image();
    // The whole record is read first; the field is then sliced out of the image at its offset.
    if (!m_driver.calls().getValue(area->workarea(), 0, &value))
        return finish(mark, false);
    const char* bytes = area->image() + info->offset;
    if (info->letter == 'L') {
        // strchr also matches the string's terminator, so the second test keeps a zero byte from
        // counting as true. T, t, Y or y give "T"; any other byte, a blank included, gives "F".
        const bool yes = std::strchr("TtYy", bytes[0]) != nullptr && bytes[0] != '\0';
        copyOut(yes ? "T" : "F", 1, buffer, size);
    } else {
        // The stored bytes go out as they are, padding blanks included, cut to size-1.
        copyOut(bytes, info->width, buffer, size);
    }
    return finish(mark, true);
}

bool Engine::getDouble(int field, double* result)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!result) {
        m_errors.report(E_BAD_ADDRESS, "value");
        return finish(mark, false);
    }
    // Only the number form is accepted here; a null name makes resolveField check the number as
    // given.
    if (!resolveField(*area, field, nullptr))
        return finish(mark, false);
    VALUE value{};
    value.type = VT_DOUBLE;
    // The driver converts the field itself, asked for by number with a VT_DOUBLE value.
    if (!m_driver.calls().getValue(area->workarea(), static_cast<uint16_t>(field), &value))
        return finish(mark, false);
    *result = value.data.dbl;
    return finish(mark, true);
}

// Writes `value` and reads the field back. The driver writes a number that
// does not fit as "*" and a date text it cannot read as blanks; either would
// silently lose the old value, so the old bytes go back and the write fails.
bool Engine::putChecked(Area& area, int field, const FieldInfo& info, VALUE& value, int failCode, const char* shown)
{
    const DriverCalls& calls = m_driver.calls();
    WORKAREA* wa = area.workarea();
    VALUE before{};
    before.type = VT_CHAR;
    before.data.text = area.image();
    // The first read copies the record into image() before the write, so the field's old bytes are
    // still there if they must go back.
    if (!calls.getValue(wa, 0, &before) || !calls.putValue(wa, static_cast<uint16_t>(field), &value))
        return false;
    VALUE after{};
    after.type = VT_CHAR;
    // The read-back goes into secondImage so the pre-write image stays intact for the comparison
    // and the restore.
    after.data.text = area.secondImage();
    if (!calls.getValue(wa, 0, &after))
        return false;
    const char* written = area.secondImage() + info.offset;
    // A number that does not fit reads as all '*', an unreadable date as all blanks. replace
    // writes blank text before any checked write, so blanks here come from the driver. For
    // example, 123456 into a width-5 numeric field reads back "*****" and is undone.
    const bool lost = failCode == kNumericOverflow ? allOf(written, info.width, '*') : allOf(written, info.width, ' ');
    if (!lost)
        return true;
    // area.text() is scratch space that is also used for paths and info texts; it must hold
    // width+1 bytes.
    char* old = area.text();
    std::memcpy(old, area.image() + info.offset, info.width);
    old[info.width] = '\0';
    VALUE restore{};
    restore.type = VT_CHAR;
    restore.data.text = old;
    // The old bytes go back as character text, the same form the record image holds.
    calls.putValue(wa, static_cast<uint16_t>(field), &restore);
    // The detail names the field and the rejected input, for example "PRICE = 123456".
    m_errors.report(failCode, (std::string(info.name) + " = " + shown).c_str());
    return false;
}

bool Engine::replace(int field, const char* name, const char* text)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!text) {
        m_errors.report(E_BAD_ADDRESS, "value");
        return finish(mark, false);
    }
    const FieldInfo* info = resolveField(*area, field, name);
    if (!info)
        return finish(mark, false);
    // resolveField returns only the descriptor, so the number is looked up again for the driver
    // calls and for putChecked.
    if (name)
        field = area->fieldNumber(name);
    const auto number = static_cast<uint16_t>(field);
    WORKAREA* wa = area->workarea();
    const DriverCalls& calls = m_driver.calls();
    VALUE value{};
    // Blank text empties any field but a memo: it becomes all blanks.
    if (info->letter != 'M' && isBlank(text)) {
        // An empty string is what gets written. This test comes before the switch, so blank
        // numbers, dates and logicals skip parsing and the checked write.
        value.type = VT_CHAR;
        value.data.text = const_cast<char*>("");
        return finish(mark, calls.putValue(wa, number, &value));
    }
    switch (info->letter) {
    case 'C':
        value.type = VT_CHAR;
        value.data.text = const_cast<char*>(text);
        return finish(mark, calls.putValue(wa, number, &value));
    case 'N': {
        const auto parsed = parseNumber(text);
        if (!parsed) {
            m_errors.report(E_REPLACE_TYPE, (std::string(info->name) + " = " + text).c_str());
            return finish(mark, false);
        }
        value.type = VT_DOUBLE;
        value.data.dbl = *parsed;
        return finish(mark, putChecked(*area, field, *info, value, kNumericOverflow, text));
    }
    case 'D':
        // Text that isDateDigits accepts is stored as it stands, with no read-back. Other text
        // goes to the driver as VT_DATE_TEXT to interpret, and putChecked undoes the write if the
        // result is blank.
        if (isDateDigits(text)) {
            value.type = VT_CHAR;
            value.data.text = const_cast<char*>(text);
            return finish(mark, calls.putValue(wa, number, &value));
        }
        value.type = VT_DATE_TEXT;
        value.data.text = const_cast<char*>(text);
        return finish(mark, putChecked(*area, field, *info, value, E_DATE, text));
    case 'L': {
        const auto parsed = parseLogical(text);
        if (!parsed) {
            m_errors.report(E_REPLACE_TYPE, (std::string(info->name) + " = " + text).c_str());
            return finish(mark, false);
        }
        value.type = VT_LOGICAL;
        // The parsed logical is passed as 1 or 0.
        value.data.logical = *parsed ? 1 : 0;
        return finish(mark, calls.putValue(wa, number, &value));
    }
    case 'M':
        value.type = VT_MEMO;
        value.data.text = const_cast<char*>(text);
        // A memo gets its byte length in extra, counted by strlen, so the text ends at its first
        // zero byte.
        value.extra = static_cast<uint32_t>(std::strlen(text));
        return finish(mark, calls.putValue(wa, number, &value));
    default:
        // Any other field kind rejects non-blank text; blank text was already written above.
        m_errors.report(E_REPLACE_TYPE, info->name);
        return finish(mark, false);
    }
}

bool Engine::replaceDouble(int field, double number)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    const FieldInfo* info = resolveField(*area, field, nullptr);
    if (!info)
        return finish(mark, false);
    // Only numeric fields and finite values pass; NaN or an infinity reports E_REPLACE_TYPE with
    // the field's name.
    if (info->letter != 'N' || !std::isfinite(number)) {
        m_errors.report(E_REPLACE_TYPE, info->name);
        return finish(mark, false);
    }
    VALUE value{};
    value.type = VT_DOUBLE;
    value.data.dbl = number;
    char shown[40];
    // Seventeen significant digits show the double exactly as received, so 0.1 prints as
    // 0.10000000000000001 in an overflow message.
    std::snprintf(shown, sizeof shown, "%.*g", 17, number);
    return finish(mark, putChecked(*area, field, *info, value, kNumericOverflow, shown));
}

bool Engine::appendBlank()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().append(area->workarea(), 0));
}

bool Engine::deleteRecord()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().remove(area->workarea()));
}

bool Engine::recall()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().recall(area->workarea()));
}

int Engine::deleted()
{
    return askFlag(m_driver.calls().deleted);
}

// The driver's flush writes into its block cache when the table is not
// shared; a commit the program relies on must reach the file, so the cache
// is written out as well (dbfInfo 99).
bool Engine::commit()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    // A failed flush stops before the cache write.
    if (!area || !m_driver.calls().flush(area->workarea()))
        return finish(mark, false);
    VALUE value{};
    // Code 99 takes no input, so an empty VALUE is passed.
    return finish(mark, m_driver.calls().info(area->workarea(), kInfoWriteCaches, &value));
}

// A table fact that dbfInfo gives as text (code 1 path, 3 last update),
// copied into the caller's buffer.
bool Engine::infoText(uint16_t code, const char* what, char* buffer, int size)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!buffer || size < 1) {
        m_errors.report(E_BAD_ADDRESS, what);
        return finish(mark, false);
    }
    // The area's scratch text is zeroed first, so a driver that writes nothing yields an empty
    // result.
    char* text = area->text();
    text[0] = '\0';
    VALUE value{};
    value.data.text = text;
    if (!m_driver.calls().info(area->workarea(), code, &value))
        return finish(mark, false);
    // strnlen bounded by kTextRoom-1 keeps the read inside the scratch even without a terminator;
    // copyOut then cuts to size-1.
    copyOut(text, strnlen(text, Area::kTextRoom - 1), buffer, size);
    return finish(mark, true);
}

bool Engine::baseDate(char* buffer, int size)
{
    // Info code 3 gives the last-update text.
    return infoText(3, "date buffer", buffer, size);
}

// ---- layout and file facts ----

int Engine::fieldCount()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    // The count comes from the area's cached layout.
    return finish(mark, area != nullptr, area ? static_cast<int>(area->fields().size()) : 0);
}

const FieldInfo* Engine::fieldAt(int field)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    // Only the number form is checked; a missing field is reported by resolveField.
    const FieldInfo* info = area ? resolveField(*area, field, nullptr) : nullptr;
    return finish(mark, info != nullptr, info);
}

int Engine::fieldNum(const char* name)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, 0);
    if (!name) {
        m_errors.report(E_BAD_ADDRESS, "field name");
        return finish(mark, false, 0);
    }
    // Whatever fieldNumber returns is passed on as success. An unknown name is not reported here,
    // unlike in resolveField.
    return finish(mark, true, area->fieldNumber(name));
}

bool Engine::tablePath(char* buffer, int size)
{
    // Info code 1 gives the table's path.
    return infoText(1, "path buffer", buffer, size);
}

// The version byte and header length are read from the file itself: they
// are facts of the stored table (a header the driver has not yet written
// back shows its old bytes).
bool Engine::readHeaderBytes(Area& area, uint8_t* header)
{
    // The path goes into the same scratch text that putChecked and infoText use, overwriting
    // whatever it held.
    char* path = area.text();
    path[0] = '\0';
    VALUE value{};
    value.data.text = path;
    if (!m_driver.calls().info(area.workarea(), 1, &value))
        return false;
    std::FILE* file = std::fopen(path, "rb");
    // Exactly 32 bytes are read; an unopened file counts as 0 bytes read.
    const size_t got = file ? std::fread(header, 1, 32, file) : 0;
    if (file)
        std::fclose(file);
    // A file that cannot be opened and a short read both report E_READ with the path.
    if (got != 32) {
        m_errors.report(E_READ, path);
        return false;
    }
    return true;
}

int Engine::tableVersion()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    uint8_t header[32] = {};
    const bool ok = area && readHeaderBytes(*area, header);
    // The version is byte 0 of the stored header.
    return finish(mark, ok, ok ? static_cast<int>(header[0]) : 0);
}

int Engine::headerSize()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    uint8_t header[32] = {};
    const bool ok = area && readHeaderBytes(*area, header);
    // Bytes 8 and 9 form a little-endian 16-bit length: 0x41 and 0x01 give 0x0141, which is 321.
    return finish(mark, ok, ok ? header[8] | header[9] << 8 : 0);
}

} // namespace vte
