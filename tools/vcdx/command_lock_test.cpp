// vcdx lock-test: which locks other programs hold on a table, found the way
// the driver finds them (a test of each lock byte that leaves nothing
// locked), so a user can see why a shared append or edit waits.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <ostream>
#include <string>

namespace vcdxtool {

Status runLockTest(const Arguments& args, std::ostream& out) {
    WorkArea table;
    if (Status s = table.open(args.table, true); !s.isOk()) return s;
    const long count = zr_RecCount();

    std::string records;
    bool everyRecord = true;
    for (long r = 1; r <= count; ++r) {
        const int locked = zr_Locked(r);
        if (locked < 0) return engineFailure(args.table);
        if (locked == 0) {
            everyRecord = false;
            continue;
        }
        if (!records.empty()) records += ',';
        records += std::to_string(r);
    }
    const int region = zr_Locked(0);
    if (region < 0) return engineFailure(args.table);

    // The header lock can only be tried: take it and give it back. The
    // shortest wait for it is one second, so only a held lock costs time.
    zr_SetLockTimeout(0);
    bool headerLocked = false;
    if (zr_Rlock(0)) {
        if (!zr_Unlock(0)) return engineFailure(args.table);
    } else if (zr_LastError() == 1700) {
        headerLocked = true;
    } else {
        return engineFailure(args.table);
    }

    // The file region holds every record's byte, so a record lock shows in
    // it too: the whole table counts as locked only when every record is
    // held as well.
    const bool fileLocked = region == 1 && (count == 0 || everyRecord);
    out << "lock_scheme=" << (zr_SetLockScheme(-1) == 0 ? 'A' : 'B') << '\n'
        << "file_locked=" << (fileLocked ? 1 : 0) << '\n'
        << "header_locked=" << (headerLocked ? 1 : 0) << '\n'
        << "locked_records=" << (fileLocked ? std::string("all") : records) << '\n';
    return table.close();
}

}  // namespace vcdxtool
