// vcdx eval: one expression evaluated on one record of a table, printed as
// its type letter and its value.
#include "commands.h"
#include "value_text.h"
#include "work_area.h"

#include "vte/zr.h"

#include <ostream>
#include <vector>

namespace vcdxtool {
namespace {

// The size of the zero-filled buffer handed to zr_EvalString, and the length limit passed with it.
constexpr int kLongestValue = 65536; // beyond any character result the driver makes

}  // namespace

Status runEval(const Arguments& args, std::ostream& out) {
    const std::string& expression = args.operands[0];
    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;
    // A record number of zero or less means none was given, so the first record is used instead. A
    // number past the end is refused with the count: record 5 of a 3-record table fails with "(the
    // table has 3 records)".
    if (args.recno > 0) {
        const long count = zr_RecCount();
        if (args.recno > count) {
            return Status::failure(args.table + ": record " + std::to_string(args.recno) +
                                   " does not exist (the table has " + std::to_string(count) + " records)");
        }
        if (!zr_Go(args.recno)) return engineFailure(args.table);
    } else if (!zr_GoTop()) {
        return engineFailure(args.table);
    }

    // Indexed by the type code from zr_EvalTest: 1 is C, 2 is N, 3 is L and 4 is D. Slot 0 is
    // never read, because codes outside 1..4 are refused first.
    static constexpr char kLetters[] = {'?', 'C', 'N', 'L', 'D'};
    const int type = zr_EvalTest(expression.c_str());
    if (type < 1 || type > 4) return engineFailure(expression);
    // Filled with zeros because the value is later taken as text up to the first zero byte.
    std::vector<char> value(kLongestValue, '\0');
    if (!zr_EvalString(expression.c_str(), value.data(), kLongestValue)) return engineFailure(expression);
    const char letter = kLetters[type];
    const std::string text = value.data();
    // Only dates go through displayValue; every other type prints the engine's text unchanged.
    out << "type=" << letter << '\n' << "value=" << (letter == 'D' ? displayValue('D', text) : text) << '\n';
    out.flush();
    if (!out) return Status::failure("cannot write the output");
    return table.close();
}

}  // namespace vcdxtool
