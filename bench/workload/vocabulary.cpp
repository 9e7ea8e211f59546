// Builds the benchmark vocabulary. Words and names are made of syllables
// drawn from the seeded generator, so the lists are fixed without a data
// file; duplicates are drawn again, in order, which keeps them fixed too.
#include "vocabulary.h"

#include "prng.h"

#include <array>
#include <unordered_set>

namespace bench {
namespace {

constexpr std::array<const char*, 20> kOnsets = {
    "b", "c", "d", "f", "g", "h", "k", "l", "m", "n",
    "p", "r", "s", "t", "v", "w", "br", "st", "tr", "ch"};
constexpr std::array<const char*, 8> kVowels = {"a", "e", "i", "o", "u", "ai", "ea", "ou"};
constexpr std::array<const char*, 8> kCodas = {"", "", "", "n", "r", "s", "l", "m"};

constexpr std::array<const char*, kCategoryCount> kCategories = {
    "Rock", "Pop", "Jazz", "Blues", "Classical", "Baroque", "Opera", "Folk",
    "Country", "Bluegrass", "Soul", "Funk", "Disco", "House", "Techno", "Trance",
    "Ambient", "Hip Hop", "Rap", "Reggae", "Ska", "Punk", "Metal", "Hard Rock",
    "Grunge", "Indie", "Alternative", "Gospel", "Latin", "Salsa", "Tango", "Bossa Nova",
    "World", "Celtic", "Chanson", "Soundtrack", "Musical", "Swing", "Big Band", "Spoken Word"};

std::string syllables(Prng& prng, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += kOnsets[prng.below(kOnsets.size())];
        text += kVowels[prng.below(kVowels.size())];
        text += kCodas[prng.below(kCodas.size())];
    }
    return text;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Draws until `count` distinct texts are collected, in the order drawn.
template <typename Draw>
std::vector<std::string> distinct(std::size_t count, Draw draw) {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    list.reserve(count);
    while (list.size() < count) {
        std::string text = draw();
        if (seen.insert(text).second) list.push_back(std::move(text));
    }
    return list;
}

}  // namespace

Vocabulary makeVocabulary(uint64_t seed) {
    Prng prng(seed);
    Vocabulary vocabulary;
    vocabulary.words = distinct(kWordCount, [&] { return syllables(prng, prng.between(1, 3)); });
    const auto firstNames = distinct(400, [&] { return capitalised(syllables(prng, prng.between(1, 2))); });
    const auto lastNames = distinct(2000, [&] { return capitalised(syllables(prng, prng.between(2, 3))); });
    vocabulary.artists = distinct(kArtistCount, [&] {
        return firstNames[prng.below(firstNames.size())] + " " + lastNames[prng.below(lastNames.size())];
    });
    vocabulary.categories.assign(kCategories.begin(), kCategories.end());
    return vocabulary;
}

}  // namespace bench
