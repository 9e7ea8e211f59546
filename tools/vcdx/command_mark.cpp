// vcdx delete / vcdx recall: set or clear the deletion mark of one record.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <charconv>

namespace vcdxtool {

// The whole operand must parse as a decimal number of at least 1. Inputs such as "12x", "0", "-3"
// or a number too large for long are refused as usage before the table is opened.
Status runDeleteOrRecall(const Arguments& args) {
    const std::string& text = args.operands[0];
    long recno = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), recno);
    if (ec != std::errc() || end != text.data() + text.size() || recno < 1) {
        return Status::usage("record number '" + text + "' is not a positive number");
    }

    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;
    const long count = zr_RecCount();
    // A number past the last record fails and names the table's count.
    if (recno > count) {
        return Status::failure(args.table + ": record " + text + " does not exist (the table has " +
                               std::to_string(count) + " records)");
    }
    if (!zr_Go(recno)) return engineFailure(args.table);
    // Any command other than "delete" recalls the record.
    const bool marked = args.command == "delete" ? zr_Delete() : zr_Recall();
    // The mark is committed right away, and a false result from either the mark or the commit is
    // an engine failure.
    if (!marked || !zr_Commit()) return engineFailure(args.table);
    return table.close();
}

}  // namespace vcdxtool
