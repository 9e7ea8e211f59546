// vcdx fts: builds a full-text index file from a table's record images and
// searches one, printing the record numbers found and verified.
#include "commands.h"
#include "work_area.h"

#include "fts/fts.h"
#include "vte/zr.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <vector>

namespace vcdxtool {
namespace {

constexpr int kKeyLength = 20;  // the arguments callers pass; they select nothing

// Builds the message from the context and the library's raw code, as "PATH: full-text error CODE".
Status ftsFailure(const std::string& context, long code) {
    return Status::failure(context + ": full-text error " + std::to_string(code));
}

// An open index file, closed when it goes out of scope.
class FtsFile {
public:
    // A handle above zero means an index is open. close() resets it to zero, so the destructor
    // never closes the same handle twice.
    ~FtsFile() {
        if (m_handle > 0) FtsClose(m_handle);
    }
    // Returned by reference so callers can store the result of FtsCreate or FtsOpen straight into
    // the holder.
    int& handle() { return m_handle; }
    long close() {
        const int rc = FtsClose(m_handle);
        m_handle = 0;
        return rc;
    }

private:
    int m_handle = 0;
};

// An existing file is replaced only when it is an index of ours (damaged or
// not) or empty, as a create cut short leaves it; anything else at the path
// is left alone.
Status clearOldIndex(const std::string& path) {
    // The error_code overloads keep filesystem errors from throwing; a failed check simply reads
    // as false.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return Status::ok();
    // A file counts as empty only when it is a regular file of size 0 and no error was reported.
    const bool empty = std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec;
    // An empty file is not opened. Anything else is tried as an index and, if it opens, closed
    // again at once.
    const int handle = empty ? 0 : FtsOpen(path.c_str(), kKeyLength, 1);
    if (handle > 0) FtsClose(handle);
    // A failed open is tolerated only for FTS_E_DAMAGED or FTS_E_VERSION; any other failure code
    // leaves the file in place.
    if (!empty && handle <= 0 && handle != FTS_E_DAMAGED && handle != FTS_E_VERSION)
        return Status::failure(path + ": exists and is not a full-text index; not replaced");
    if (!std::filesystem::remove(path, ec)) return Status::failure(path + ": cannot remove the old index");
    return Status::ok();
}

// The table is opened shared and the old index is cleared before the new one is created. Each
// record image is then added in record order, and each FtsAdd must return that record's own number
// so index numbers match record numbers.
Status build(const std::string& table, const std::string& indexPath, std::ostream& out) {
    WorkArea area;
    if (Status s = area.open(table, true); !s.isOk()) return s;
    if (Status s = clearOldIndex(indexPath); !s.isOk()) return s;
    FtsFile index;
    index.handle() = FtsCreate(indexPath.c_str(), kKeyLength, 2, 1, 1);
    if (index.handle() <= 0) return ftsFailure(indexPath, index.handle());
    const long count = zr_RecCount();
    // The string holds one byte more than the record size, so a terminating zero always follows
    // the image. The image size is at least 1 even if zr_RecSize reports 0 or less.
    std::string image(static_cast<std::size_t>(std::max(zr_RecSize(), 1)) + 1, '\0');
    for (long recno = 1; recno <= count; ++recno) {
        if (!zr_Go(recno) || !zr_GetRecord(image.data())) return engineFailure(table + ": record " + std::to_string(recno));
        // Binary fields may hold zero bytes; they would end the text early.
        std::replace(image.begin(), image.end() - 1, '\0', ' ');
        const long added = FtsAdd(index.handle(), image.c_str());
        // A positive number that differs, such as 6 for record 7, means the numbering has drifted.
        // This is reported apart from negative error codes.
        if (added != recno) {
            if (added < 0) return ftsFailure(indexPath + ": record " + std::to_string(recno), added);
            return Status::failure(indexPath + ": record " + std::to_string(recno) + " got number " +
                                   std::to_string(added) + "; the index is out of step");
        }
    }
    // The count is read before close(), because the handle is zero afterwards.
    const long held = FtsNumRecs(index.handle());
    if (const long rc = index.close(); rc != 0) return ftsFailure(indexPath, rc);
    out << "indexed=" << held << '\n';
    return Status::ok();
}

// FtsSet selects candidate records for the text, and they are gathered and sorted in ascending
// order. Each candidate's stored text is then fetched and checked with FtsVerify, and only records
// that pass are printed.
Status search(const std::string& indexPath, const std::string& text, std::ostream& out) {
    FtsFile index;
    index.handle() = FtsOpen(indexPath.c_str(), kKeyLength, 1);
    if (index.handle() <= 0) return ftsFailure(indexPath, index.handle());
    const int found = FtsSet(index.handle(), text.c_str());
    // No usable keys in the text, or no hits, ends in success with nothing printed.
    if (found == FTS_E_NO_KEYS || found == 0) return Status::ok();
    if (found < 0) return ftsFailure(indexPath, found);
    std::vector<long> records;
    for (long recno; (recno = FtsNextRec(index.handle())) > 0;) records.push_back(recno);
    std::sort(records.begin(), records.end());
    // The buffer starts at 256 bytes. If FtsText reports a length that does not fit, it grows to
    // length + 1 and the text is fetched again, so a length of 300 gives 301 bytes.
    std::string held(256, '\0');
    for (long recno : records) {
        long length = FtsText(index.handle(), recno, held.data(), static_cast<long>(held.size()));
        if (length >= static_cast<long>(held.size())) {
            held.assign(static_cast<std::size_t>(length) + 1, '\0');
            length = FtsText(index.handle(), recno, held.data(), static_cast<long>(held.size()));
        }
        if (length < 0) return ftsFailure(indexPath + ": record " + std::to_string(recno), length);
        const int verified = FtsVerify(index.handle(), held.c_str(), text.c_str(), FTS_VERIFY_WORDS);
        if (verified < 0) return ftsFailure(indexPath, verified);
        // A result of 1 prints the record; 0 skips it.
        if (verified == 1) out << recno << '\n';
    }
    return Status::ok();
}

}  // namespace

// --help anywhere in the words prints the full usage. Only build starts the engine, because search
// reads the index file alone.
Status runFts(const std::vector<std::string>& words, std::ostream& out) {
    if (std::find(words.begin(), words.end(), "--help") != words.end()) {
        out << usageText();
        return Status::ok();
    }
    // Exactly four words are accepted: "fts", the subcommand, and its two operands.
    if (words.size() == 4 && words[1] == "build") {
        if (Status s = startEngine(); !s.isOk()) return s;
        return build(words[2], words[3], out);
    }
    if (words.size() == 4 && words[1] == "search") return search(words[2], words[3], out);
    return Status::usage("usage: vcdx fts build TABLE FILE.ia | vcdx fts search FILE.ia TEXT");
}

}  // namespace vcdxtool
