// The records side of building an order (see order_source.h).
#include "order_source.h"

#include "dbf_area.h"
#include "expr_compiler.h"
#include "expr_eval.h"

#include <cstring>

namespace vcdx::index {

namespace {

// kKeyZero reports a character key of length 0 or over kMaxKeyLength, and kEvaluation a FOR text
// that does not compile.
constexpr int16_t kKeyZero = 5050;
constexpr int16_t kEvaluation = 6800;

// A failure without a code stays a failure.
SortError asSortError(const Status& status) {
    // A zero code is replaced by kReported, so the SortError still counts as a failure.
    return SortError{status.code() != 0 ? status.code() : SortError::kReported, status.text()};
}

// Whether the current record passes a compiled condition.
Status passes(const std::vector<uint8_t>& condition, bool& result) {
    expr::Value v{};
    Status status = expr::evaluate(condition.data(), expr::Use::Condition, v);
    // An evaluation error gives false, and any nonzero number counts as true.
    result = status.isOk() && v.number != 0;
    return status;
}

}  // namespace

void encodeKeyValue(const expr::Value& v, KeyType type, uint16_t length, uint8_t* out) {
    // The text is cut or padded with spaces to the full length; with length 5, "AB" becomes "AB"
    // followed by three spaces.
    if (type == KeyType::Character) {  // every key of a text order passes here
        const std::size_t n = std::min<std::size_t>(v.length, length);
        if (n > 0) std::memcpy(out, v.text, n);
        std::memset(out + n, ' ', length - n);
        return;
    }
    // Other types start from the type's pad byte, and the encoding then overwrites as much of the
    // start as fits.
    std::memset(out, padByte(type), length);
    // A tag header of another program may give a key length that does not
    // match the encoding; only `length` bytes are ever written.
    auto put = [&](const uint8_t* bytes, std::size_t size) {
        // An 8-byte encoding in a 4-byte key writes 4 bytes, and a 12-byte key keeps its last 4
        // bytes as pad.
        if (size > 0 && length > 0) std::memcpy(out, bytes, std::min<std::size_t>(size, length));
    };
    switch (type) {
    case KeyType::Character:
        put(reinterpret_cast<const uint8_t*>(v.text), v.length);
        if (v.length < length) std::memset(out + v.length, ' ', length - v.length);
        break;
    case KeyType::Numeric: {
        const auto k = encodeNumber(v.number);
        put(k.data(), k.size());
        break;
    }
    case KeyType::Date: {
        const auto k = encodeDate(static_cast<int64_t>(v.number));
        put(k.data(), k.size());
        break;
    }
    case KeyType::Logical:
        if (length > 0) out[0] = encodeLogical(v.number != 0);
        break;
    }
}

void encodeKeyValue(const expr::Value& v, KeyType type, uint16_t length, std::vector<uint8_t>& out) {
    // Resizing first makes out exactly length bytes long before the raw overload writes into it.
    out.resize(length);
    encodeKeyValue(v, type, length, out.data());
}

Status prepareOrder(WORKAREA* wa, std::string_view keyText, std::string_view forText, OrderSource& out) {
    DBFAREA* table = nullptr;
    Status status = checkArea(wa, table);
    if (!status.isOk()) return status;
    status = expr::compileToBytes(wa, keyText, out.key);
    if (!status.isOk()) return status;
    out.condition.clear();
    if (!forText.empty()) {
        // A compile error in the FOR text becomes kEvaluation carrying that text, and
        // requireLogical then checks that the result type is logical.
        if (!expr::compileToBytes(wa, forText, out.condition).isOk())
            return Status::error(kEvaluation, std::string(forText));
        status = expr::requireLogical(out.condition.data());
        if (!status.isOk()) return status;
    }
    // Going to record 0 writes a changed record first, then leaves the
    // area on the blank record.
    status = table->go(0);
    if (!status.isOk()) return status;
    expr::Value v{};
    // The blank record fixes the key type, and for text its width: a key over a 30-character field
    // gives a length of 30.
    status = expr::evaluate(out.key.data(), expr::Use::Key, v);
    if (!status.isOk()) return status;
    switch (v.type) {
    case expr::kLogical: out.type = KeyType::Logical; out.length = kLogicalKeyLength; break;
    case expr::kNumber: out.type = KeyType::Numeric; out.length = kNumberKeyLength; break;
    case expr::kDay: out.type = KeyType::Date; out.length = kNumberKeyLength; break;
    default:
        out.type = KeyType::Character;
        // An empty text key, or one longer than kMaxKeyLength, cannot form an order.
        if (v.length == 0 || v.length > kMaxKeyLength) return Status::error(kKeyZero, std::string(keyText));
        out.length = static_cast<uint16_t>(v.length);
    }
    return Status::ok();
}

SortError produceKeys(WORKAREA* wa, const OrderSource& source, const EmitKey& emit) {
    const RecordChoice& choice = source.records;
    DBFAREA* table = nullptr;
    Status status = checkArea(wa, table);
    // The count is refreshed so that records appended since the last read are included in the
    // build.
    if (status.isOk()) status = table->refreshCount();
    if (!status.isOk()) return asSortError(status);
    // The FOR condition is tested when there is no bitmap, or when a bitmap is given with recheck
    // set.
    const bool testFor = !source.condition.empty() && (!choice.bitmap || choice.recheck);
    std::vector<uint8_t> key;
    expr::Value v{};
    const auto read = [&](uint32_t record) -> SortError {
        status = table->go(record);
        bool taken = true;
        // alsoPass is tested before the FOR condition, and a record that fails either gets a null
        // key, so emit is called for every record read.
        if (status.isOk() && !choice.alsoPass.empty()) status = passes(choice.alsoPass, taken);
        if (status.isOk() && taken && testFor) status = passes(source.condition, taken);
        if (!status.isOk()) return asSortError(status);
        if (!taken) return emit(nullptr, record);
        status = expr::evaluate(source.key.data(), expr::Use::Key, v);
        if (!status.isOk()) return asSortError(status);
        encodeKeyValue(v, source.type, source.length, key);
        return emit(key.data(), record);
    };
    const uint32_t count = table->count();
    SortError error;
    if (choice.bitmap) {
        // Only bits up to count are visited, and the callback returns false to stop at the first
        // error.
        choice.bitmap->forEachSet(count, [&](uint32_t record) {
            error = read(record);
            return error.isOk();
        });
        return error;
    }
    // Records are numbered from 1 to count, and the loop stops at the first error that read or
    // emit returns.
    for (uint32_t record = 1; record <= count && error.isOk(); ++record) error = read(record);
    return error;
}

FilePageStore::FilePageStore(FileHandle file) : m_file(file) {
    const auto size = m_file->size();
    // When the file size is unknown the store starts as empty.
    m_end = size ? *size : 0;
}

bool FilePageStore::read(uint64_t offset, Page& out) {
    // Testing offset > m_end first keeps m_end - offset from wrapping around.
    if (offset > m_end || m_end - offset < kPageSize) return false;
    const auto got = m_file->read(offset, out.data(), kPageSize);
    return got && *got == kPageSize;
}

uint32_t FilePageStore::allocate() {
    // The end is rounded up to a whole page, so an end two and a half pages in gives a new page at
    // three pages.
    const uint64_t at = (m_end + kPageSize - 1) / kPageSize * kPageSize;
    // Page offsets are 32-bit, so a page that would reach kNoPage cannot be given out.
    if (at + kPageSize >= kNoPage) return kNoPage;
    // A new page is written zero-filled at once, so the file never has a gap.
    static const Page kZero{};
    if (!m_file->write(at, kZero.data(), kPageSize)) return kNoPage;
    m_end = at + kPageSize;
    return static_cast<uint32_t>(at);
}

bool FilePageStore::write(uint32_t offset, const Page& page) {
    if (!m_file->write(offset, page.data(), kPageSize)) return false;
    // A write past the tracked end moves it, which keeps allocate() working without a size query.
    m_end = std::max<uint64_t>(m_end, uint64_t{offset} + kPageSize);
    return true;
}

}  // namespace vcdx::index
