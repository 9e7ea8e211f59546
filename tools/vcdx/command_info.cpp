// vcdx info: the header facts and the field list of a table as key=value lines.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <cstdio>
#include <ostream>

namespace vcdxtool {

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
    return table.close();
}

}  // namespace vcdxtool
