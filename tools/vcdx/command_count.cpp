// vcdx count TABLE EXPR: how many records a query holds and how much of it
// the table's orders answered (full: the bitmap alone; partial: the bitmap
// and the expression on its records; none: the expression on every record).
#include "commands.h"

#include "driver_session.h"

#include <ostream>

namespace vcdxtool {

Status runCount(const std::vector<std::string>& words, std::ostream& out) {
    std::vector<std::string> operands;
    bool shared = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--shared") shared = true;
        else if (words[i].rfind("--", 0) == 0) return Status::usage("count: unknown option '" + words[i] + "'");
        else operands.push_back(words[i]);
    }
    if (operands.size() != 2) return Status::usage("count needs TABLE and EXPR");
    DriverSession session;
    Status status = session.open(operands[0], shared);
    if (!status.isOk()) return status;
    const char* text = operands[1].c_str();
    // Setting it first refuses a bad expression; the test then only says
    // what the optimiser makes of a good one.
    if (!session.call<PFN_dbfSetQuery>(SLOT_dbfSetQuery, session.area(), text)) return session.failure(operands[1]);
    const DBSTATUS outcome = session.call<PFN_dbfTestQuery>(SLOT_dbfTestQuery, session.area(), text);
    uint32_t count = 0;
    if (!session.call<PFN_dbfQueryCount>(SLOT_dbfQueryCount, session.area(), &count))
        return session.failure(operands[0]);
    static const char* const kNames[] = {"none", "partial", "full"};
    out << "count=" << count << "\noptimised=" << kNames[outcome >= 0 && outcome <= 2 ? outcome : 0] << '\n';
    return session.close();
}

}  // namespace vcdxtool
