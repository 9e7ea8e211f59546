// Index files: creation, opening with its checks, batched adds, deletes and
// searches over the trigram table.
#include "index_file.h"

#include "fold.h"
#include "fts/fts.h"
#include "search_rule.h"

#include <climits>
#include <filesystem>
#include <fstream>

namespace fts {
namespace {

constexpr std::size_t kHeaderSize = 100;         // bytes of the SQLite database header
constexpr const char kMagic[] = "SQLite format 3";  // 16 bytes with its zero
constexpr int kBusyMilliseconds = 5000;          // another process writing the file

uint32_t bigEndian(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

// Paths arrive as UTF-8 (as SQLite takes them); the file system calls must
// not read them in the system's code page.
std::filesystem::path fsPath(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string identityOf(const std::string& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(fsPath(path), ec);
    return ec ? path : canonical.string();
}

}  // namespace

int checkHeader(const std::string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    if (!in) return FTS_E_IO;
    unsigned char header[kHeaderSize] = {};
    in.read(reinterpret_cast<char*>(header), kHeaderSize);
    const auto got = static_cast<std::size_t>(in.gcount());
    const bool magicSeen = got > 0 && std::equal(header, header + std::min(got, sizeof kMagic),
                                                 reinterpret_cast<const unsigned char*>(kMagic));
    if (got < kHeaderSize) return magicSeen ? FTS_E_DAMAGED : FTS_E_NOT_INDEX;
    if (!magicSeen) return FTS_E_NOT_INDEX;
    if (static_cast<int32_t>(bigEndian(header + 68, 4)) != kApplicationId) return FTS_E_NOT_INDEX;
    uint32_t pageSize = bigEndian(header + 16, 2);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return FTS_E_DAMAGED;
    // The page count is only trusted when written by the same change as the
    // header's counter; older writers leave it stale.
    const uint32_t pages = bigEndian(header + 28, 4);
    if (bigEndian(header + 24, 4) == bigEndian(header + 92, 4)) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(fsPath(path), ec);
        if (ec) return FTS_E_IO;
        if (static_cast<uint64_t>(pages) * pageSize > size) return FTS_E_DAMAGED;
    }
    return 0;
}

IndexFile::~IndexFile() { close(); }

int IndexFile::create(const std::string& path, std::unique_ptr<IndexFile>& out) {
    std::error_code ec;
    if (std::filesystem::exists(fsPath(path), ec)) return FTS_E_EXISTS;
    std::unique_ptr<IndexFile> file(new IndexFile);
    int rc = file->m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) return errorFromSqlite(rc);
    const std::string schema =
        // One transaction: a file either is a whole empty index or holds nothing.
        "BEGIN;"
        "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
        "CREATE TABLE fts_meta(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
        "INSERT INTO fts_meta VALUES('format','" + kFormatTag + "'),('version'," +
        std::to_string(kFormatVersion) + "),('next',1),('count',0);"
        "CREATE VIRTUAL TABLE fts_text USING fts5(body, tokenize='trigram case_sensitive 1');"
        "COMMIT;";
    rc = file->m_db.exec(schema.c_str());
    if (rc == SQLITE_OK) rc = file->attach(path);
    else rc = errorFromSqlite(rc);
    if (rc != 0) {
        file->m_db.close();
        std::filesystem::remove(fsPath(path), ec);  // ours alone: it did not exist before
        return rc;
    }
    out = std::move(file);
    return 0;
}

int IndexFile::open(const std::string& path, std::unique_ptr<IndexFile>& out) {
    std::error_code ec;
    if (!std::filesystem::exists(fsPath(path), ec)) return ec ? FTS_E_IO : FTS_E_NOT_FOUND;
    if (!std::filesystem::is_regular_file(fsPath(path), ec)) return FTS_E_NOT_INDEX;
    if (const int rc = checkHeader(path); rc != 0) return rc;
    std::unique_ptr<IndexFile> file(new IndexFile);
    // Read-write without create: a file we may not write opens read-only.
    // A file marked read-only stays so even for a user allowed to write it.
    const auto perms = std::filesystem::status(fsPath(path), ec).permissions();
    constexpr auto kWrite = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                            std::filesystem::perms::others_write;
    const bool marked = !ec && (perms & kWrite) == std::filesystem::perms::none;
    const int rc = file->m_db.open(path, marked ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    if (rc != SQLITE_OK) return errorFromSqlite(rc);
    if (const int attached = file->attach(path); attached != 0) return attached;
    out = std::move(file);
    return 0;
}

int IndexFile::attach(const std::string& path) {
    m_identity = identityOf(path);
    sqlite3_busy_timeout(m_db.handle(), kBusyMilliseconds);
    if (const int rc = readMeta(); rc != 0) return rc;
    return prepare();
}

int IndexFile::readMeta() {
    Statement read(m_db.handle(), "SELECT key, value FROM fts_meta");
    if (read.prepareCode() != SQLITE_OK) {
        const int code = read.prepareCode() & 0xFF;
        return code == SQLITE_ERROR ? FTS_E_NOT_INDEX : errorFromSqlite(code);
    }
    bool formatSeen = false;
    int64_t version = -1, next = -1, count = -1;
    int rc;
    while ((rc = read.step()) == SQLITE_ROW) {
        const std::string key = read.columnText(0);
        if (key == "format") formatSeen = read.columnText(1) == kFormatTag;
        else if (key == "version") version = read.columnInt(1);
        else if (key == "next") next = read.columnInt(1);
        else if (key == "count") count = read.columnInt(1);
    }
    if (rc != SQLITE_DONE) return errorFromSqlite(rc);
    if (!formatSeen) return FTS_E_NOT_INDEX;
    if (version > kFormatVersion) return FTS_E_VERSION;
    if (version < 1 || next < 1 || next > kLastRecord + 1 || count < 0 || count >= next) return FTS_E_DAMAGED;
    m_version = version;
    m_next = m_committedNext = next;
    m_count = m_committedCount = count;
    return 0;
}

int IndexFile::prepare() {
    m_insert = Statement(m_db.handle(), "INSERT INTO fts_text(rowid, body) VALUES(?1, ?2)");
    m_delete = Statement(m_db.handle(), "DELETE FROM fts_text WHERE rowid = ?1");
    m_setMeta = Statement(m_db.handle(), "UPDATE fts_meta SET value = ?2 WHERE key = ?1");
    // The vocabulary lives in the connection's temporary schema: nothing
    // is written to the file, read-only files included.
    if (m_db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.fts_terms USING fts5vocab(main, fts_text, row)") !=
        SQLITE_OK)
        return FTS_E_NOT_INDEX;
    m_terms = Statement(m_db.handle(), "SELECT term, doc FROM temp.fts_terms WHERE term >= ?1 AND term < ?2 LIMIT ?3");
    for (const Statement* s : {&m_insert, &m_delete, &m_setMeta, &m_terms}) {
        const int code = s->prepareCode() & 0xFF;
        if (code != SQLITE_OK) return code == SQLITE_ERROR ? FTS_E_NOT_INDEX : errorFromSqlite(code);
    }
    return 0;
}

int IndexFile::begin() {
    if (m_inBatch) return 0;
    if (m_db.readOnly()) return FTS_E_READ_ONLY;
    const int rc = m_db.exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return errorFromSqlite(rc);
    m_inBatch = true;
    m_pending = 0;
    return 0;
}

int IndexFile::commit() {
    // Numbers used up by failed adds are kept even with no batch open.
    if (!m_inBatch && m_next == m_committedNext) return 0;
    if (const int rc = begin(); rc != 0) return rc;
    int rc = SQLITE_OK;
    for (const auto& [key, value] : {std::pair{"next", m_next}, std::pair{"count", m_count}}) {
        m_setMeta.bind(1, std::string_view(key));
        m_setMeta.bind(2, value);
        const int step = m_setMeta.step();
        m_setMeta.reset();
        if (step != SQLITE_DONE && rc == SQLITE_OK) rc = step;
    }
    if (rc == SQLITE_OK) rc = m_db.exec("COMMIT");
    if (rc != SQLITE_OK) {
        abandonBatch();
        return errorFromSqlite(rc);
    }
    m_inBatch = false;
    m_pending = 0;
    m_committedNext = m_next;
    m_committedCount = m_count;
    return 0;
}

void IndexFile::abandonBatch() {
    if (!sqlite3_get_autocommit(m_db.handle())) m_db.exec("ROLLBACK");
    m_inBatch = false;
    m_pending = 0;
    // The batch's records are lost, but their numbers were given out: the
    // next add must not hand them out again, or the numbers of every later
    // record would point at the wrong table records.
    m_count = m_committedCount;
}

long IndexFile::add(std::string_view text) {
    if (m_next > kLastRecord) return FTS_E_FULL;
    if (m_db.readOnly()) return FTS_E_READ_ONLY;
    // A failed add uses up its number too: a build that goes on after a
    // failure keeps every later record's number equal to its table number.
    const int64_t recno = m_next++;
    if (const int rc = begin(); rc != 0) return rc;
    m_insert.bind(1, recno);
    std::string body = foldText(text);
    body += kPadding;
    m_insert.bind(2, std::string_view(body));
    const int rc = m_insert.step();
    m_insert.reset();
    if (rc != SQLITE_DONE) {
        // SQLite undoes just the statement unless it had to give up the
        // whole transaction; then the batch's numbers are not given out.
        if (sqlite3_get_autocommit(m_db.handle())) abandonBatch();
        return errorFromSqlite(rc);
    }
    ++m_count;
    ++m_addedSinceOpen;
    if (++m_pending >= kBatchSize) {
        if (const int committed = commit(); committed != 0) return committed;
    }
    return static_cast<long>(recno);
}

int IndexFile::remove(int64_t recno) {
    if (recno < 1 || recno >= m_next) return FTS_E_NO_RECORD;
    if (const int rc = begin(); rc != 0) return rc;
    m_delete.bind(1, recno);
    const int rc = m_delete.step();
    m_delete.reset();
    if (rc != SQLITE_DONE) {
        if (sqlite3_get_autocommit(m_db.handle())) abandonBatch();
        return errorFromSqlite(rc);
    }
    const bool removed = sqlite3_changes(m_db.handle()) > 0;
    if (removed) --m_count;
    const int committed = commit();
    if (committed != 0) return committed;
    return removed ? 0 : FTS_E_NO_RECORD;
}

int IndexFile::search(std::string_view searchText) {
    m_candidates.clear();
    m_cursor = 0;
    SearchWords words;
    if (const int rc = parseSearch(searchText, words); rc != 0) return rc;
    if (const int rc = flush(); rc != 0) return rc;
    if (m_count == 0) return FTS_E_NO_KEYS;
    // Short words are looked up as the trigrams they begin where the file
    // pads its texts and the word begins few enough of them; the others are
    // checked against each text the rest of the search leaves.
    std::vector<std::vector<std::string>> alternatives;
    std::vector<std::string> scanned;
    for (const std::string& word : words.scanned) {
        std::vector<std::string> terms;
        int64_t postings = 0;
        if (m_version >= 2) {
            if (const int rc = termsBeginning(word, terms, postings); rc != 0) return rc;
            // No trigram begins with the word: no text holds it.
            if (terms.empty()) return 0;
        }
        // Merging more postings than there are texts costs more than
        // reading each text once.
        if (m_version >= 2 && terms.size() <= static_cast<std::size_t>(kMaxPrefixTerms) && postings <= m_count)
            alternatives.push_back(std::move(terms));
        else
            scanned.push_back(word);
    }
    const std::string match = trigramQuery(words, alternatives);
    std::string sql = "SELECT rowid FROM fts_text WHERE ";
    int parameter = 1;
    if (!match.empty()) sql += "fts_text MATCH ?" + std::to_string(parameter++);
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        if (parameter > 1) sql += " AND ";
        sql += "instr(body, ?" + std::to_string(parameter++) + ") > 0";
    }
    sql += " ORDER BY rowid";
    Statement query(m_db.handle(), sql);
    if (query.prepareCode() != SQLITE_OK) return errorFromSqlite(query.prepareCode());
    parameter = 1;
    if (!match.empty()) query.bind(parameter++, std::string_view(match));
    for (const std::string& word : scanned) query.bind(parameter++, std::string_view(word));
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) m_candidates.push_back(query.columnInt(0));
    if (rc != SQLITE_DONE) {
        m_candidates.clear();
        return errorFromSqlite(rc);
    }
    return m_candidates.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(m_candidates.size());
}

int IndexFile::termsBeginning(const std::string& word, std::vector<std::string>& terms, int64_t& postings) {
    terms.clear();
    postings = 0;
    // Folded words are valid UTF-8, whose last byte is never 0xFF: the
    // word with its last byte raised bounds every text that begins with it.
    std::string above = word;
    above.back() = static_cast<char>(static_cast<unsigned char>(above.back()) + 1);
    m_terms.bind(1, std::string_view(word));
    m_terms.bind(2, std::string_view(above));
    m_terms.bind(3, static_cast<int64_t>(kMaxPrefixTerms) + 1);
    int rc;
    while ((rc = m_terms.step()) == SQLITE_ROW) {
        terms.push_back(m_terms.columnText(0));
        postings += m_terms.columnInt(1);
    }
    m_terms.reset();
    return rc == SQLITE_DONE ? 0 : errorFromSqlite(rc);
}

int IndexFile::verify(std::string_view recordText, std::string_view searchText) {
    if (m_verifyParsed == -1 || searchText != m_verifySearch) {
        m_verifyParsed = parseSearch(searchText, m_verifyWords);
        m_verifySearch.assign(searchText);
    }
    if (m_verifyParsed != 0) return m_verifyParsed;
    foldInto(recordText, m_verifyRecord);
    return matchesFolded(m_verifyRecord, m_verifyWords) ? 1 : 0;
}

long IndexFile::nextCandidate() {
    if (m_cursor >= m_candidates.size()) return 0;
    return static_cast<long>(m_candidates[m_cursor++]);
}

int IndexFile::storedText(int64_t recno, std::string& out) {
    if (const int rc = flush(); rc != 0) return rc;
    Statement read(m_db.handle(), "SELECT body FROM fts_text WHERE rowid = ?1");
    if (read.prepareCode() != SQLITE_OK) return errorFromSqlite(read.prepareCode());
    read.bind(1, recno);
    const int rc = read.step();
    if (rc == SQLITE_DONE) return FTS_E_NO_RECORD;
    if (rc != SQLITE_ROW) return errorFromSqlite(rc);
    out = read.columnText(0);
    if (out.size() >= kPadding.size() && out.compare(out.size() - kPadding.size(), kPadding.size(), kPadding) == 0)
        out.resize(out.size() - kPadding.size());
    return 0;
}

long IndexFile::count() {
    if (const int rc = flush(); rc != 0) return rc;
    return static_cast<long>(m_count);
}

int IndexFile::close() {
    if (!m_db.handle()) return 0;
    const int rc = commit();
    if (rc == 0 && m_addedSinceOpen >= kMergeAfterAdds) {
        // A build leaves the index in many segments, each searched apart;
        // merged into one, every search reads one list per trigram. A
        // failure only leaves the segments as they were.
        m_db.exec("INSERT INTO fts_text(fts_text) VALUES('optimize')");
    }
    m_insert = Statement();
    m_delete = Statement();
    m_setMeta = Statement();
    m_terms = Statement();
    m_db.close();
    return rc;
}

}  // namespace fts
