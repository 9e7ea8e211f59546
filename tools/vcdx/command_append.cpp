// vcdx append: CSV rows from standard input, in the layout "dump --csv"
// writes, appended as new records. Every row is checked before the first
// record is written, so a bad input leaves the table as it was.
#include "commands.h"
#include "csv.h"
#include "work_area.h"

#include "vte/zr.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <iterator>
#include <ostream>

namespace vcdxtool {
namespace {

// Header name of the column that carries the deletion flag instead of a field value. It is matched
// without regard to case, and it wins over a table field of the same name.
constexpr const char* kDeletedColumn = "_deleted";

// Compares byte by byte with ASCII case folded. The lengths are checked first, so std::equal never
// reads past the end of b.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// One value ready for the engine; field is the 1-based field number handed to zr_ReplaceNum.
struct PendingValue {
    int field;
    std::string text;      // as handed to the engine
};

// A parsed row, held in memory until every row of the input has passed its checks.
struct PendingRecord {
    bool deleted = false;
    std::vector<PendingValue> values;
};

// Each column's field number from 1; 0 marks the _deleted column.
Status mapHeader(const std::vector<std::string>& header, const std::vector<FieldInfo>& fields,
                 std::vector<int>& columns) {
    // A column naming neither a field nor _deleted is refused. For a table with fields ID and
    // NAME, the header name,_deleted maps to columns {2, 0}.
    for (const std::string& name : header) {
        const bool isDeleted = sameName(name, kDeletedColumn);
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldInfo& f) { return sameName(f.name, name); });
        if (!isDeleted && it == fields.end()) return Status::failure("column '" + name + "' is no field of the table");
        // columns has one entry per earlier header name, so header[0..k) are the names already
        // mapped. A repeat in any case spelling is refused.
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (sameName(header[k], name)) return Status::failure("column '" + name + "' appears twice");
        }
        columns.push_back(isDeleted ? 0 : static_cast<int>(it - fields.begin()) + 1);
    }
    return Status::ok();
}

Status readRows(std::string_view text, const std::vector<FieldInfo>& fields, std::vector<PendingRecord>& records) {
    CsvReader reader(text);
    std::vector<std::string> row;
    // Empty input is refused, unless the reader itself failed; then its own status is passed on.
    if (!reader.next(row)) {
        if (!reader.status().isOk()) return reader.status();
        return Status::failure("no header row of field names");
    }
    std::vector<int> columns;
    if (Status s = mapHeader(row, fields, columns); !s.isOk()) return s;

    while (reader.next(row)) {
        const std::string where = "line " + std::to_string(reader.line()) + ": ";
        // Every row must have exactly as many values as the header has columns; short rows are not
        // padded.
        if (row.size() != columns.size()) {
            return Status::failure(where + std::to_string(row.size()) + " values for " +
                                   std::to_string(columns.size()) + " columns");
        }
        PendingRecord record;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (columns[k] == 0) {
                // Only 1 marks the record deleted; 0 and an empty value both leave it live.
                if (row[k] != "0" && row[k] != "1" && !row[k].empty()) {
                    return Status::failure(where + "_deleted must be 1, 0 or empty, not '" + row[k] + "'");
                }
                record.deleted = row[k] == "1";
                continue;
            }
            const FieldInfo& field = fields[static_cast<std::size_t>(columns[k] - 1)];
            PendingValue value{columns[k], {}};
            bool skip = false;
            // storedValue turns the CSV text into what the engine takes. When it sets skip, the
            // field is not written for this record.
            if (Status s = storedValue(field, row[k], value.text, skip); !s.isOk()) {
                return Status::failure(where + s.message());
            }
            if (!skip) record.values.push_back(std::move(value));
        }
        records.push_back(std::move(record));
    }
    // The loop also ends on a reader error, and that error is returned here, so a malformed tail
    // refuses the whole input.
    return reader.status();
}

Status appendRecord(WorkArea& table, const PendingRecord& record) {
    const std::string& path = table.path();
    // Values go into the new blank record in column order, with the deletion mark after them. Each
    // record is committed on its own.
    if (!zr_AppendBlank()) return engineFailure(path);
    for (const PendingValue& v : record.values) {
        if (!zr_ReplaceNum(v.field, v.text.c_str())) return engineFailure(path);
    }
    if (record.deleted && !zr_Delete()) return engineFailure(path);
    if (!zr_Commit()) return engineFailure(path);
    return Status::ok();
}

}  // namespace

Status runAppend(const Arguments& args, std::istream& in, std::ostream& out) {
    WorkArea table;
    if (Status s = table.open(args.table, args.shared); !s.isOk()) return s;

    // The table is opened before standard input is read, so a table that cannot be opened fails
    // without consuming input.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return Status::failure("cannot read standard input");
    std::vector<PendingRecord> records;
    // All rows are parsed and checked here, before anything is written, so any error leaves the
    // table as it was.
    if (Status s = readRows(text, table.fields(), records); !s.isOk()) {
        return Status::failure("standard input: " + s.message());
    }

    long appended = 0;
    // A failure part way keeps the records already committed. The printed count tells how many,
    // e.g. appended=2 when the third record fails.
    for (const PendingRecord& record : records) {
        if (Status s = appendRecord(table, record); !s.isOk()) {
            out << "appended=" << appended << '\n';
            return s;
        }
        ++appended;
    }
    // On success the count is printed only after the table has closed cleanly.
    if (Status s = table.close(); !s.isOk()) return s;
    out << "appended=" << appended << '\n';
    return Status::ok();
}

}  // namespace vcdxtool
