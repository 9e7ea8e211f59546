// The dbf entry points of tables and records: each a thin shim over the
// table code, with the work-area check where the entry point has one.
#include "entry_guard.h"
#include "relations.h"

#include "vcdx/entry.h"

#include <cstdio>
#include <string>

using vcdx::guarded;
using vcdx::Status;
using vcdx::withOpenTable;
using vcdx::withTable;

namespace {

// A child of a relation is put in step with its parent before the call.
template <typename Body>
Status settled(WORKAREA* wa, Body&& body) {
    // The relation is settled first; when that fails the body never runs and the settling error is
    // what the entry point reports.
    Status st = vcdx::settleRelation(wa);
    return st.isOk() ? body() : st;
}

}  // namespace

extern "C" {

// A null info pointer becomes E_BAD_ADDRESS inside guarded, so it is reported to the engine and
// the entry point returns 0 like any other failure.
DBSTATUS VCDX_API dbfNew(WORKAREA* wa, DBOPENINFO* info) {
    return guarded([&] { return info ? vcdx::defineTable(wa, *info) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfSetFieldExtent(WORKAREA* wa, uint16_t count) {
    return guarded([&] { return vcdx::setFieldExtent(wa, count); });
}

// addField may set answer to 2 when the table is already open; any other failure leaves it at 1.
DBSTATUS VCDX_API dbfAddField(WORKAREA* wa, DBFIELDINFO* field) {
    // The one inverted status: 0 success, 1 failure, 2 table already open.
    int16_t answer = 1;
    const DBSTATUS ok = guarded([&] {
        return field ? vcdx::addField(wa, *field, answer) : Status::error(E_BAD_ADDRESS);
    });
    // guarded gives 1 on success, which maps to 0 here. Example: addField fails after setting
    // answer to 2, guarded returns 0, and the caller gets 2.
    return ok ? 0 : (answer == 2 ? 2 : 1);
}

DBSTATUS VCDX_API dbfCreate(WORKAREA* wa) {
    return guarded([&] { return vcdx::createTable(wa); });
}

DBSTATUS VCDX_API dbfRelease(WORKAREA* wa) {
    return guarded([&] { return vcdx::releaseTable(wa); });
}

DBSTATUS VCDX_API dbfOpen(WORKAREA* wa, DBOPENINFO* info) {
    return guarded([&] { return info ? vcdx::openTable(wa, *info) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfClose(WORKAREA* wa) {
    return guarded([&] { return vcdx::closeTable(wa); });
}

// withTable checks the work area first, settled then puts a related child in step, and only then
// does the table move.
DBSTATUS VCDX_API dbfGo(WORKAREA* wa, int32_t record) {
    return withTable(wa, [&](DBFAREA& t) { return settled(wa, [&] { return t.go(record); }); });
}

DBSTATUS VCDX_API dbfGoTop(WORKAREA* wa) {
    return withTable(wa, [&](DBFAREA& t) { return settled(wa, [&] { return t.goTop(); }); });
}

DBSTATUS VCDX_API dbfGoBottom(WORKAREA* wa) {
    return withTable(wa, [&](DBFAREA& t) { return settled(wa, [&] { return t.goBottom(); }); });
}

DBSTATUS VCDX_API dbfSkip(WORKAREA* wa, int32_t count) {
    return withTable(wa, [&](DBFAREA& t) { return settled(wa, [&] { return t.skip(count); }); });
}

DBSTATUS VCDX_API dbfSkipFilter(WORKAREA* wa, int32_t count) {
    return withTable(wa, [&](DBFAREA& t) { return settled(wa, [&] { return t.skipFilter(count); }); });
}

// The relation is settled before m_bof is read, so the flag describes the child after it has
// followed its parent. A null flag is only noticed after settling.
DBSTATUS VCDX_API dbfBof(WORKAREA* wa, int16_t* flag) {
    return withTable(wa, [&](DBFAREA& t) {
        if (Status st = vcdx::settleRelation(wa); !st.isOk()) return st;
        if (!flag) return Status::error(E_BAD_ADDRESS);
        *flag = t.m_bof ? 1 : 0;
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfEof(WORKAREA* wa, int16_t* flag) {
    return withTable(wa, [&](DBFAREA& t) {
        if (Status st = vcdx::settleRelation(wa); !st.isOk()) return st;
        if (!flag) return Status::error(E_BAD_ADDRESS);
        *flag = t.m_eof ? 1 : 0;
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfRecno(WORKAREA* wa, VALUE* value) {
    return withTable(wa, [&](DBFAREA& t) {
        if (Status st = vcdx::settleRelation(wa); !st.isOk()) return st;
        if (!value) return Status::error(E_BAD_ADDRESS);
        // A record number that cannot fit a signed 32-bit value is reported as 0. Example:
        // 0x80000000 gives 0, while 0x7FFFFFFF passes through unchanged.
        value->data.i32 = t.m_recno > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(t.m_recno);
        return Status::ok();
    });
}

// The relation is not settled here. refreshCount runs before the count is read, and *count is
// written only when it succeeds.
DBSTATUS VCDX_API dbfRecCount(WORKAREA* wa, uint32_t* count) {
    return withTable(wa, [&](DBFAREA& t) {
        if (!count) return Status::error(E_BAD_ADDRESS);
        Status st = t.refreshCount();
        if (st.isOk()) *count = t.count();
        return st;
    });
}

DBSTATUS VCDX_API dbfGetValue(WORKAREA* wa, uint16_t field, VALUE* value) {
    return withTable(wa, [&](DBFAREA& t) {
        // Reading settles the relation first, but dbfPutValue below does not: it writes into
        // whatever record the child already holds.
        return settled(wa, [&] { return value ? t.getValue(field, *value) : Status::error(E_BAD_ADDRESS); });
    });
}

DBSTATUS VCDX_API dbfPutValue(WORKAREA* wa, uint16_t field, VALUE* value) {
    return withTable(wa, [&](DBFAREA& t) { return value ? t.putValue(field, *value) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfPutRec(WORKAREA* wa, const uint8_t* image) {
    return withTable(wa, [&](DBFAREA& t) { return t.putRecord(image); });
}

// With waitForLock set, askWaitQuery runs before the append is attempted. dbfFlush does the same.
DBSTATUS VCDX_API dbfAppend(WORKAREA* wa, int16_t mode) {
    return withTable(wa, [&](DBFAREA& t) {
        if (wa->waitForLock) vcdx::askWaitQuery();
        return t.append(mode);
    });
}

DBSTATUS VCDX_API dbfDelete(WORKAREA* wa) {
    // dbfDelete and dbfRecall share markDeleted and differ only in its flag.
    return withTable(wa, [](DBFAREA& t) { return t.markDeleted(true); });
}

DBSTATUS VCDX_API dbfRecall(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) { return t.markDeleted(false); });
}

DBSTATUS VCDX_API dbfDeleted(WORKAREA* wa, int16_t* flag) {
    return withTable(wa, [&](DBFAREA& t) {
        if (Status st = vcdx::settleRelation(wa); !st.isOk()) return st;
        if (!flag) return Status::error(E_BAD_ADDRESS);
        Status st = t.ensureLoaded();
        // ensureLoaded makes sure m_current holds the record before its status byte is read. '*'
        // is the plain deleted mark and 'D' the enciphered one.
        if (st.isOk()) *flag = (t.m_current[0] == '*' || t.m_current[0] == 'D') ? 1 : 0;
        return st;
    });
}

// withOpenTable skips the work-area check, so a missing area or table makes these calls fail
// silently.
DBSTATUS VCDX_API dbfGoHot(WORKAREA* wa) {
    return withOpenTable(wa, [](DBFAREA& t) { return t.goHot(); });
}

DBSTATUS VCDX_API dbfGoCold(WORKAREA* wa) {
    return withOpenTable(wa, [](DBFAREA& t) {
        t.goCold();
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfFlush(WORKAREA* wa) {
    return withOpenTable(wa, [&](DBFAREA& t) {
        if (wa->waitForLock) vcdx::askWaitQuery();
        return t.flush();
    });
}

DBSTATUS VCDX_API dbfInfo(WORKAREA* wa, uint16_t code, VALUE* value) {
    return withTable(wa, [&](DBFAREA& t) { return value ? t.info(code, *value) : Status::error(E_BAD_ADDRESS); });
}

DBSTATUS VCDX_API dbfAlias(WORKAREA* wa, char* buffer) {
    return withTable(wa, [&](DBFAREA& t) {
        if (!buffer) return Status::error(E_BAD_ADDRESS);
        // The whole m_alias array is copied, so buffer must hold sizeof m_alias bytes, however
        // short the alias is.
        std::memcpy(buffer, t.m_alias, sizeof t.m_alias);
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfFieldCount(WORKAREA* wa, uint16_t* count) {
    return withTable(wa, [&](DBFAREA& t) {
        if (!count) return Status::error(E_BAD_ADDRESS);
        *count = t.m_fieldCount;
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfFieldName(WORKAREA* wa, uint16_t number, char* buffer) {
    return withTable(wa, [&](DBFAREA& t) {
        // Field 0 fails without a report. A number above the count is reported with its decimal
        // text, for example "12" for a 10-field table.
        if (number == 0) return Status::silent();
        if (number > t.m_fieldCount) return Status::error(E_FIELD_NOT_FOUND, std::to_string(number));
        if (!buffer) return Status::error(E_BAD_ADDRESS);
        vcdx::FieldEntry* f = t.field(number);
        std::memcpy(buffer, f->name, sizeof f->name);
        // lastField is set only after a successful copy, so the engine sees the descriptor of the
        // name it just received.
        wa->lastField = f;
        return Status::ok();
    });
}

DBSTATUS VCDX_API dbfLock(WORKAREA* wa, DBLOCKINFO* info) {
    // result is cleared before the call so that it reads 0 after any failure whenever info is not
    // null.
    if (info) info->result = 0;
    int32_t result = 0;
    const DBSTATUS ok = withTable(wa, [&](DBFAREA& t) {
        return info ? t.lock(*info, result) : Status::error(E_BAD_ADDRESS);
    });
    if (!ok) return 0;
    // ok can only be non-zero when info was not null, so this write is reached with a valid
    // pointer.
    info->result = result;
    // Only the low 16 bits of the lock result form the status. Example: 0x00010002 returns 2,
    // while info->result keeps the full value.
    return static_cast<DBSTATUS>(static_cast<uint16_t>(static_cast<uint32_t>(result) & 0xFFFFu));
}

DBSTATUS VCDX_API dbfUnlock(WORKAREA* wa, uint32_t record) {
    return withTable(wa, [&](DBFAREA& t) { return t.unlock(record); });
}

}  // extern "C"
