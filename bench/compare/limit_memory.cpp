// The in-memory bounds of the order operations: what the work costs with
// no file, no page and no key compression, only the data structure.
#include "limit_peer.h"

#include "../workload/table_image.h"
#include "plan.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bench {
namespace {

// Ties on the whole N-byte key are broken by record number, which gives a strict total order.
// std::sort then has one correct result, and checkSorted can verify it.
template <std::size_t N>
bool itemBefore(const KeyItem<N>& a, const KeyItem<N>& b) {
    const int c = std::memcmp(a.key, b.key, N);
    return c < 0 || (c == 0 && a.record < b.record);
}

// Keys are truncated or blank-padded to exactly N bytes: "Abba" upper-cased with N = 75 becomes
// "ABBA" followed by 71 spaces. The cast to unsigned char keeps toupper away from negative values.
template <std::size_t N>
void fillKey(KeyItem<N>& item, const std::string_view text, bool upper, uint32_t record) {
    std::memset(item.key, ' ', N);
    const std::size_t length = std::min(text.size(), N);
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        item.key[i] = static_cast<char>(upper ? std::toupper(c) : c);
    }
    item.record = record;
}

}  // namespace

// The keys as the driver's orders hold them: blank-padded to the field's
// width, the artist upper-cased.
void LimitPeer::makeKeys() {
    const Workload& w = *m_context.workload;
    m_titles.resize(w.size());
    m_artists.resize(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        const Record& r = w[i];
        // Record numbers are 1-based, which is why lookUp subtracts 1 before indexing the
        // workload.
        const auto record = static_cast<uint32_t>(i + 1);
        fillKey(m_titles[i], std::string_view(w.title(r), r.titleLength), false, record);
        fillKey(m_artists[i], w.artist(r), true, record);
    }
    // Freshly built keys are unsorted, so W3's prepare knows it must sort them again.
    m_titlesSorted = false;
}

// Each sort is timed separately with the context's clock, and the two times become the run's
// parts.
void LimitPeer::sortKeys() {
    const double start = clockMillis(m_context.cpuTime);
    std::sort(m_titles.begin(), m_titles.end(), itemBefore<100>);
    const double title = clockMillis(m_context.cpuTime);
    std::sort(m_artists.begin(), m_artists.end(), itemBefore<75>);
    const double artist = clockMillis(m_context.cpuTime);
    m_parts = {{"title", title - start}, {"artist", artist - title}};
    m_titlesSorted = true;
}

bool LimitPeer::checkSorted(Check& result, std::string& error) const {
    if (!std::is_sorted(m_titles.begin(), m_titles.end(), itemBefore<100>) ||
        !std::is_sorted(m_artists.begin(), m_artists.end(), itemBefore<75>)) {
        error = "the keys are not sorted";
        return false;
    }
    // Reports the number of keys sorted, with no price.
    result = {m_titles.size() + m_artists.size(), 0};
    return true;
}

void LimitPeer::lookUp() {
    const Workload& w = *m_context.workload;
    Check found;
    // Record 0 sorts before every real entry with the same key, because records start at 1, so
    // lower_bound lands on the first match. A title that is not found is skipped.
    TitleItem wanted{};
    for (uint32_t record : m_context.plan->lookups) {
        const Record& r = w[record];
        fillKey(wanted, std::string_view(w.title(r), r.titleLength), false, 0);
        const auto at = std::lower_bound(m_titles.begin(), m_titles.end(), wanted, itemBefore<100>);
        if (at == m_titles.end() || std::memcmp(at->key, wanted.key, 100) != 0) continue;
        ++found.records;
        found.priceCents += w[at->record - 1].priceCents;
    }
    m_result = found;
}

// The images of the category's records, in record order: what a loop over
// the records a bitmap names reads.
void LimitPeer::makeCategoryImage() {
    const Workload& w = *m_context.workload;
    const uint16_t category = m_context.plan->categoryIndex;
    m_categoryImages.clear();
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i].category != category) continue;
        // The buffer grows by one record, and the record is formatted into its last kRecordLength
        // bytes.
        m_categoryImages.resize(m_categoryImages.size() + kRecordLength);
        formatRecord(w, w[i], m_categoryImages.data() + m_categoryImages.size() - kRecordLength);
    }
}

void LimitPeer::countCategory() {
    uint64_t count = 0;
    for (std::size_t at = 0; at < m_categoryImages.size(); at += kRecordLength) {
        // The price is parsed back out of each record image, so the count pays for reading the
        // image. More than 5000 cents matches the other sides' condition.
        if (priceCents(m_categoryImages.data() + at) > 5000) ++count;
    }
    m_result = {count, 0};
}

void LimitPeer::makeTitleSet() {
    const Workload& w = *m_context.workload;
    m_titleSet.clear();
    m_currentTitles.resize(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        m_currentTitles[i] = w.title(w[i]);
        // Set entries pair a title with its 0-based record index, so equal titles on different
        // records stay distinct.
        m_titleSet.emplace(m_currentTitles[i], static_cast<uint32_t>(i));
    }
}

void LimitPeer::updateTitles() {
    const Workload& w = *m_context.workload;
    for (const TitleChange& change : m_context.plan->changes) {
        std::string& current = m_currentTitles[change.record];
        // The old pair must be erased before `current` changes, since it is the key that finds the
        // entry. A change to the same title still erases and reinserts it.
        m_titleSet.erase({current, change.record});
        current = w.title(w[change.source]);
        m_titleSet.emplace(current, change.record);
    }
}

// A record counts only if both the vector and the set hold its final title.
Check LimitPeer::checkTitleSet() const {
    const Workload& w = *m_context.workload;
    Check seen;
    for (const TitleChange& f : m_context.plan->finalTitles()) {
        if (m_currentTitles[f.record] == w.title(w[f.source]) && m_titleSet.count({m_currentTitles[f.record], f.record})) {
            ++seen.records;
            seen.priceCents += w[f.record].priceCents;
        }
    }
    return seen;
}

}  // namespace bench
