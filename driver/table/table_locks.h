// Every lock a table takes goes through here: the header (append) lock, the
// implicit record lock taken for a write, records locked on request, the
// file lock, and releasing them. Exclusive tables (and shared ones handled
// as local) hold every lock at once without touching the file.
//
// Lock state: None --lockHeader--> Header --releaseHeader--> None
//             None/Header --lockFile--> File --releaseAll--> None
// Record locks (implicit and listed) are held beside any of the three.
#pragma once

#include <cstdint>
#include <vector>

struct DBFAREA;
struct WORKAREA;

namespace vcdx::os {
class File;
}

namespace vcdx {

enum class LockOutcome {
    Held,    // the lock is held (or no lock was needed)
    TimedOut // another program held it for the whole retry time; -2 to the caller
};

class TableLocks {
public:
    enum class State : int16_t { None = -1, Header = 0, File = 1 };

    // Byte ranges in the table file, by the work area's lock scheme.
    struct Range {
        uint64_t offset;
        uint64_t length;
    };
    static Range recordRange(uint32_t scheme, uint16_t headerLength, uint16_t recordLength, uint32_t record);
    static Range headerRange(uint32_t scheme);
    static Range fileRange(uint32_t scheme, uint16_t recordLength);

    // Each lock call waits while another program holds the range: it polls
    // for the engine's retry time, then either gives up (TimedOut) or, when
    // the work area asks to wait, reports 6240 and starts another period.
    LockOutcome lockHeader(DBFAREA& table, const WORKAREA& wa);
    // The single record lock the driver takes by itself to write a record.
    LockOutcome lockImplicit(DBFAREA& table, const WORKAREA& wa, uint32_t record);
    // A record lock asked for by the caller, kept in the list; record 0 is
    // the header lock.
    LockOutcome lockListed(DBFAREA& table, const WORKAREA& wa, uint32_t record);
    // Gives back every lock of this area first.
    LockOutcome lockFile(DBFAREA& table, const WORKAREA& wa);

    // The memo file's header lock (1 byte at 0x40000000 of the memo file),
    // held while a memo is placed; it waits like the table's locks.
    LockOutcome lockMemoHeader(os::File& memo, const WORKAREA& wa);
    bool releaseMemoHeader(os::File& memo);
    // Any byte range of another file of the table (an index file's use
    // byte), waited for by the same rules.
    static LockOutcome lockRange(os::File& file, const WORKAREA& wa, Range range) { return takeOn(file, wa, range); }

    // Whether the record (0 or 0xFFFFFFFF: the whole file) is locked by this
    // area or, by a test that leaves nothing locked, by anyone else.
    bool isLocked(DBFAREA& table, const WORKAREA& wa, uint32_t record);

    // Each release answers false when the operating system refused it.
    bool releaseHeader(DBFAREA& table, const WORKAREA& wa);
    bool releaseImplicit(DBFAREA& table, const WORKAREA& wa);
    bool releaseRecord(DBFAREA& table, const WORKAREA& wa, uint32_t record);
    bool releaseAll(DBFAREA& table, const WORKAREA& wa);

    // True when this area holds the record (implicitly or in the list).
    bool holdsRecord(uint32_t record) const;
    State state() const { return m_state; }
    uint32_t implicitRecord() const { return m_implicit; }
    const std::vector<uint32_t>& listed() const { return m_listed; }

private:
    LockOutcome take(DBFAREA& table, const WORKAREA& wa, Range range);
    static LockOutcome takeOn(os::File& file, const WORKAREA& wa, Range range);
    bool give(DBFAREA& table, Range range);
    Range rangeOf(const DBFAREA& table, const WORKAREA& wa, uint32_t record) const;

    State m_state = State::None;
    uint32_t m_implicit = 0;          // implicit record lock, 0 = none
    std::vector<uint32_t> m_listed;   // records locked on request, in locking order
};

}  // namespace vcdx
