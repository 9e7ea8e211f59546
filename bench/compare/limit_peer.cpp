// The bare limit of bulk load and full scan on this machine.
#include "limit_peer.h"

#include "../workload/table_image.h"
#include "platform.h"

#include <chrono>
#include <cstring>
#include <filesystem>

namespace bench {
namespace {

// 1 << 20 is 1,048,576 bytes.
constexpr std::size_t kChunk = 1 << 20;  // bytes per write() and read()

// Reads a little-endian 32-bit value: bytes 10 27 00 00 (hex) give 10000. The top byte is widened
// first so that shifting it by 24 stays unsigned.
uint32_t get32(const uint8_t* in) {
    return in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

}  // namespace

// One record beyond a chunk: load can hold kChunk bytes and still add the end mark, and scan can
// keep a partial record and then read a full chunk after it.
LimitPeer::LimitPeer(const PeerContext& context)
    : m_context(context), m_path(context.dir + "/limit.dbf"), m_buffer(kChunk + kRecordLength) {}

// Only these six ops have a bare limit here.
bool LimitPeer::supports(Op op) const {
    return op == Op::W1 || op == Op::W2 || op == Op::W3 || op == Op::W5b || op == Op::W6 || op == Op::W7;
}

// W3 reuses keys that a previous W2 already sorted. The default branch, which includes W6, only
// needs the table on disk.
bool LimitPeer::prepare(Op op, std::string& error) {
    std::error_code ignored;
    m_parts.clear();
    switch (op) {
    case Op::W1:
        std::filesystem::remove(m_path, ignored);
        m_tableReady = false;
        return true;
    case Op::W2:
        makeKeys();
        return true;
    case Op::W3:
        if (!m_titlesSorted) {
            makeKeys();
            sortKeys();
        }
        return true;
    case Op::W5b:
        makeCategoryImage();
        return true;
    case Op::W7:
        makeTitleSet();
        return true;
    default:
        // A table left in the folder by an earlier run may hold other data.
        return m_tableReady || load(error);
    }
}

// Every op without its own case is a scan, which is W6 among the supported ops.
bool LimitPeer::run(Op op, std::string& error) {
    switch (op) {
    case Op::W1: return load(error);
    case Op::W2: sortKeys(); return true;
    case Op::W3: lookUp(); return true;
    case Op::W5b: countCategory(); return true;
    case Op::W7: updateTitles(); return true;
    default: return scan(error);
    }
}

bool LimitPeer::check(Op op, Check& result, std::string& error) {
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
    case Op::W2: return checkSorted(result, error);
    case Op::W7: result = checkTitleSet(); return true;
    default:
        result = m_result;
        return true;
    }
}

// Header, then records packed into 1 MiB writes, then the end-of-file mark.
bool LimitPeer::load(std::string& error) {
    const Workload& workload = *m_context.workload;
    RawFile file;
    if (!file.create(m_path, error)) return false;
    const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    formatHeader(static_cast<uint32_t>(workload.size()), static_cast<int>(today.year()),
                 static_cast<int>(static_cast<unsigned>(today.month())),
                 static_cast<int>(static_cast<unsigned>(today.day())), m_buffer.data());
    std::size_t used = kHeaderLength;
    for (std::size_t i = 0; i < workload.size(); ++i) {
        if (used + kRecordLength > kChunk) {
            if (!file.writeAll(m_buffer.data(), used)) {
                error = "write failed on " + m_path;
                return false;
            }
            used = 0;
        }
        formatRecord(workload, workload[i], m_buffer.data() + used);
        used += kRecordLength;
    }
    // Even when used == kChunk, the buffer's extra record of space leaves room for this byte.
    m_buffer[used++] = 0x1A;
    if (!file.writeAll(m_buffer.data(), used)) {
        error = "write failed on " + m_path;
        return false;
    }
    m_tableReady = true;
    return true;
}

// Reads 1 MiB at a time; a record cut by the end of a read is moved to the
// front of the buffer and completed by the next read.
bool LimitPeer::scan(std::string& error) {
    RawFile file;
    if (!file.openForReading(m_path, error)) return false;
    uint8_t* buffer = m_buffer.data();
    std::size_t have = 0;
    while (have < kHeaderLength) {
        const long long n = file.read(buffer + have, kChunk - have);
        if (n <= 0) {
            error = m_path + " is shorter than its header";
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
    const uint32_t count = get32(buffer + 4);
    const unsigned headerLength = buffer[8] | (buffer[9] << 8);
    const unsigned recordLength = buffer[10] | (buffer[11] << 8);
    // Prices are read at fixed offsets, so any other layout is refused rather than summed wrongly.
    if (headerLength != kHeaderLength || recordLength != kRecordLength) {
        error = m_path + " does not have the benchmark table's layout";
        return false;
    }
    Check scanned;
    std::size_t at = headerLength;
    for (;;) {
        // Stops at the header's count, so the end mark and anything after it are never read as a
        // record.
        while (scanned.records < count && have - at >= kRecordLength) {
            scanned.priceCents += priceCents(buffer + at);
            ++scanned.records;
            at += kRecordLength;
        }
        if (scanned.records == count) break;
        // Fewer than kRecordLength bytes remain here. With them kept at the front, a kChunk read
        // still fits in the buffer.
        const std::size_t rest = have - at;
        std::memmove(buffer, buffer + at, rest);
        const long long n = file.read(buffer + rest, kChunk);
        // Reaching the end of the file before `count` records means the file is truncated.
        if (n <= 0) {
            error = m_path + " ends before its last record";
            return false;
        }
        have = rest + static_cast<std::size_t>(n);
        at = 0;
    }
    m_result = scanned;
    return true;
}

}  // namespace bench
