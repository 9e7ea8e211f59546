// vcdx dump: every record in natural order, deleted ones included, either
// as a readable table or as CSV that "vcdx append" reads back.
#include "commands.h"
#include "csv.h"
#include "work_area.h"

#include "vte/zr.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace vcdxtool {
namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Field numbers (from 1) in the order of --fields, or all fields.
Status selectFields(const Arguments& args, const WorkArea& table, std::vector<int>& chosen) {
    const auto& fields = table.fields();
    if (!args.fieldsGiven) {
        for (int i = 1; i <= static_cast<int>(fields.size()); ++i) chosen.push_back(i);
        return Status::ok();
    }
    for (const std::string& wanted : args.fields) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo& f) { return f.name == upper(wanted); });
        if (it == fields.end()) return Status::usage("option --fields: " + args.table + " has no field '" + wanted + "'");
        chosen.push_back(static_cast<int>(it - fields.begin()) + 1);
    }
    return Status::ok();
}

// Plain columns are as wide as the name or the value's usual width, capped
// so that one long text field does not push the others off the screen.
std::size_t columnWidth(const FieldInfo& f) {
    std::size_t shown = f.type == 'D' ? 10 : isMemoType(f.type) ? 0 : static_cast<std::size_t>(f.width);
    return std::max(f.name.size(), std::min<std::size_t>(shown, 30));
}

constexpr long kMaxMemoText = 65518; // longest text memo the driver reads

// A memo field as dump shows it: its text, or the kind and length of a
// picture or blob.
Status memoShown(const std::string& table, int field, std::string& shown) {
    shown.clear();
    long length = 0;
    const int kind = zr_MemoKind(field, &length);
    if (kind < 0) return engineFailure(table);
    if (kind == 2 || kind == 3) {
        shown = std::string(kind == 2 ? "<picture " : "<blob ") + std::to_string(length) + " bytes>";
        return Status::ok();
    }
    if (kind == 0 || length <= 0) return Status::ok();
    // Longer texts than the driver hands out (others' files keep images in
    // text memos) are named, so that the rest of the table still dumps.
    if (length > kMaxMemoText) {
        shown = "<text " + std::to_string(length) + " bytes>";
        return Status::ok();
    }
    shown.assign(static_cast<std::size_t>(length) + 1, '\0');
    const long got = zr_GetMemo(field, shown.data(), length + 1);
    if (got < 0) return engineFailure(table);
    shown.resize(static_cast<std::size_t>(std::min(got, length)));
    return Status::ok();
}

void writePlainLine(std::ostream& out, std::string line) {
    // A line break inside a value would split the record over two lines.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
}

}  // namespace

Status runDump(const Arguments& args, std::ostream& out) {
    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;
    std::vector<int> chosen;
    if (Status s = selectFields(args, table, chosen); !s.isOk()) return s;
    if (!args.tag.empty()) {
        if (Status s = useTag(args.table, args.tag); !s.isOk()) return s;
        if (args.scopeGiven) {
            const auto colon = args.scope.find(':');
            const std::string low = args.scope.substr(0, colon);
            const std::string high = colon == std::string::npos ? std::string() : args.scope.substr(colon + 1);
            if (!zr_SetScope(low.c_str(), colon == std::string::npos ? nullptr : high.c_str()))
                return engineFailure(args.table);
        }
    }
    if (args.forGiven) {
        // Refused before any output, so a wrong condition prints no header.
        const int type = zr_EvalTest(args.forExpression.c_str());
        if (type == 0) return engineFailure(args.forExpression);
        if (type != 3) return Status::failure(args.forExpression + ": not a logical expression");
    }
    if (args.queryGiven) {
        // Also refused before any output; the view then holds the query's
        // records only, and the walk below meets no other.
        if (zr_Query(args.query.c_str()) < 0) return engineFailure(args.query);
    }
    const auto& fields = table.fields();
    const std::size_t recnoWidth = std::to_string(std::max(1L, zr_RecCount())).size();

    std::vector<std::string> row;
    if (args.csv) {
        if (args.deleted) row.push_back("_deleted");
        for (int i : chosen) row.push_back(fields[static_cast<std::size_t>(i - 1)].name);
        out << csvRecord(row);
    } else {
        std::string line = " " + std::string(recnoWidth - 1, ' ') + "#";
        for (int i : chosen) {
            const FieldInfo& f = fields[static_cast<std::size_t>(i - 1)];
            line += " | " + f.name + std::string(columnWidth(f) - f.name.size(), ' ');
        }
        writePlainLine(out, line);
    }

    std::string stored;
    if (!zr_GoTop()) return engineFailure(args.table);
    while (!zr_Eof()) {
        if (args.forGiven) {
            const int passes = zr_EvalLogical(args.forExpression.c_str());
            if (passes < 0) return engineFailure(args.forExpression);
            if (passes == 0) {
                if (!zr_Skip(1)) return engineFailure(args.table);
                continue;
            }
        }
        const bool deleted = zr_Deleted() != 0;
        row.clear();
        if (args.csv && args.deleted) row.push_back(deleted ? "1" : "0");
        for (int i : chosen) {
            const FieldInfo& f = fields[static_cast<std::size_t>(i - 1)];
            stored.clear();
            if (f.type == 'M') {
                if (Status s = memoShown(args.table, i, stored); !s.isOk()) return s;
                row.push_back(stored);
                continue;
            }
            if (!isMemoType(f.type)) {
                if (Status s = table.read(i, stored); !s.isOk()) return s;
            }
            row.push_back(displayValue(f.type, stored));
        }
        if (args.csv) {
            out << csvRecord(row);
        } else {
            std::string recno = std::to_string(zr_RecNo());
            std::string line = (deleted ? "*" : " ") + std::string(recnoWidth - recno.size(), ' ') + recno;
            for (std::size_t k = 0; k < row.size(); ++k) {
                const FieldInfo& f = fields[static_cast<std::size_t>(chosen[k] - 1)];
                const std::string pad(std::max(columnWidth(f), row[k].size()) - row[k].size(), ' ');
                // Numbers line up on the right, as they are stored.
                line += " | " + (f.type == 'N' || f.type == 'F' ? pad + row[k] : row[k] + pad);
            }
            writePlainLine(out, line);
        }
        if (!zr_Skip(1)) return engineFailure(args.table);
    }
    out.flush();
    if (!out) return Status::failure("cannot write the output");
    return table.close();
}

}  // namespace vcdxtool
