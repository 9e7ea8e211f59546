// vcdx seek TABLE TAG KEY [--soft] [--exact]: positions the table by KEY in
// the order TAG and tells where it ended: recno=, found=, eof=. Both
// settings are off unless given; a key that is not found is no failure.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <ostream>

namespace vcdxtool {

// words[0] is the command itself and is skipped. Options may appear anywhere among the operands,
// and exactly three operands are taken in order as TABLE, TAG and KEY.
Status parseSeek(const std::vector<std::string>& words, SeekArguments& out) {
    out = SeekArguments{};
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnded || w.size() < 2 || w[0] != '-') operands.push_back(w);
        else if (w == "--") optionsEnded = true;
        else if (w == "--soft") out.soft = true;
        else if (w == "--exact") out.exact = true;
        else if (w == "--shared") out.shared = true;
        else return Status::usage("unknown option '" + w + "' for command seek");
    }
    if (operands.size() < 3) return Status::usage("command seek needs TABLE TAG KEY");
    if (operands.size() > 3) return Status::usage("unexpected argument '" + operands[3] + "' for command seek");
    out.table = operands[0];
    out.tag = operands[1];
    out.key = operands[2];
    return Status::ok();
}

// zr_TagArea gives the order number for the tag, and a value of zero or below means no such tag is
// open with the table.
Status useTag(const std::string& table, const std::string& tag) {
    const int order = zr_TagArea(tag.c_str());
    if (order <= 0) return Status::failure(table + ": no tag '" + tag + "' is open with the table");
    if (zr_SetOrder(order) < 0) return engineFailure(table);
    return Status::ok();
}

Status runSeek(const SeekArguments& args, std::ostream& out) {
    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;
    if (Status s = useTag(args.table, args.tag); !s.isOk()) return s;
    // Both settings are set before the seek on every run, each to 0 when its option is absent.
    zr_SetSoftSeek(args.soft ? 1 : 0);
    zr_SetExact(args.exact ? 1 : 0);
    const int found = zr_Seek(args.key.c_str());
    // Only a negative result is a failure. A result of 0 still prints the position, with
    // found=false.
    if (found < 0) return engineFailure(args.table);
    out << "recno=" << zr_RecNo() << "\nfound=" << (found ? "true" : "false")
        << "\neof=" << (zr_Eof() ? "true" : "false") << '\n';
    out.flush();
    if (!out) return Status::failure("cannot write the output");
    return table.close();
}

// A first word of "seek" selects seek parsing, and anything else is parsed as set. The engine
// starts only after parsing succeeds.
Status runSeekOrSet(const std::vector<std::string>& words, std::ostream& out) {
    SeekArguments seek;
    SetArguments set;
    const bool isSeek = words[0] == "seek";
    Status s = isSeek ? parseSeek(words, seek) : parseSet(words, set);
    if (s.isOk()) s = startEngine();
    if (s.isOk()) s = isSeek ? runSeek(seek, out) : runSet(set);
    return s;
}

}  // namespace vcdxtool
