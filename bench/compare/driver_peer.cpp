// The driver peer: dispatch, the plain table (W1, W6) and its export (EX).
// Every call in the timed loops is a real entry point of the loaded
// library; the only work of our own there is summing the cents.
#include "driver_peer.h"

#include "../workload/table_image.h"
#include "delimited_text.h"
#include "platform.h"

#include <cmath>
#include <filesystem>

namespace bench {
namespace {

// Alias under which every open and create in this file registers the table in the driver's work
// area.
constexpr const char* kAlias = "BENCH";

// The table's fields as the driver defines them, in record order.
const DBFIELDINFO kDefinitions[] = {
    {"TITLE", FT_CHARACTER, 0, 100, 0}, {"ARTIST", FT_CHARACTER, 0, 75, 0}, {"CATEGORY", FT_CHARACTER, 0, 50, 0},
    {"PRICE", FT_NUMERIC, 0, 8, 2},     {"DATE", FT_DATE, 0, 8, 0},         {"MARKED", FT_LOGICAL, 0, 1, 0},
};
// Field numbers start at 1 and follow the rows of kDefinitions, so kPrice is 4, the fourth
// definition, PRICE; reordering either list breaks every put and get that uses them.
enum : uint16_t { kTitle = 1, kArtist, kCategory, kPrice, kDate, kMarked };

// The VALUE points at the caller's text without copying it, so that text must stay alive until the
// put that uses it returns.
VALUE textValue(const char* text) {
    VALUE v{};
    v.type = VT_CHAR;
    v.data.text = const_cast<char*>(text);  // the driver only reads it on a put
    return v;
}

}  // namespace

// All paths are fixed names under the context's folder, so the same folder always gives the same
// table, copies, index files and text output.
DriverPeer::DriverPeer(const PeerContext& context, DriverHost& host)
    : m_context(context),
      m_host(host),
      m_path(context.dir + "/driver.dbf"),
      m_indexedTable(context.dir + "/driver_ix.dbf"),
      m_indexedBag(context.dir + "/orders_ix.cdx"),
      m_packTable(context.dir + "/driver_pk.dbf"),
      m_packBag(context.dir + "/orders_pk.cdx"),
      m_textPath(context.dir + "/driver.txt") {}

// Always returns false, so callers can write `return failed(...)` or chain it after `||`. The work
// area is freed only when a table is attached: it is closed once the file exists, or released when
// dbfNew set up a definition that dbfCreate has not yet turned into a file (created == false).
bool DriverPeer::failed(const std::string& step, std::string& error, bool created) {
    error = step + " failed: " + m_host.takeReport();
    WORKAREA* wa = m_host.workArea();
    if (wa->dbf) created ? m_host.calls().dbfClose(wa) : m_host.calls().dbfRelease(wa);
    return false;
}

// The `||` runs the failure path only when dbfOpen returns false, and then the whole call returns
// false.
bool DriverPeer::open(const std::string& path, std::string& error) {
    DBOPENINFO info{DriverHost::kArea, path.c_str(), kAlias, 0, 0};
    return m_host.calls().dbfOpen(m_host.workArea(), &info) || failed("dbfOpen " + path, error);
}

bool DriverPeer::close(std::string& error) {
    return m_host.calls().dbfClose(m_host.workArea()) || failed("dbfClose", error);
}

// Clears the parts of the last run first. W1 deletes the table so load starts from nothing. Every
// other op needs the table, so it is loaded first if this object has not loaded or adopted it.
bool DriverPeer::prepare(Op op, std::string& error) {
    std::error_code ignored;
    m_parts.clear();
    if (op == Op::W1) {
        std::filesystem::remove(m_path, ignored);
        m_tableReady = false;
        return true;
    }
    // A table left in the folder by an earlier run may hold other data.
    if (!m_tableReady && !load(error)) return false;
    switch (op) {
    case Op::W2:
        std::filesystem::remove(m_context.dir + "/orders_w2.cdx", ignored);
        m_baselineMb = -1.0;
        resetPeakMemory(m_baselineMb);
        return true;
    case Op::W3:
    case Op::W4:
    case Op::W5a:
    case Op::W5b:
    case Op::W7:
        // The pristine indexed copy is built once per loaded table; it is restored only when W7
        // has changed the working copy.
        return (m_indexedReady || makeIndexedCopy(error)) && (!m_indexedDirty || restoreIndexedCopy(error));
    case Op::PK:
        return makePackCopy(error);
    case Op::EX:
        std::filesystem::remove(m_textPath, ignored);
        return true;
    default:
        return true;
    }
}

// An Op that the switch does not handle falls through to false.
bool DriverPeer::run(Op op, std::string& error) {
    switch (op) {
    case Op::W1: return load(error);
    case Op::W2: return buildTwo(error);
    case Op::W3: return lookUp(error);
    case Op::W4: return walk(error);
    case Op::W5a:
    case Op::W5b: return count(op, error);
    case Op::W6: return scan(error);
    case Op::W7: return update(error);
    case Op::PK: return pack(error);
    case Op::EX: return exportText(error);
    }
    return false;
}

// W1 is checked by reading the written file back on its own, not by asking the driver; ops with no
// check of their own report what the last run counted in m_result.
bool DriverPeer::check(Op op, Check& result, std::string& error) {
    switch (op) {
    case Op::W1: {
        const TableSummary summary = summariseTableFile(m_path);
        if (!summary.error.empty()) {
            error = summary.error;
            return false;
        }
        result = {summary.records, summary.priceCents};
        return true;
    }
    case Op::W2: return checkBuilt(result, error);
    case Op::W7: return checkUpdate(result, error);
    case Op::PK: return checkPack(result, error);
    case Op::EX: return checkExport(result, error);
    default:
        result = m_result;
        return true;
    }
}

// Returns a copy of the last run's parts whatever op is asked for.
std::vector<Part> DriverPeer::parts(Op) const { return m_parts; }

// The definition goes through dbfNew, the field count, one dbfAddField per field, then dbfCreate.
// A failure before dbfCreate passes created = false, so the area is released rather than closed.
bool DriverPeer::load(std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    DBOPENINFO info{DriverHost::kArea, m_path.c_str(), kAlias, 0, 0};
    if (!c.dbfNew(wa, &info)) return failed("dbfNew", error);
    if (!c.dbfSetFieldExtent(wa, static_cast<uint16_t>(std::size(kDefinitions)))) {
        return failed("dbfSetFieldExtent", error, false);
    }
    // The field is copied because dbfAddField takes a non-const pointer. Here 0 means success, the
    // reverse of the other calls.
    for (DBFIELDINFO field : kDefinitions) {
        if (c.dbfAddField(wa, &field) != 0) return failed("dbfAddField", error, false);
    }
    if (!c.dbfCreate(wa)) return failed("dbfCreate", error, false);

    const Workload& workload = *m_context.workload;
    for (std::size_t i = 0; i < workload.size(); ++i) {
        const Record& r = workload[i];
        // dbfAppend adds a blank record, and the six puts below fill it in.
        if (!c.dbfAppend(wa, 0)) return failed("dbfAppend", error);
        VALUE title = textValue(workload.title(r));
        VALUE artist = textValue(workload.artist(r).c_str());
        VALUE category = textValue(workload.category(r).c_str());
        VALUE price{};
        price.type = VT_DOUBLE;
        // Cents become the numeric field's value: 1999 cents is put as 19.99.
        price.data.dbl = r.priceCents / 100.0;
        VALUE date{};
        date.type = VT_DATE;
        date.data.day = r.day;
        VALUE marked{};
        marked.type = VT_LOGICAL;
        marked.data.logical = r.marked ? 1 : 0;
        // The chain stops at the first put that fails, so later fields are not written.
        if (!c.dbfPutValue(wa, kTitle, &title) || !c.dbfPutValue(wa, kArtist, &artist) ||
            !c.dbfPutValue(wa, kCategory, &category) || !c.dbfPutValue(wa, kPrice, &price) ||
            !c.dbfPutValue(wa, kDate, &date) || !c.dbfPutValue(wa, kMarked, &marked)) {
            return failed("dbfPutValue", error);
        }
    }
    // The table is marked ready only once the close has succeeded.
    if (!c.dbfClose(wa)) return failed("dbfClose", error);
    // The copies made from an earlier table are stale now.
    m_tableReady = true;
    // The indexed and pack copies were made from the previous table, so they must be rebuilt.
    m_indexedReady = m_packReady = false;
    return true;
}

// Walks the table in natural order with GoTop, Eof and Skip, checking Eof before the first read so
// that an empty table gives zero records. m_result changes only when the whole walk succeeds.
bool DriverPeer::scan(std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    DBOPENINFO info{DriverHost::kArea, m_path.c_str(), kAlias, 0, 1};
    if (!c.dbfOpen(wa, &info)) return failed("dbfOpen", error);
    if (!c.dbfGoTop(wa)) return failed("dbfGoTop", error);
    Check scanned;
    int16_t eof = 0;
    if (!c.dbfEof(wa, &eof)) return failed("dbfEof", error);
    while (!eof) {
        VALUE price{};
        price.type = VT_DOUBLE;
        if (!c.dbfGetValue(wa, kPrice, &price)) return failed("dbfGetValue", error);
        // Rounding, not truncation: 19.99 * 100.0 can come out as 1998.999..., which llround turns
        // back into 1999.
        scanned.priceCents += std::llround(price.data.dbl * 100.0);
        ++scanned.records;
        if (!c.dbfSkip(wa, 1)) return failed("dbfSkip", error);
        if (!c.dbfEof(wa, &eof)) return failed("dbfEof", error);
    }
    if (!c.dbfClose(wa)) return failed("dbfClose", error);
    m_result = scanned;
    return true;
}

// Every record in natural order to delimited text (kind 21).
bool DriverPeer::exportText(std::string& error) {
    // If dbfTrans fails, failed() closes the open table; otherwise close() ends the export.
    if (!open(m_path, error)) return false;
    DBTRANSINFO info{};
    info.flags = TRANS_WRITE_TEXT;
    info.textFile = m_textPath.c_str();
    info.textKind = TRANS_TEXT_DELIMITED;
    if (!m_host.calls().dbfTrans(m_host.workArea(), &info)) return failed("dbfTrans", error);
    return close(error);
}

// The text file is counted line by line, and its prices are summed on their own terms. The result
// has the same shape as W1's check, so the two can be compared.
bool DriverPeer::checkExport(Check& result, std::string& error) {
    const TextSummary summary = summariseDelimitedText(m_textPath);
    if (!summary.error.empty()) {
        error = summary.error;
        return false;
    }
    result = {summary.lines, summary.priceCents};
    return true;
}

}  // namespace bench
