// One open full-text index file: its SQLite connection, the record numbers
// it gives out, the batch of adds not yet committed, and the candidates of
// the last search.
//
// File layout (an SQLite database, application_id kApplicationId):
//   fts_meta(key, value)   'format' = kFormatTag, 'version' = kFormatVersion,
//                          'next' = the number the next add gets,
//                          'count' = records held (added, not deleted)
//   fts_text(body)         FTS5, trigram tokenizer; rowid = record number,
//                          body = the record's folded text and, from version
//                          2 on, two blanks (kPadding) after it
//
// The padding gives every character of the text a trigram that starts
// with it, so the words of one or two characters are found through the
// index too: as the trigrams that begin with them. Folded texts hold no two
// blanks in a row, so the padding is told apart from the text.
#pragma once

#include "search_rule.h"
#include "sqlite_db.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fts {

inline constexpr int32_t kApplicationId = 0x56465453;  // "VFTS" in the database header
inline constexpr const char* kFormatTag = "vinora-fts";
inline constexpr int64_t kFormatVersion = 2;            // 1: bodies without the padding
inline constexpr std::string_view kPadding = "  ";        // after each body from version 2 on
// Trigrams a short word may begin before it is checked against each text
// instead: a word of one common letter begins thousands of them and matches
// nearly every record anyway.
inline constexpr int kMaxPrefixTerms = 400;
inline constexpr int kBatchSize = 5000;                 // adds per commit during a build
inline constexpr int64_t kMergeAfterAdds = 1000;   // adds in one session that merge the index at close
inline constexpr int64_t kLastRecord = 0x7FFFFFFF;      // numbers fit a 32-bit long

class IndexFile {
public:
    // Both return 0 and set `out`, or an FTS_E_ code.
    static int create(const std::string& path, std::unique_ptr<IndexFile>& out);
    static int open(const std::string& path, std::unique_ptr<IndexFile>& out);
    ~IndexFile();

    const std::string& identity() const { return m_identity; }
    long add(std::string_view text);
    int remove(int64_t recno);
    int search(std::string_view searchText);
    long nextCandidate();
    // 1 when the record text matches, 0 when not, or an error code. The
    // catalog verifies every candidate with one search text: its words are
    // kept between calls.
    int verify(std::string_view recordText, std::string_view searchText);
    // The folded text of `recno`; 0 or an error code.
    int storedText(int64_t recno, std::string& out);
    long count();
    // Commits what is pending and closes; 0 or an error code.
    int close();

private:
    IndexFile() = default;
    int attach(const std::string& path);
    int readMeta();
    int prepare();
    int begin();
    // Writes the open batch and the numbers; 0 or an error code.
    int commit();
    // Commits only an open batch, so that reads see every add.
    int flush() { return m_inBatch ? commit() : 0; }
    void abandonBatch();
    // The trigrams held that begin with the short word `word`, at most
    // kMaxPrefixTerms + 1 of them, and the texts they are found in, added
    // up over the trigrams; 0 or an error code.
    int termsBeginning(const std::string& word, std::vector<std::string>& terms, int64_t& postings);

    Database m_db;
    Statement m_insert;
    Statement m_delete;
    Statement m_setMeta;
    Statement m_terms;           // trigrams in a range, from the index's vocabulary
    int64_t m_version = kFormatVersion; // of the file as stored
    std::string m_identity;      // canonical path, for the one-handle-per-file rule
    int64_t m_next = 1;          // number of the next add
    int64_t m_count = 0;         // records held, pending batch included
    int64_t m_committedNext = 1; // as stored by the last commit
    int64_t m_committedCount = 0;
    int m_pending = 0;           // adds in the open batch
    int64_t m_addedSinceOpen = 0;
    bool m_inBatch = false;      // a write transaction is open
    std::string m_verifySearch;  // search text of the last verify
    int m_verifyParsed = -1;     // its parse result; -1: nothing parsed yet
    SearchWords m_verifyWords;
    std::string m_verifyRecord;  // folding buffer
    std::vector<int64_t> m_candidates;
    std::size_t m_cursor = 0;
};

// Checks the database header of an existing file before SQLite reads it:
// FTS_E_NOT_INDEX for a file that is no index of ours, FTS_E_DAMAGED for one
// cut shorter than its header says, 0 otherwise.
int checkHeader(const std::string& path);

}  // namespace fts
