// dbfOrderInfo codes 91 to 98: the engine's numbered bitmaps beside the
// query bitmap, their combination with it, and bitmap files.
#include "record_filter.h"

#include "vcdx/codes.h"

namespace vcdx {
namespace {

// The dbfOrderInfo codes that savedBitmapInfo handles; it answers any other code with
// E_UNSUPPORTED.
enum : uint16_t {
    kCreate = 91,
    kCombine = 92,
    kDelete = 93,
    kSaveQuery = 94,
    kSetBit = 95,
    kWriteFile = 96,
    kReadFile = 97,
    kTestBit = 98
};

// The bitmap number goes both into info.bitmap and into the 32-bit integer result, so a caller
// reading either field sees the same number.
void answerNumber(DBORDERINFO& info, uint16_t number) {
    info.bitmap = number;
    info.result.type = VT_INT32;
    info.result.data.i32 = number;
}

// Returns the smallest free number counting from 1. With 1, 2 and 4 saved it returns 3, so numbers
// freed by kDelete are used again. It never returns 0, which names the query bitmap.
uint16_t newNumber(const RecordFilter& f) {
    uint16_t n = 1;
    while (f.saved.count(n)) ++n;
    return n;
}

// The bitmap a code names: saved bitmap N, or the query bitmap for 0 (made
// empty when there is none and `make` is set). Null with 6223 for an
// unknown number.
Status pick(DBFAREA& table, RecordFilter& f, uint16_t number, bool make, QueryBitmap*& out) {
    out = nullptr;
    if (number == 0) {
        // Of the callers here, only kSetBit passes `make`. Combining, writing and testing see no
        // bitmap instead of an empty one.
        if (!f.hasQuery && make) {
            f.query = QueryBitmap(QueryBitmap::bytesFor(table.count()));
            f.hasQuery = true;
        }
        out = f.hasQuery ? &f.query : nullptr;
        return Status::ok();
    }
    auto it = f.saved.find(number);
    if (it == f.saved.end()) return Status::error(E_ORDER_6223);
    out = &it->second;
    return Status::ok();
}

// Records are numbered from 1, so 0 and anything past the count give E_RECNO.
Status checkRecord(const DBFAREA& table, uint32_t record) {
    return record >= 1 && record <= table.count() ? Status::ok() : Status::error(E_RECNO);
}

Status combine(DBFAREA& table, RecordFilter& f, const DBORDERINFO& info) {
    QueryBitmap* source = nullptr;
    Status st = pick(table, f, info.bitmap, false, source);
    if (!st.isOk()) return st;
    // Operation 1 replaces, 2 and 5 AND, 3 and 6 OR, and 4 and 7 XOR; 5 to 7 then invert. Naming
    // the query bitmap as operand while there is none is an error.
    if (!source || info.operation < 1 || info.operation > 7) return Status::error(E_ORDER_6223);
    const QueryBitmap operand = *source; // the query bitmap itself may be the operand
    // With no query bitmap the left side starts empty, so AND gives no records and OR gives the
    // operand.
    QueryBitmap result = f.hasQuery ? f.query : QueryBitmap(QueryBitmap::bytesFor(table.count()));
    switch (info.operation) {
    case 1: result = operand; break;
    case 2: case 5: result.andWith(operand); break;
    case 3: case 6: result.orWith(operand); break;
    default: result.xorWith(operand); break;
    }
    // Example with 5 records: query {1,2}, operand {2,3}, operation 5. AND gives {2}, and
    // inverting gives {1,3,4,5}.
    if (info.operation >= 5) {
        result.invert();
        // Records that do not exist stay out of every count.
        result.clearAfter(table.count());
    }
    // The result becomes both the query bitmap and the second bitmap. queryEdited drops the
    // residual code and key list worked out from the optimiser's bitmap.
    f.query = result;
    f.queryEdited();
    f.second = std::move(result);
    f.hasQuery = true;
    f.hasSecond = true;
    return Status::ok();
}

}  // namespace

Status savedBitmapInfo(DBFAREA& table, uint16_t code, DBORDERINFO& info) {
    // The count is refreshed first, so new bitmap sizes and record-number checks take in records
    // appended since.
    Status st = table.refreshCount();
    if (!st.isOk()) return st;
    RecordFilter& f = recordFilter(table);
    QueryBitmap* target = nullptr;
    switch (code) {
    case kCreate: {
        const uint16_t n = newNumber(f);
        f.saved.emplace(n, QueryBitmap(QueryBitmap::bytesFor(table.count())));
        answerNumber(info, n);
        return Status::ok();
    }
    case kCombine:
        return combine(table, f, info);
    case kDelete:
        // Number 0 deletes every saved bitmap; the query bitmap itself is left alone.
        if (info.bitmap == 0) f.saved.clear();
        else if (!f.saved.erase(info.bitmap)) return Status::error(E_ORDER_6223);
        return Status::ok();
    case kSaveQuery: {
        const uint16_t n = newNumber(f);
        // A copy is kept, so later changes to the query bitmap do not reach the saved one. With no
        // query bitmap, an empty one is saved.
        f.saved.emplace(n, f.hasQuery ? f.query : QueryBitmap(QueryBitmap::bytesFor(table.count())));
        answerNumber(info, n);
        return Status::ok();
    }
    case kSetBit:
        st = checkRecord(table, info.recno);
        if (st.isOk()) st = pick(table, f, info.bitmap, true, target);
        if (!st.isOk()) return st;
        // Any nonzero operation sets the bit; zero clears it.
        target->set(info.recno, info.operation != 0);
        // Only an edit of the query bitmap makes the optimiser's derived residual and key list
        // stale.
        if (target == &f.query) f.queryEdited();
        return Status::ok();
    case kWriteFile: {
        if (!info.fileName) return Status::error(E_BAD_ADDRESS);
        st = pick(table, f, info.bitmap, false, target);
        if (!st.isOk()) return st;
        // With no query bitmap, an empty one of the table's size is written, so a file is written
        // either way.
        const QueryBitmap empty(QueryBitmap::bytesFor(table.count()));
        return (target ? *target : empty).writeFile(info.fileName);
    }
    case kReadFile: {
        if (!info.fileName) return Status::error(E_BAD_ADDRESS);
        QueryBitmap read;
        // The file replaces only the query bitmap; the second bitmap keeps its old bits.
        const std::size_t current = f.hasQuery ? f.query.size() : QueryBitmap::bytesFor(table.count());
        st = QueryBitmap::readFile(info.fileName, current, read);
        if (!st.isOk()) return st;
        f.query = std::move(read);
        f.hasQuery = true;
        f.queryEdited();
        return Status::ok();
    }
    case kTestBit: {
        st = checkRecord(table, info.recno);
        if (st.isOk()) st = pick(table, f, info.bitmap, false, target);
        if (!st.isOk()) return st;
        // A missing query bitmap tests as off rather than failing. The answer goes both into
        // info.operation and into a logical result.
        const bool on = target && target->test(info.recno);
        info.operation = on ? 1 : 0;
        info.result.type = VT_LOGICAL;
        info.result.data.logical = on ? 1 : 0;
        return Status::ok();
    }
    default:
        return Status::error(E_UNSUPPORTED);
    }
}

}  // namespace vcdx
