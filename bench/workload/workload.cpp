// Generates the benchmark records. The draws happen in one fixed order per
// record (word count, words, artist, category, price, date, mark) so that
// any program that follows this order gets the same data.
#include "workload.h"

#include "prng.h"

namespace bench {
namespace {

constexpr uint64_t kRecordStream = 0x7265636F7264ull;  // separates record draws from vocabulary draws
constexpr int32_t kUnixEpochJulian = 2440588;       // Julian day of 1970-01-01

}  // namespace

Workload::Workload(std::size_t count, uint64_t seed) : m_vocabulary(makeVocabulary(seed)) {
    Prng prng(seed ^ kRecordStream);
    m_records.reserve(count);
    m_titleText.reserve(count * 40);
    const auto& words = m_vocabulary.words;
    for (std::size_t i = 0; i < count; ++i) {
        Record r{};
        r.titleOffset = static_cast<uint32_t>(m_titleText.size());
        const int wordCount = prng.between(3, 6);
        for (int w = 0; w < wordCount; ++w) {
            const std::string& word = words[prng.below(static_cast<uint32_t>(words.size()))];
            if (w > 0) m_titleText.push_back(' ');
            m_titleText.push_back(static_cast<char>(word[0] - 'a' + 'A'));
            m_titleText.insert(m_titleText.end(), word.begin() + 1, word.end());
        }
        r.titleLength = static_cast<uint16_t>(m_titleText.size() - r.titleOffset);
        m_titleText.push_back('\0');
        r.artist = static_cast<uint16_t>(prng.below(kArtistCount));
        r.category = static_cast<uint16_t>(prng.below(kCategoryCount));
        r.priceCents = static_cast<uint16_t>(prng.between(100, 9999));
        r.day = prng.between(kFirstDay, kLastDay);
        r.marked = prng.below(20) == 0;
        m_records.push_back(r);
    }
}

int64_t Workload::priceCentsSum() const {
    int64_t sum = 0;
    for (const Record& r : m_records) sum += r.priceCents;
    return sum;
}

// Days from civil and back after the well-known era-based algorithm, which
// is exact for the proleptic Gregorian calendar without tables.
int32_t julianDay(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kUnixEpochJulian;
}

void civilFromJulian(int32_t julian, int& year, int& month, int& day) {
    const int z = julian - kUnixEpochJulian + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace bench
