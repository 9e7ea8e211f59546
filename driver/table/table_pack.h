// Pack and zap: a table rewritten without its deleted records (and its memo
// file without the memos no live record refers to), or emptied. Both build
// the new files beside the old ones and put them in place as one step
// (safe_replace.h), so a crash leaves either the old table or the new one.
#pragma once

#include "safe_replace.h"
#include "status.h"

#include <cstdint>
#include <string>
#include <vector>

struct DBFAREA;

namespace vcdx {

// dbfPack and dbfZap. Errors: 2000 read-only, 750 not exclusive (or the
// file used by another work area of this program), 1600/2500 with a path
// when the new files cannot be made, 2100/2103 reading the old ones; the
// table is unchanged after each. When orders were rebuilt, the status of
// the rebuild.
Status packTable(DBFAREA& t);
Status zapTable(DBFAREA& t);

// What pack and zap ask before they start: 2000, 750, and 1600 when an
// earlier replacement of the table waits to be finished.
Status checkWholeTableAccess(DBFAREA& t);
// Rebuilds the area's orders through dbfOrderListRebuild when it has any;
// a failure was reported by the rebuild itself.
Status rebuildTableOrders(DBFAREA& t);

// A new memo file built in record order: every memo a live record refers
// to is copied once per reference and the record's field renumbered.
class MemoCompactor {
public:
    // Starts the file with a header for blocks of `blockSize` bytes.
    Status begin(const std::string& path, uint32_t blockSize);
    // Copies the memos of `record` (an image of `t`'s layout) from the
    // area's memo file and points its "M" fields at the copies. A field
    // whose memo is not there is left blank. 2103 when the old file ends
    // inside a memo, 3900 when the new file would outgrow block numbers.
    Status moveRecordMemos(DBFAREA& t, uint8_t* record);
    // Writes the header's next free block; the file is then on disk.
    Status finish();

private:
    Status place(uint32_t type, const uint8_t* first, std::size_t firstLength, const uint8_t* rest,
                 std::size_t restLength, uint32_t& block);

    StagedFile m_out;
    uint32_t m_blockSize = 64;   // bytes
    uint64_t m_nextBlock = 0;    // where the next memo goes
    std::vector<uint8_t> m_data; // one memo's data, reused
};

}  // namespace vcdx
