// vcdx export TABLE FILE [--fixed] [--for EXPR]: the records (deleted ones
// too) as delimited text, or fixed-width with --fixed, into a new FILE; with
// --for only those for which EXPR is true. Prints exported=N.
// vcdx import TABLE FILE [--fixed]: appends one record per line of FILE.
// Prints imported=N.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <ostream>

namespace vcdxtool {
namespace {

// The parsed form of both the export and the import command line. forGiven and forExpression can
// only be set when the command is export.
struct TextArguments {
    std::string command; // export or import
    std::string table;
    std::string file;
    bool fixed = false;
    bool shared = false;
    bool forGiven = false;
    std::string forExpression;
};

// Every word after the command is either an option or an operand. A word that does not start with
// '-', or is a lone "-", counts as an operand, and after "--" every word does. For example,
// "export t.dbf out.txt --for=AGE>30" yields table t.dbf, file out.txt and forExpression "AGE>30".
// For import, --for falls through to the unknown-option error.
Status parseText(const std::vector<std::string>& words, TextArguments& out) {
    out = TextArguments{};
    out.command = words[0];
    const bool exporting = out.command == "export";
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnded || w.size() < 2 || w[0] != '-') {
            operands.push_back(w);
        } else if (w == "--") {
            optionsEnded = true;
        } else if (w == "--fixed") {
            out.fixed = true;
        } else if (w == "--shared") {
            out.shared = true;
        } else if (exporting && (w == "--for" || w.rfind("--for=", 0) == 0)) {
            if (w == "--for") {
                if (i + 1 >= words.size()) return Status::usage("option --for needs an EXPR");
                out.forExpression = words[++i];
            } else {
                // The first 6 characters are "--for=", so only the text after the equals sign is
                // kept.
                out.forExpression = w.substr(6);
            }
            // An empty EXPR, as in "--for=" or "--for ''", is refused the same way as a missing
            // one.
            if (out.forExpression.empty()) return Status::usage("option --for needs an EXPR");
            out.forGiven = true;
        } else {
            return Status::usage("unknown option '" + w + "' for command " + out.command);
        }
    }
    // Exactly two operands are accepted, taken in order as TABLE and then FILE.
    if (operands.size() < 2) return Status::usage("command " + out.command + " needs TABLE and FILE");
    if (operands.size() > 2)
        return Status::usage("unexpected argument '" + operands[2] + "' for command " + out.command);
    out.table = operands[0];
    out.file = operands[1];
    return Status::ok();
}

// The printed count comes from zr_Query when --for is given, or else from zr_RecCount. The file
// itself is written by zr_CopyToText afterwards, in fixed or delimited form.
Status exportText(const TextArguments& args, std::ostream& out) {
    long count = 0;
    if (args.forGiven) {
        // Refused before the file is made, so a wrong condition leaves none.
        const int type = zr_EvalTest(args.forExpression.c_str());
        // A type of 0 means the engine could not evaluate the expression at all. Any type other
        // than 3 (L) is refused as not logical.
        if (type == 0) return engineFailure(args.forExpression);
        if (type != 3) return Status::failure(args.forExpression + ": not a logical expression");
        count = zr_Query(args.forExpression.c_str());
        // A negative count from zr_Query is an engine failure, and it also comes before any file
        // is made.
        if (count < 0) return engineFailure(args.forExpression);
    } else {
        count = zr_RecCount();
    }
    if (!zr_CopyToText(args.file.c_str(), args.fixed ? ZR_TEXT_FIXED : ZR_TEXT_DELIMITED))
        return engineFailure(args.table);
    out << "exported=" << count << '\n';
    return Status::ok();
}

}  // namespace

// The words are parsed before the engine starts, so a usage error returns without starting it.
Status runExportOrImport(const std::vector<std::string>& words, std::ostream& out) {
    TextArguments args;
    Status s = parseText(words, args);
    if (s.isOk()) s = startEngine();
    if (!s.isOk()) return s;
    WorkArea table;
    if (s = table.open(args.table, args.shared); !s.isOk()) return s;
    if (args.command == "export") {
        s = exportText(args, out);
    } else {
        // The imported count is the difference between the record counts before and after the
        // append. For example, 10 before and 14 after prints imported=4.
        const long before = zr_RecCount();
        if (!zr_AppendFromText(args.file.c_str(), args.fixed ? ZR_TEXT_FIXED : ZR_TEXT_DELIMITED))
            s = engineFailure(args.table);
        else
            out << "imported=" << zr_RecCount() - before << '\n';
    }
    // Output is flushed and checked, and the table closed, only when the export or import itself
    // succeeded.
    if (!s.isOk()) return s;
    out.flush();
    if (!out) return Status::failure("cannot write the output");
    return table.close();
}

}  // namespace vcdxtool
