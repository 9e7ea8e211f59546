// vcdx info: the header facts and the field list of a table as key=value lines.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <cstdio>
#include <fstream>
#include <ostream>

namespace vcdxtool {
namespace {

// The block size in the memo file's header (big-endian at offset 4), read
// after the table is closed; "missing" when there is no memo file to read.
std::string memoBlockSize(const std::string& tablePath) {
    const std::size_t slash = tablePath.find_last_of("/\\");
    const std::size_t dot = tablePath.find_last_of('.');
    const std::string base =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? tablePath.substr(0, dot) : tablePath;
    for (const char* extension : {".FPT", ".fpt"}) {
        std::ifstream in(base + extension, std::ios::binary);
        unsigned char header[8];
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) continue;
        const unsigned long size = (static_cast<unsigned long>(header[4]) << 24) | (header[5] << 16) | (header[6] << 8) | header[7];
        return std::to_string(size);
    }
    return "missing";
}

}  // namespace

Status runInfo(const Arguments& args, std::ostream& out) {
    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;

    char version[8];
    std::snprintf(version, sizeof version, "0x%02X", static_cast<unsigned>(zr_TableVersion()) & 0xFFu);
    // The last-update date comes in the engine's date format; ask for ISO order with the century.
    zr_SetDateFormat("YYYY-MM-DD");
    char date[32] = {};
    if (!zr_BaseDate(date, sizeof date)) return engineFailure(args.table);

    out << "version=" << version << '\n'
        << "records=" << zr_RecCount() << '\n'
        << "header_length=" << zr_HeaderSize() << '\n'
        << "record_length=" << zr_RecSize() << '\n'
        << "last_update=" << date << '\n'
        << "fields=" << table.fields().size() << '\n';
    for (const FieldInfo& f : table.fields()) {
        out << "field=" << f.name << ' ' << (f.type ? f.type : '?') << ' ' << f.width << ' ' << f.decimals << '\n';
    }
    const int versionByte = zr_TableVersion() & 0xFF;
    char path[512] = {};
    const bool hasMemo = (versionByte == 0xF5 || versionByte == 0xF6) && zr_TablePath(path, sizeof path);
    if (Status s = table.close(); !s.isOk()) return s;
    if (hasMemo) out << "memo_block_size=" << memoBlockSize(path) << '\n';
    // The lock bytes a shared open of this table would take (--lock-scheme).
    out << "lock_scheme=" << (zr_SetLockScheme(-1) == 0 ? 'A' : 'B') << '\n';
    return Status::ok();
}

}  // namespace vcdxtool
