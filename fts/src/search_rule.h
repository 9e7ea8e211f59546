// The search rule shared by the index lookup and by verification: a search
// text becomes folded words, and a folded record text matches when it holds
// every word. Words too short for trigrams are checked against each text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fts {

inline constexpr std::size_t kMaxSearchCharacters = 255;  // of the search text as given
inline constexpr std::size_t kTrigram = 3;               // characters of an index key

struct SearchWords {
    std::vector<std::string> indexed;  // folded words of 3 characters or more
    std::vector<std::string> scanned;  // folded words of 1 or 2 characters
};

// Splits and folds `searchText`. Returns 0, or FTS_E_SEARCH_LONG /
// FTS_E_SEARCH_EMPTY.
int parseSearch(std::string_view searchText, SearchWords& out);

// True when the folded record text holds every word.
bool matchesFolded(std::string_view foldedRecord, const SearchWords& words);

// The full-text query for the indexed words, all required: each a quoted
// string, so no character of a word is read as query syntax; then, for
// each list of `alternatives`, any one of its trigrams. Empty when there is
// nothing to look up.
std::string trigramQuery(const SearchWords& words, const std::vector<std::vector<std::string>>& alternatives = {});

}  // namespace fts
