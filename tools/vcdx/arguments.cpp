// Command-line parsing for vcdx: options may stand anywhere after the
// command; each command accepts only the options that mean something to it.
#include "arguments.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vcdxtool {
namespace {

// One row per command, consulted by parseArguments to decide which options are accepted and how
// many positionals may follow the table.
struct CommandShape {
    const char* name;
    int minOperands;   // after the table
    int maxOperands;   // -1: no limit
    bool takesDumpOptions;
    bool takesFileOption = false;  // --file FILE: an index file on its own, no table
    bool takesRecno = false;       // --recno N
};

// help is absent here because parseArguments answers it before any lookup; keys and check take
// --file instead of a table, so for keys the 0..1 operands are the optional TAG.
constexpr std::array<CommandShape, 10> kCommands = {{
    {"info", 0, 0, false},
    {"dump", 0, 0, true},
    {"create", 1, -1, false},
    {"append", 0, 0, false},
    {"delete", 1, 1, false},
    {"recall", 1, 1, false},
    {"lock-test", 0, 0, false},
    {"keys", 0, 1, false, true},
    {"check", 0, 0, false, true},
    {"eval", 1, 1, false, false, true},
}};

// Exact, case-sensitive match over the table; an unknown name gives nullptr.
const CommandShape* findCommand(const std::string& name) {
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [&](const CommandShape& c) { return name == c.name; });
    return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace

// Every comma splits, and empty pieces are kept: "A,,B" gives {"A","","B"}, "A," gives {"A",""}
// and "" gives {""}, which lets the caller refuse empty names.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

Status parseArguments(const std::vector<std::string>& argv, Arguments& out) {
    // Resetting first means a failed parse never leaves values from an earlier call.
    out = Arguments{};
    if (argv.empty()) return Status::usage("no command given");
    // Any argument equal to --help or -h, wherever it stands, even after -- or where an option
    // value would go, turns the request into help without checking the command.
    if (std::find_if(argv.begin(), argv.end(), [](const std::string& a) {
                            return a == "--help" || a == "-h";
                        }) != argv.end()) {
        out.command = "help";
        return Status::ok();
    }
    out.command = argv[0];
    // help returns at once; the arguments after it are left for the caller to judge.
    if (out.command == "help") return Status::ok();
    const CommandShape* shape = findCommand(out.command);
    if (!shape) return Status::usage("unknown command '" + out.command + "'");

    // Table and operands may be interleaved with options; they are collected here in their order.
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // A lone "-" and anything not starting with '-' are positional, and after "--" every
        // argument is.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--shared") {
            out.shared = true;
        } else if (arg == "--lock-scheme" || arg.rfind("--lock-scheme=", 0) == 0) {
            std::string scheme;
            if (arg == "--lock-scheme") {
                if (i + 1 >= argv.size()) return Status::usage("option --lock-scheme needs A or B");
                scheme = argv[++i];
            } else {
                scheme = arg.substr(14);
            }
            // A or B in either case; a repeated option leaves the last one in force.
            if (scheme != "A" && scheme != "a" && scheme != "B" && scheme != "b")
                return Status::usage("option --lock-scheme: '" + scheme + "' is neither A nor B");
            out.lockSchemeB = scheme == "B" || scheme == "b";
        } else if (shape->takesDumpOptions && arg == "--csv") {
            out.csv = true;
        } else if (shape->takesDumpOptions && arg == "--deleted") {
            out.deleted = true;
        } else if (shape->takesDumpOptions && (arg == "--fields" || arg.rfind("--fields=", 0) == 0)) {
            std::string list;
            if (arg == "--fields") {
                if (i + 1 >= argv.size()) return Status::usage("option --fields needs a list of field names");
                list = argv[++i];
            } else {
                list = arg.substr(9);
            }
            // The empty-name check refuses "--fields=" (a single empty piece) as well as stray
            // commas such as "a,,b".
            out.fields = splitList(list);
            for (const auto& name : out.fields) {
                if (name.empty()) return Status::usage("option --fields: empty field name in '" + list + "'");
            }
            out.fieldsGiven = true;
        } else if (shape->takesDumpOptions && (arg == "--for" || arg.rfind("--for=", 0) == 0)) {
            if (arg == "--for") {
                if (i + 1 >= argv.size()) return Status::usage("option --for needs an EXPR");
                out.forExpression = argv[++i];
            } else {
                out.forExpression = arg.substr(6);
            }
            // Checked after assignment, so both "--for=" and an empty next argument are refused.
            if (out.forExpression.empty()) return Status::usage("option --for needs an EXPR");
            out.forGiven = true;
        } else if (shape->takesDumpOptions && arg == "--query") {
            // --query has no "=" form, so "--query=X" reaches the unknown option error.
            if (i + 1 >= argv.size() || argv[i + 1].empty()) return Status::usage("option --query needs an EXPR");
            out.query = argv[++i];
            out.queryGiven = true;
        } else if (shape->takesDumpOptions && (arg == "--tag" || arg == "--scope")) {
            if (i + 1 >= argv.size()) return Status::usage("option " + arg + " needs a value");
            (arg == "--tag" ? out.tag : out.scope) = argv[++i];
            if (arg == "--scope") out.scopeGiven = true;
            if (out.tag.empty() && arg == "--tag") return Status::usage("option --tag needs a TAG");
        } else if (shape->takesRecno && (arg == "--recno" || arg.rfind("--recno=", 0) == 0)) {
            std::string text;
            if (arg == "--recno") {
                if (i + 1 >= argv.size()) return Status::usage("option --recno needs a record number");
                text = argv[++i];
            } else {
                text = arg.substr(8);
            }
            // The whole text must parse as a decimal number: "3x", out-of-range values and
            // anything below 1, such as "0", are refused.
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.recno);
            if (ec != std::errc() || end != text.data() + text.size() || out.recno < 1)
                return Status::usage("option --recno: '" + text + "' is not a positive number");
        } else if (shape->takesFileOption && (arg == "--file" || arg.rfind("--file=", 0) == 0)) {
            if (arg == "--file") {
                if (i + 1 >= argv.size()) return Status::usage("option --file needs an index FILE");
                out.indexFile = argv[++i];
            } else {
                out.indexFile = arg.substr(7);
            }
        } else {
            return Status::usage("unknown option '" + arg + "' for command " + out.command);
        }
    }

    // File commands skip the table: every positional is an operand, and with keys' limit of 1 a
    // second positional is the one named as unexpected.
    if (shape->takesFileOption) {
        if (out.indexFile.empty()) return Status::usage("command " + out.command + " needs --file FILE");
        const auto allowed = static_cast<std::size_t>(shape->maxOperands);
        if (positional.size() > allowed)
            return Status::usage("unexpected argument '" + positional[allowed] + "' for command " + out.command);
        out.operands = positional;  // keys: the optional TAG
        return Status::ok();
    }
    if (out.scopeGiven && out.tag.empty()) return Status::usage("option --scope needs --tag TAG");
    // The first positional is always the table; the rest become operands.
    if (positional.empty()) return Status::usage("command " + out.command + " needs a TABLE");
    out.table = positional[0];
    out.operands.assign(positional.begin() + 1, positional.end());
    const int count = static_cast<int>(out.operands.size());
    // Message by command: eval lacks its EXPR, create its fields, and any other command with a
    // minimum, delete or recall, its record number.
    if (count < shape->minOperands) {
        if (out.command == "eval") return Status::usage("command eval needs an EXPR");
        return Status::usage(out.command == "create" ? "command create needs at least one field NAME:TYPE[:WIDTH[:DEC]]"
                                                     : "command " + out.command + " needs a record number");
    }
    // -1 means no limit, as for create; otherwise the first extra operand is named, e.g. "delete T
    // 3 4" gives operands {3,4} and reports '4'.
    if (shape->maxOperands >= 0 && count > shape->maxOperands) {
        return Status::usage("unexpected argument '" + out.operands[static_cast<std::size_t>(shape->maxOperands)] +
                             "' for command " + out.command);
    }
    return Status::ok();
}

}  // namespace vcdxtool
