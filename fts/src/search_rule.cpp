// Search words: folding, the short/long split, the match rule and quoting.
#include "search_rule.h"

#include "fold.h"
#include "fts/fts.h"

namespace fts {

// Clears `out` first, so a failed parse never leaves words from an earlier call. The limit counts
// characters of the text as given, before folding. A folded word of kTrigram (3) characters or
// more goes to `indexed`, a shorter one to `scanned`.
int parseSearch(std::string_view searchText, SearchWords& out) {
    out = {};
    if (countCharacters(searchText) > kMaxSearchCharacters) return FTS_E_SEARCH_LONG;
    for (std::string& word : splitWords(foldText(searchText))) {
        if (utf8Length(word) >= kTrigram) out.indexed.push_back(std::move(word));
        else out.scanned.push_back(std::move(word));
    }
    // Reached when folding and splitting leave no word at all.
    if (out.indexed.empty() && out.scanned.empty()) return FTS_E_SEARCH_EMPTY;
    return 0;
}

// A plain substring test per word, with word order and overlap ignored: the word "ab" and the word
// "abc" can both be satisfied by one occurrence of "abc".
bool matchesFolded(std::string_view foldedRecord, const SearchWords& words) {
    // Folded texts are valid UTF-8, so a byte match starts on a character.
    for (const auto* list : {&words.indexed, &words.scanned})
        for (const std::string& word : *list)
            if (foldedRecord.find(word) == std::string_view::npos) return false;
    return true;
}

namespace {

// Doubles each double quote inside the word, as FTS5 string syntax requires: a"b becomes "a""b".
void appendQuoted(std::string& query, const std::string& text) {
    query += '"';
    for (char c : text) {
        if (c == '"') query += '"';
        query += c;
    }
    query += '"';
}

}  // namespace

// Example: indexed {cat, dog} with alternatives {{ab , abx}} gives "cat" AND "dog" AND ("ab " OR
// "abx").
std::string trigramQuery(const SearchWords& words, const std::vector<std::vector<std::string>>& alternatives) {
    std::string query;
    for (const std::string& word : words.indexed) {
        if (!query.empty()) query += " AND ";
        appendQuoted(query, word);
    }
    for (const auto& terms : alternatives) {
        // An empty list is skipped, so no empty "()" group reaches the query.
        if (terms.empty()) continue;
        if (!query.empty()) query += " AND ";
        query += '(';
        for (std::size_t i = 0; i < terms.size(); ++i) {
            if (i > 0) query += " OR ";
            appendQuoted(query, terms[i]);
        }
        query += ')';
    }
    return query;
}

}  // namespace fts
