// Copying records between work areas (dbfTransRec, dbfTrans): whole record
// images or field by field, memos copied by kind, and the FOR condition a
// transfer may carry.
#pragma once

#include "dbf_area.h"

#include <cstdint>
#include <vector>

namespace vcdx {

// A FOR condition compiled for one work area and tested record by record,
// on top of whatever the area's own filter lets through.
class RecordCondition {
public:
    // Compiles `text` (null or empty: no condition, every record passes).
    // The expression errors of the compiler; 7800 when it is not logical.
    Status compile(WORKAREA* wa, const char* text);
    bool active() const { return !m_code.empty(); }
    // Whether the current record passes (true without a condition).
    Status test(bool& passes) const;

private:
    std::vector<uint8_t> m_code; // compiled form; empty = none
};

// dbfTransRec: appends the current record of `source` to `info.destination`.
Status transferRecord(DBFAREA& source, const DBTRANSINFO& info);
// dbfTrans: the records of `source` that pass its filter (and the scope's
// FOR condition) into the destination, or to or from a text file.
Status transferRecords(DBFAREA& source, const DBTRANSINFO& info);

// Field kinds that text transfers and field pairs treat alike: anything
// but memo, variable and unknown fields has its bytes in the record.
inline bool holdsPlainBytes(char type) {
    return type == 'C' || type == 'D' || type == 'L' || type == 'N' || type == 'F';
}

}  // namespace vcdx
