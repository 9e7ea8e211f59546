// The benchmark records: N records of title, artist, category, price, date
// and mark, generated from a fixed seed. Record i is the same whatever N, so
// a smaller workload is a prefix of a larger one.
#pragma once

#include "vocabulary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr uint64_t kSeed = 0x5643445833303332ull;  // the one seed of every run
inline constexpr int32_t kFirstDay = 2433283;  // Julian day of 1950-01-01
inline constexpr int32_t kLastDay = 2461406;   // Julian day of 2026-12-31

// One record, its texts held by the Workload; every text is zero-terminated
// and has no trailing blanks.
struct Record {
    uint32_t titleOffset;  // start of the title in Workload::titleText
    uint16_t titleLength;  // bytes, at most 100
    uint16_t artist;       // index into Vocabulary::artists
    uint16_t category;     // index into Vocabulary::categories
    uint16_t priceCents;   // 100 to 9999 (1.00 to 99.99)
    int32_t day;           // Julian day number, kFirstDay to kLastDay
    bool marked;           // true for about 5% of the records
};

class Workload {
public:
    Workload(std::size_t count, uint64_t seed = kSeed);

    std::size_t size() const { return m_records.size(); }
    const Record& operator[](std::size_t i) const { return m_records[i]; }

    const char* title(const Record& r) const { return m_titleText.data() + r.titleOffset; }
    const std::string& artist(const Record& r) const { return m_vocabulary.artists[r.artist]; }
    const std::string& category(const Record& r) const { return m_vocabulary.categories[r.category]; }

    // Sum of all prices in cents: the check value every peer must reproduce.
    int64_t priceCentsSum() const;
    const Vocabulary& vocabulary() const { return m_vocabulary; }

private:
    Vocabulary m_vocabulary;
    std::vector<Record> m_records;
    std::vector<char> m_titleText;  // all titles, each followed by a zero byte
};

// Calendar conversions of Julian day numbers (proleptic Gregorian).
int32_t julianDay(int year, int month, int day);
void civilFromJulian(int32_t julian, int& year, int& month, int& day);

}  // namespace bench
