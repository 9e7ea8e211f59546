// vcdx pack TABLE: removes the deleted records (and the memos only they
// used) for good. vcdx zap TABLE [--yes]: removes every record, after a
// yes typed on the terminal or given as --yes; with neither it refuses.
// Both print records=N, the records the table holds afterwards.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <istream>
#include <ostream>

namespace vcdxtool {
namespace {

struct PackArguments {
    std::string command; // pack or zap
    std::string table;
    bool yes = false;    // zap: confirmed on the command line
};

Status parsePack(const std::vector<std::string>& words, PackArguments& out) {
    out = PackArguments{};
    out.command = words[0];
    const bool zap = out.command == "zap";
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnded || w.size() < 2 || w[0] != '-') operands.push_back(w);
        else if (w == "--") optionsEnded = true;
        else if (zap && w == "--yes") out.yes = true;
        else return Status::usage("unknown option '" + w + "' for command " + out.command);
    }
    if (operands.empty()) return Status::usage("command " + out.command + " needs TABLE");
    if (operands.size() > 1)
        return Status::usage("unexpected argument '" + operands[1] + "' for command " + out.command);
    out.table = operands[0];
    return Status::ok();
}

// The question before a zap; only a typed y or yes goes on.
Status confirmZap(const PackArguments& args, std::istream& in, std::ostream& prompt) {
    if (args.yes) return Status::ok();
    if (!inputIsTerminal())
        return Status::failure("zap removes every record of " + args.table +
                               "; give --yes to confirm when no terminal can be asked");
    prompt << "Remove every record of " << args.table << "? [y/N] " << std::flush;
    std::string answer;
    std::getline(in, answer);
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes") return Status::ok();
    return Status::failure("zap not confirmed; " + args.table + " is unchanged");
}

}  // namespace

Status runPackOrZap(const std::vector<std::string>& words, std::istream& in, std::ostream& out,
                    std::ostream& prompt) {
    PackArguments args;
    Status s = parsePack(words, args);
    if (s.isOk() && args.command == "zap") s = confirmZap(args, in, prompt);
    if (s.isOk()) s = startEngine();
    if (!s.isOk()) return s;
    WorkArea table;
    // Both need the table to themselves: it is opened exclusive.
    if (s = table.open(args.table, false); !s.isOk()) return s;
    if (!(args.command == "zap" ? zr_Zap() : zr_Pack())) return engineFailure(args.table);
    out << "records=" << zr_RecCount() << '\n';
    out.flush();
    if (!out) return Status::failure("cannot write the output");
    return table.close();
}

}  // namespace vcdxtool
