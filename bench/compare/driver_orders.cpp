// The driver peer's orders: W2 builds two of them through dbfOrderCreate,
// the prepared copies carry the three orders the other operations use, and
// the pack runs on a copy with a tenth of the records deleted.
#include "driver_peer.h"

#include "../workload/table_image.h"
#include "plan.h"
#include "platform.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bench {
namespace {

namespace fs = std::filesystem;

struct BenchOrder {
    const char* tag;
    const char* key;
};
constexpr BenchOrder kTitle{"TITLE", "TITLE"};
constexpr BenchOrder kArtist{"ARTIST", "UPPER(ARTIST)"};
constexpr BenchOrder kCategory{"CATEGORY", "CATEGORY"};
constexpr uint16_t kTitleField = 1;
constexpr uint16_t kArtistField = 2;

bool copyFile(const std::string& from, const std::string& to, std::string& error) {
    std::error_code failed;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed);
    if (failed) error = "cannot copy " + from + " to " + to + ": " + failed.message();
    return !failed;
}

bool sameName(const char* a, const char* b) {
    std::size_t i = 0;
    for (; a[i] && b[i]; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    while (a[i] == ' ') ++i;
    return !a[i] && !b[i];
}

// Marks the plan's records deleted in the table file itself: the status
// byte of each record, as a delete leaves it.
bool markDeleted(const std::string& path, const std::vector<uint8_t>& deleted, std::string& error) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i = 0; file && i < deleted.size(); ++i) {
        if (!deleted[i]) continue;
        file.seekp(static_cast<std::streamoff>(kHeaderLength + i * kRecordLength));
        file.put('*');
    }
    if (!file) error = "cannot mark records deleted in " + path;
    return static_cast<bool>(file);
}

}  // namespace

bool DriverPeer::createOrder(const std::string& bag, const char* tag, const char* key, std::string& error) {
    DBORDERCREATEINFO info{};
    info.bagName = bag.c_str();
    info.tagName = tag;
    info.keyExpression = key;
    return m_host.calls().dbfOrderCreate(m_host.workArea(), &info) ||
           failed(std::string("dbfOrderCreate ") + tag, error);
}

bool DriverPeer::openWithOrders(const std::string& table, const std::string& bag, std::string& error) {
    if (!open(table, error)) return false;
    DBORDERINFO info{};
    info.bagName = bag.c_str();
    return m_host.calls().dbfOrderListAdd(m_host.workArea(), &info) || failed("dbfOrderListAdd " + bag, error);
}

// Orders are numbered in the file's directory order; the tag names tell
// which is which.
bool DriverPeer::focus(const char* tag, std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    DBORDERINFO info{};
    if (!c.dbfOrderInfo(wa, 17, &info)) return failed("dbfOrderInfo 17", error);
    const int32_t orders = info.result.data.i32;
    for (int32_t n = 1; n <= orders; ++n) {
        info = DBORDERINFO{};
        info.order = static_cast<uint16_t>(n);
        if (!c.dbfOrderListFocus(wa, &info)) return failed("dbfOrderListFocus", error);
        char name[261] = {};
        info = DBORDERINFO{};
        info.result.data.text = name;
        if (!c.dbfOrderInfo(wa, 8, &info)) return failed("dbfOrderInfo 8", error);
        if (sameName(name, tag)) return true;
    }
    error = std::string("no order ") + tag + " among " + std::to_string(orders);
    c.dbfClose(wa);
    return false;
}

// Walks the order `tag` from the top, counting its keys and checking that
// the field it is built on never goes down (`upper`: compared in upper case).
bool DriverPeer::walkOrder(const char* tag, uint16_t field, bool upper, uint64_t& keys, std::string& error) {
    const DriverCalls& c = m_host.calls();
    WORKAREA* wa = m_host.workArea();
    if (!focus(tag, error)) return false;
    if (!c.dbfGoTop(wa)) return failed("dbfGoTop", error);
    std::string previous, text;
    char buffer[128];
    int16_t eof = 0;
    keys = 0;
    if (!c.dbfEof(wa, &eof)) return failed("dbfEof", error);
    while (!eof) {
        VALUE value{};
        value.type = VT_CHAR;
        value.data.text = buffer;
        if (!c.dbfGetValue(wa, field, &value)) return failed("dbfGetValue", error);
        text = buffer;
        if (upper) {
            for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        if (keys > 0 && text < previous) {
            error = std::string("the order ") + tag + " goes down after key " + std::to_string(keys) + ": '" + text +
                    "' after '" + previous + "'";
            c.dbfClose(wa);
            return false;
        }
        previous.swap(text);
        ++keys;
        if (!c.dbfSkip(wa, 1)) return failed("dbfSkip", error);
        if (!c.dbfEof(wa, &eof)) return failed("dbfEof", error);
    }
    return true;
}

// W2: the two orders built one after the other into a new compound file.
bool DriverPeer::buildTwo(std::string& error) {
    const std::string bag = m_context.dir + "/orders_w2.cdx";
    const double start = clockMillis(m_context.cpuTime);
    if (!open(m_path, error) || !createOrder(bag, kTitle.tag, kTitle.key, error)) return false;
    const double title = clockMillis(m_context.cpuTime);
    if (!createOrder(bag, kArtist.tag, kArtist.key, error) || !close(error)) return false;
    const double artist = clockMillis(m_context.cpuTime);
    m_parts = {{"title", title - start}, {"artist", artist - title}};
    double peak = 0.0;
    if (m_baselineMb >= 0.0 && peakResidentSinceResetMb(peak)) m_parts.push_back({"peak_mb", peak - m_baselineMb});
    return true;
}

bool DriverPeer::checkBuilt(Check& result, std::string& error) {
    uint64_t title = 0, artist = 0;
    if (!openWithOrders(m_path, m_context.dir + "/orders_w2.cdx", error) ||
        !walkOrder(kTitle.tag, kTitleField, false, title, error) ||
        !walkOrder(kArtist.tag, kArtistField, true, artist, error) || !close(error)) {
        return false;
    }
    result = {title + artist, 0};
    return true;
}

// The pristine copy with three orders, made once; each W7 spoils the
// working copy, which is then copied again from it.
bool DriverPeer::makeIndexedCopy(std::string& error) {
    const std::string table = m_context.dir + "/driver_ix0.dbf", bag = m_context.dir + "/orders_ix0.cdx";
    std::error_code ignored;
    fs::remove(bag, ignored);
    if (!copyFile(m_path, table, error) || !open(table, error)) return false;
    for (const BenchOrder& o : {kTitle, kArtist, kCategory}) {
        if (!createOrder(bag, o.tag, o.key, error)) return false;
    }
    if (!close(error)) return false;
    m_indexedReady = true;
    return restoreIndexedCopy(error);
}

bool DriverPeer::restoreIndexedCopy(std::string& error) {
    if (!copyFile(m_context.dir + "/driver_ix0.dbf", m_indexedTable, error) ||
        !copyFile(m_context.dir + "/orders_ix0.cdx", m_indexedBag, error)) {
        return false;
    }
    m_indexedDirty = false;
    return true;
}

bool DriverPeer::indexBytes(uint64_t& bytes, std::string& error) {
    if (!m_tableReady && !load(error)) return false;
    if (!m_indexedReady && !makeIndexedCopy(error)) return false;
    std::error_code failed;
    bytes = fs::file_size(m_context.dir + "/orders_ix0.cdx", failed);
    if (failed) error = "no size of the index file: " + failed.message();
    return !failed;
}

// The pack's input: the table with the plan's records deleted and the
// orders on TITLE and UPPER(ARTIST), copied afresh for every run.
bool DriverPeer::makePackCopy(std::string& error) {
    const std::string table = m_context.dir + "/driver_pk0.dbf", bag = m_context.dir + "/orders_pk0.cdx";
    if (!m_packReady) {
        std::error_code ignored;
        fs::remove(bag, ignored);
        if (!copyFile(m_path, table, error) || !markDeleted(table, m_context.plan->deleted, error)) return false;
        if (!open(table, error) || !createOrder(bag, kTitle.tag, kTitle.key, error) ||
            !createOrder(bag, kArtist.tag, kArtist.key, error) || !close(error)) {
            return false;
        }
        m_packReady = true;
    }
    return copyFile(table, m_packTable, error) && copyFile(bag, m_packBag, error);
}

bool DriverPeer::pack(std::string& error) {
    if (!openWithOrders(m_packTable, m_packBag, error)) return false;
    if (!m_host.calls().dbfPack(m_host.workArea())) return failed("dbfPack", error);
    return close(error);
}

// The packed file holds only the kept records, and both orders hold one
// key for each of them.
bool DriverPeer::checkPack(Check& result, std::string& error) {
    const TableSummary summary = summariseTableFile(m_packTable);
    if (!summary.error.empty()) {
        error = summary.error;
        return false;
    }
    if (summary.deleted != 0) {
        error = std::to_string(summary.deleted) + " deleted records left after the pack";
        return false;
    }
    uint64_t title = 0, artist = 0;
    if (!openWithOrders(m_packTable, m_packBag, error) || !walkOrder(kTitle.tag, kTitleField, false, title, error) ||
        !walkOrder(kArtist.tag, kArtistField, true, artist, error) || !close(error)) {
        return false;
    }
    if (title != summary.records || artist != summary.records) {
        error = "after the pack the orders hold " + std::to_string(title) + " and " + std::to_string(artist) +
                " keys for " + std::to_string(summary.records) + " records";
        return false;
    }
    result = {summary.records, summary.priceCents};
    return true;
}

}  // namespace bench
