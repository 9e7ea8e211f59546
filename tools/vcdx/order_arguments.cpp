// Parsing the order commands' lines (see order_arguments.h).
#include "order_arguments.h"

#include <algorithm>

namespace vcdxtool {

namespace {
// The name a command is looked up by, how many positional words must follow TABLE, and the usage
// line quoted in its error messages.
struct Shape {
    const char* name;
    std::size_t operands;  // after the table
    const char* usage;
};
// Only these five names count as order commands. For example, "keys" needs exactly 1 operand, so
// both "keys T" and "keys T A B" fail the count check at the end of parseOrderArguments.
constexpr Shape kShapes[] = {
    {"index", 2, "index TABLE TAG EXPR [--for EXPR] [--unique] [--descending] [--bag FILE] [--idx FILE]"},
    {"reindex", 0, "reindex TABLE"},
    {"tags", 0, "tags TABLE"},
    {"keys", 1, "keys TABLE TAG"},
    {"check", 0, "check TABLE"},
};

// Exact, case-sensitive match by name; any other word gives null, which both callers treat as "not
// an order command".
const Shape* shapeOf(const std::string& name) {
    for (const Shape& s : kShapes)
        if (name == s.name) return &s;
    return nullptr;
}

// Accepts both "--file FILE" and "--file=FILE"; rfind(..., 0) only tests whether the word starts
// with the prefix.
bool hasFileOption(const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(),
                       [](const std::string& w) { return w == "--file" || w.rfind("--file=", 0) == 0; });
}
}  // namespace

bool isOrderCommand(const std::vector<std::string>& words) {
    if (words.empty() || !shapeOf(words[0])) return false;
    // A "--help" anywhere on the line keeps these words from being parsed as an order command.
    if (std::find(words.begin(), words.end(), "--help") != words.end()) return false;
    // "keys --file" and "check --file" read an index file on its own, so only their table forms
    // are claimed here. index, reindex and tags are claimed even with --file, which
    // parseOrderArguments then refuses as an unknown option.
    if (words[0] == "keys" || words[0] == "check") return !hasFileOption(words);
    return true;
}

Status parseOrderArguments(const std::vector<std::string>& words, OrderArguments& out) {
    // Resetting first means no value from an earlier call survives a failed parse.
    out = OrderArguments{};
    const Shape* shape = words.empty() ? nullptr : shapeOf(words[0]);
    if (!shape) return Status::usage("unknown command");
    out.command = words[0];
    // Only index takes --unique, --descending, --for, --bag and --idx; for any other command these
    // words reach the unknown-option branch.
    const bool index = out.command == "index";
    std::vector<std::string> positional;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Takes the next word as the option's value and moves i past it. A missing or empty next
        // word is a usage error, so "--for" as the last word fails.
        auto value = [&](std::string& into) -> Status {
            if (i + 1 >= words.size() || words[i + 1].empty())
                return Status::usage("option " + w + " needs a value");
            into = words[++i];
            return Status::ok();
        };
        Status st;
        // --shared is accepted by every order command.
        if (w == "--shared") out.shared = true;
        else if (index && w == "--unique") out.unique = true;
        else if (index && w == "--descending") out.descending = true;
        else if (index && w == "--for") st = value(out.forExpression);
        else if (index && w == "--bag") st = value(out.bag);
        else if (index && w == "--idx") st = value(out.idx);
        else if (w.size() > 1 && w[0] == '-' && w != "-") return Status::usage("unknown option '" + w + "' for command " + out.command);
        else positional.push_back(w);
        if (!st.isOk()) return st;
    }
    if (!out.bag.empty() && !out.idx.empty()) return Status::usage("options --bag and --idx exclude each other");
    // The first positional word is TABLE.
    if (positional.empty()) return Status::usage("command " + out.command + " needs a TABLE; usage: vcdx " + shape->usage);
    out.table = positional[0];
    // For "index T NAME UPPER(NAME)", the table is T and the operands are {NAME, UPPER(NAME)},
    // whose size 2 matches the shape.
    out.operands.assign(positional.begin() + 1, positional.end());
    if (out.operands.size() != shape->operands)
        return Status::usage("wrong number of arguments; usage: vcdx " + std::string(shape->usage));
    return Status::ok();
}

}  // namespace vcdxtool
