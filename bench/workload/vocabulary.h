// The fixed vocabulary the benchmark records are drawn from: 5,000 title
// words, 20,000 artist names and 40 categories, all made from one seed so
// that every program builds the very same lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kWordCount = 5000;     // distinct title words
inline constexpr std::size_t kArtistCount = 20000;  // distinct artist names
inline constexpr std::size_t kCategoryCount = 40;   // category names

struct Vocabulary {
    std::vector<std::string> words;       // lower case, 2 to 15 letters
    std::vector<std::string> artists;     // "Firstname Lastname", mixed case
    std::vector<std::string> categories;  // fixed genre names
};

// Builds the vocabulary from `seed`; the same seed gives the same lists.
Vocabulary makeVocabulary(uint64_t seed);

}  // namespace bench
