// Draws the plan and computes the expected checks. The draws use streams
// of their own, so adding one never changes the records or another draw.
#include "plan.h"

#include "../workload/prng.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace bench {
namespace {

// Each draw seeds its generator with kSeed XORed with its own constant, so the three draws run on
// separate streams.
constexpr uint64_t kLookupStream = 0x6C6F6F6B7570ull;
constexpr uint64_t kChangeStream = 0x6368616E6765ull;
constexpr uint64_t kDeleteStream = 0x64656C657465ull;

// Equal titles are ordered by record number, which makes the order total and the sort result the
// same on every run.
bool titleBefore(const Workload& w, uint32_t a, uint32_t b) {
    const int c = std::strcmp(w.title(w[a]), w.title(w[b]));
    return c < 0 || (c == 0 && a < b);
}

}  // namespace

uint64_t foldTitle(uint64_t hash, const char* title, std::size_t length) {
    while (length > 0 && title[length - 1] == ' ') --length;
    uint64_t head = 0;
    // Up to 8 leading bytes go into head, which is zero beyond a shorter title, and the length
    // goes into the top byte. Adding 1 makes even an empty title change the value: from hash 0 it
    // gives 1.
    std::memcpy(&head, title, length < 8 ? length : 8);
    return (hash ^ head ^ (static_cast<uint64_t>(length) << 56)) * 0x100000001B3ull + 1;
}

void paddedTitle(const Workload& workload, const Record& r, char (&out)[101]) {
    std::memset(out, ' ', 100);
    std::memcpy(out, workload.title(r), r.titleLength);
    out[100] = '\0';
}

Plan::Plan(const Workload& w, std::size_t lookupCount, std::size_t updateCount) : workload(w) {
    const auto n = static_cast<uint32_t>(w.size());
    Prng lookupDraw(kSeed ^ kLookupStream);
    lookups.reserve(lookupCount);
    for (std::size_t i = 0; i < lookupCount; ++i) lookups.push_back(lookupDraw.below(n));

    // A change always gives another title, so that every update moves a key.
    Prng changeDraw(kSeed ^ kChangeStream);
    changes.reserve(updateCount);
    // With one record or none, no pair can have different titles, so the loop is skipped. Pairs
    // with equal titles are discarded, so filling the changes can take more than updateCount
    // draws.
    while (n > 1 && changes.size() < updateCount) {
        const uint32_t record = changeDraw.below(n);
        const uint32_t source = changeDraw.below(n);
        if (std::strcmp(w.title(w[record]), w.title(w[source])) != 0) changes.push_back({record, source});
    }

    Prng deleteDraw(kSeed ^ kDeleteStream);
    deleted.resize(n);
    // below(10) == 0 marks about one record in ten.
    for (uint32_t i = 0; i < n; ++i) deleted[i] = deleteDraw.below(10) == 0 ? 1 : 0;

    const auto& names = w.vocabulary().categories;
    // The index of the category's name in the vocabulary list, compared against each record's
    // category field in W5.
    categoryIndex = static_cast<uint16_t>(std::find(names.begin(), names.end(), category) - names.begin());
}

const std::vector<uint32_t>& Plan::titleOrder() const {
    // The order is built on first use and cached in a mutable member, so const callers share a
    // single sort.
    if (m_titleOrder.size() != workload.size()) {
        m_titleOrder.resize(workload.size());
        for (uint32_t i = 0; i < m_titleOrder.size(); ++i) m_titleOrder[i] = i;
        std::sort(m_titleOrder.begin(), m_titleOrder.end(),
                  [this](uint32_t a, uint32_t b) { return titleBefore(workload, a, b); });
    }
    return m_titleOrder;
}

std::vector<TitleChange> Plan::finalTitles() const {
    std::map<uint32_t, uint32_t> last;
    // The map keeps only the last source for each record, and iterating it yields records in
    // ascending order; changes (5,1), (2,7), (5,9) give (2,7), (5,9).
    for (const TitleChange& c : changes) last[c.record] = c.source;
    std::vector<TitleChange> result;
    result.reserve(last.size());
    for (const auto& [record, source] : last) result.push_back({record, source});
    return result;
}

Check Plan::expected(Op op) const {
    const Workload& w = workload;
    Check c;
    switch (op) {
    case Op::W1:
    case Op::W6:
    case Op::EX:
        return {w.size(), w.priceCentsSum()};
    case Op::W2:
        // One key per record in each of the two orders: N = 100000 gives 200000.
        c.records = 2 * w.size();  // keys in the two orders
        return c;
    case Op::W3: {
        // The first record of a title in TITLE order is its lowest record.
        const auto& order = titleOrder();
        for (uint32_t wanted : lookups) {
            // lower_bound on the title alone lands on the first of equal titles, which by the
            // tie-break is the lowest record. Each look-up therefore counts once, adding that
            // record's price even when the title repeats.
            const auto at = std::lower_bound(order.begin(), order.end(), wanted, [&](uint32_t have, uint32_t key) {
                return std::strcmp(w.title(w[have]), w.title(w[key])) < 0;
            });
            ++c.records;
            c.priceCents += w[*at].priceCents;
        }
        return c;
    }
    case Op::W4:
        for (uint32_t r : titleOrder()) {
            ++c.records;
            c.priceCents += w[r].priceCents;
            c.orderHash = foldTitle(c.orderHash, w.title(w[r]), w[r].titleLength);
        }
        return c;
    case Op::W5a:
    case Op::W5b:
        for (std::size_t i = 0; i < w.size(); ++i) {
            // W5b also needs a price above 5000 cents, that is PRICE > 50.
            if (w[i].category == categoryIndex && (op == Op::W5a || w[i].priceCents > 5000)) ++c.records;
        }
        return c;
    case Op::W7:
        // Each changed record counts once, however many times it was changed.
        for (const TitleChange& f : finalTitles()) {
            ++c.records;
            c.priceCents += w[f.record].priceCents;
        }
        return c;
    case Op::PK:
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (deleted[i]) continue;
            ++c.records;
            c.priceCents += w[i].priceCents;
        }
        return c;
    }
    return c;
}

}  // namespace bench
