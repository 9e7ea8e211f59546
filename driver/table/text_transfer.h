// Records to and from text files: kind 21 delimited, kind 22 fixed width.
//
// Delimited, one line per record, each value followed by a comma (the last
// one too), then CR LF:
//   C  "text"  trailing blanks removed, in double quotes, inner quotes as is
//   D  CCYYMMDD, the 8 stored characters
//   L  the stored byte, a blank written as F
//   N  the stored text without leading blanks; nothing for an empty number
//   M, V and fields of unknown type write nothing, not even the comma
// Fixed width: the stored bytes of the same fields, no status byte, CR LF.
// A written file ends with one byte 0x1A.
//
// Reading appends one record per line and stops at a 0x1A byte or the end
// of the file. What bad input leaves behind, never more than the record:
//   - a value longer than its field is cut to the field's width; a line
//     longer than 64512 bytes is read as its first 64512 bytes
//   - values beyond the fields are ignored; fields without a value stay
//     blank, and so does a number given as an empty value
//   - a quote without its closing quote runs to the end of the line
//   - a number that does not fit its field fills it with "*", as any
//     number written to a too narrow field does; text that is no number
//     reads as 0
//   - empty lines add no record; the last line needs no line end
//   - other bytes (binary data, zero bytes) are copied as they are
#pragma once

#include "dbf_area.h"
#include "table_transfer.h"

namespace vcdx {

// Writes the records of `table` that pass its filter and `condition`, from
// the top in the current order, to a new file (1600 with its name when it
// cannot be created, 2500 on a failed write).
Status writeTextFile(DBFAREA& table, const char* path, uint16_t kind, const RecordCondition& condition);

// Appends the lines of a text file to `table` (2000 read-only, 1800 with
// its name when it cannot be opened, 2300 for an empty file).
Status readTextFile(DBFAREA& table, const char* path, uint16_t kind);

}  // namespace vcdx
