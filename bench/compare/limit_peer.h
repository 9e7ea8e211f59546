// The bare limit: the table's bytes formatted by hand and written with
// write() in 1 MiB pieces (W1), or read back with read() into a 1 MiB
// buffer and PRICE parsed from every record (W6); in memory, the keys with
// their record numbers sorted (W2), binary search in the sorted titles
// (W3), a loop over the bytes of the records of one category (W5b) and a
// std::set of titles updated (W7).
#pragma once

#include "peer.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A key with its record number, as an order's sort handles it.
template <std::size_t N>
struct KeyItem {
    char key[N];
    uint32_t record;  // from 1
};
using TitleItem = KeyItem<100>;
using ArtistItem = KeyItem<75>;

class LimitPeer final : public Peer {
public:
    explicit LimitPeer(const PeerContext& context);

    const char* name() const override { return "limit"; }
    bool supports(Op op) const override;
    bool prepare(Op op, std::string& error) override;
    bool run(Op op, std::string& error) override;
    bool check(Op op, Check& result, std::string& error) override;
    std::vector<Part> parts(Op) const override { return m_parts; }

    const std::string& tablePath() const { return m_path; }

private:
    bool load(std::string& error);
    bool scan(std::string& error);

    // limit_memory.cpp
    void makeKeys();
    void sortKeys();
    void lookUp();
    void makeCategoryImage();
    void countCategory();
    void makeTitleSet();
    void updateTitles();
    bool checkSorted(Check& result, std::string& error) const;
    Check checkTitleSet() const;

    PeerContext m_context;
    std::string m_path;
    std::vector<uint8_t> m_buffer;  // 1 MiB plus room for one record carried over
    bool m_tableReady = false;  // the table holds this run's workload
    Check m_result;             // what the last run counted or summed
    std::vector<Part> m_parts;

    std::vector<TitleItem> m_titles;    // W2 sorts them; W3 searches them sorted
    std::vector<ArtistItem> m_artists;  // W2
    bool m_titlesSorted = false;
    std::vector<uint8_t> m_categoryImages;  // W5b: the images of the category's records
    std::set<std::pair<std::string, uint32_t>> m_titleSet;  // W7
    std::vector<std::string> m_currentTitles;               // W7: each record's title now
};

}  // namespace bench
