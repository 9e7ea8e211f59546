// vcdx set TABLE RECNO FIELD=VALUE ...: changes fields of one record, the
// values written as "dump --csv" shows them; every open order of the table
// follows the change. All values are checked before the record is touched.
#include "commands.h"
#include "work_area.h"

#include "vte/zr.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vcdxtool {
namespace {

// Compares field names byte by byte without regard to case, so "name" matches "NAME"; the sizes
// are checked first, so std::equal never reads past the end of b.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

struct Change {
    int field = 0;      // from 1
    std::string text;   // for zr_ReplaceNum
};

// Builds one Change per FIELD=VALUE in the order given and stops at the first one that names no
// field, names a memo or has a value storedValue refuses. Nothing is written here, so a bad
// assignment leaves the record as it was. Two assignments to the same field give two Changes.
Status changesFor(const SetArguments& args, const std::vector<FieldInfo>& fields, std::vector<Change>& out) {
    for (const std::string& assignment : args.assignments) {
        const auto eq = assignment.find('=');
        const std::string name = assignment.substr(0, eq);
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo& f) { return sameName(f.name, name); });
        if (it == fields.end()) return Status::usage(args.table + " has no field '" + name + "'");
        if (isMemoType(it->type)) return Status::usage("field " + it->name + " is a memo; set changes other fields only");
        Change change;
        // The position in `fields` becomes a field number counted from 1, so the third field gives
        // 3.
        change.field = static_cast<int>(it - fields.begin()) + 1;
        bool skip = false;
        // eq is never npos here because parseSet keeps only words with '=' after at least one
        // character; the text after '=' is converted into change.text.
        if (Status s = storedValue(*it, std::string_view(assignment).substr(eq + 1), change.text, skip); !s.isOk())
            return s;
        // An empty value blanks the field.
        if (skip) change.text.clear();
        out.push_back(std::move(change));
    }
    return Status::ok();
}

}  // namespace

// Word 0 is the command itself, so reading starts at 1. A lone "-" and every word after "--" count
// as operands. `out` is reset first, so a failed parse leaves no values from an earlier call.
Status parseSet(const std::vector<std::string>& words, SetArguments& out) {
    out = SetArguments{};
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnded || w.size() < 2 || w[0] != '-') operands.push_back(w);
        else if (w == "--") optionsEnded = true;
        else if (w == "--shared") out.shared = true;
        else return Status::usage("unknown option '" + w + "' for command set");
    }
    if (operands.size() < 3) return Status::usage("command set needs TABLE RECNO FIELD=VALUE ...");
    out.table = operands[0];
    const std::string& text = operands[1];
    // from_chars must consume the whole text and give at least 1: "12" passes, while "12a", "0"
    // and "-3" are refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.recno);
    if (ec != std::errc() || end != text.data() + text.size() || out.recno < 1)
        return Status::usage("record number '" + text + "' is not a positive number");
    for (std::size_t k = 2; k < operands.size(); ++k) {
        const auto eq = operands[k].find('=');
        // Refuses a word without '=' and one like "=5" whose field name is empty.
        if (eq == std::string::npos || eq == 0) return Status::usage("'" + operands[k] + "' is not FIELD=VALUE");
        out.assignments.push_back(operands[k]);
    }
    return Status::ok();
}

// Opens the table, checks every assignment against its fields, then checks the record exists, and
// only then moves to it, locks it if shared, writes and commits.
Status runSet(const SetArguments& args) {
    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;
    std::vector<Change> changes;
    if (Status s = changesFor(args, table.fields(), changes); !s.isOk()) return s;
    const long count = zr_RecCount();
    // parseSet already ensures recno is at least 1, so only the upper bound is checked here: recno
    // 10 on a table of 7 records fails and the message gives the count.
    if (args.recno > count) {
        return Status::failure(args.table + ": record " + std::to_string(args.recno) +
                               " does not exist (the table has " + std::to_string(count) + " records)");
    }
    if (!zr_Go(args.recno)) return engineFailure(args.table);
    // Only a shared open takes the record lock; the unlock comes after the commit.
    if (args.shared && !zr_Rlock(args.recno)) return engineFailure(args.table);
    for (const Change& c : changes)
        if (!zr_ReplaceNum(c.field, c.text.c_str())) return engineFailure(args.table);
    if (!zr_Commit()) return engineFailure(args.table);
    if (args.shared) zr_Unlock(args.recno);
    // The command's result is the status of closing the table.
    return table.close();
}

}  // namespace vcdxtool
