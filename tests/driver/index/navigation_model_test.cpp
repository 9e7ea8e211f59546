// The orders of a table against a model kept in memory: random appends,
// key-changing updates, deletes and recalls through the entry points, and
// after each batch every order walked both ways, sought (exact, partial,
// soft) and scoped, compared with the sorted model; every tree of the
// index file passes the structure check throughout.
#include "index_file.h"
#include "key_encoding.h"
#include "navigation_fixture.h"
#include "tree_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace vcdx::test {
namespace {

using namespace vcdx::index;

// One table record as the model sees it; its record number is its position in `rows` plus one.
// Only the LIVE order's FOR reads `deleted`, which the test flips by delete and recall.
struct Row {
    std::string name;  // as stored: 6 bytes, blank padded
    double price = 0;
    int32_t day = 0;   // 0 = blank
    bool flag = false;
    bool deleted = false;
};

// One order's definition, as handed to order(), together with the entries it must hold. Keying the
// map by (key bytes, record) makes map order ascending by key, with ties broken by record number;
// the bool value is never read.
struct OrderModel {
    const char* tag;
    const char* key;
    uint16_t options;
    const char* forText;
    // The key bytes of a row, and whether it passes the FOR condition.
    std::string (*keyOf)(const Row&);
    bool (*passes)(const Row&);
    std::map<std::pair<std::string, uint32_t>, bool> entries = {};  // (key, record) held
};

// Turns the fixed-size encoded array into a string, so model keys compare byte by byte just as
// stored keys do.
std::string numberKey(double v) {
    auto k = encodeNumber(v);
    return std::string(k.begin(), k.end());
}
std::string dateKey(int32_t day) {
    auto k = encodeDate(day);
    return std::string(k.begin(), k.end());
}

class NavigationModel : public NavigationTest {
protected:
    std::mt19937 rng{20261212};

    // Gives one to four letters from A, B and C, blank padded to 6 bytes: "AB" becomes "AB    ".
    // The tiny alphabet makes duplicate keys and shared prefixes common, which exercises unique
    // orders and partial seeks.
    std::string randomName() {
        static const char* letters = "ABC";
        std::string s;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) s += letters[rng() % 3];
        return s + std::string(6 - s.size(), ' ');
    }
    Row randomRow() {
        Row r;
        r.name = randomName();
        // rng() % 2001 gives 0..2000; halved that is 0..1000 in steps of 0.5, so prices run from
        // -500 to 500.
        r.price = static_cast<int>(rng() % 2001) / 2.0 - 500;
        // One row in five gets a blank date; the others get one of 40 consecutive days starting at
        // 2451545.
        r.day = rng() % 5 == 0 ? 0 : 2451545 + static_cast<int32_t>(rng() % 40);
        r.flag = rng() % 2 == 0;
        return r;
    }

    // Writes fields 1 to 4 of the current record. A blank date is written as eight blanks of text,
    // because putDay only ever receives a nonzero day.
    void write(const Row& r) {
        ASSERT_EQ(engine.putText(wa, 1, r.name.c_str()), 1);
        ASSERT_EQ(engine.putDouble(wa, 2, r.price), 1);
        if (r.day) {
            ASSERT_EQ(engine.putDay(wa, 3, r.day), 1);
        } else {
            ASSERT_EQ(engine.putText(wa, 3, "        "), 1);
        }
        ASSERT_EQ(engine.putLogical(wa, 4, r.flag), 1);
    }

    // The driver's rules: a changed key leaves, the new one comes in when
    // FOR holds; a unique order keeps the first record of a key and never
    // takes in another record of it by itself.
    void modelChange(uint32_t record, const Row* before, const Row& after) {
        for (OrderModel& m : models) {
            const bool unique = m.options & OC_UNIQUE;
            if (before) {
                const std::string oldKey = m.keyOf(*before);
                const std::string newKey = m.keyOf(after);
                // If the key is unchanged and there is no FOR, the entry is left alone, so a
                // unique order keeps its record. With a FOR the entry is dropped and then re-added
                // only if FOR still holds, since FOR can change while the key does not (deleted
                // for LIVE, flag for PRICEF).
                if (oldKey == newKey && !m.forText) continue;
                // Erasing a pair that was never held is a no-op; this happens for a record a
                // unique order left out or one that failed FOR.
                m.entries.erase({oldKey, record});
            }
            if (!m.passes(after)) continue;
            const std::string key = m.keyOf(after);
            if (unique) {
                // Record numbers start at 1, so (key, 0) sorts before every entry with this key
                // and lower_bound lands on the first of them.
                auto it = m.entries.lower_bound({key, 0});
                // Another record already holds the key, so this one stays out. Nothing later
                // brings it in, even after that holder leaves.
                if (it != m.entries.end() && it->first.first == key) continue;
            }
            m.entries[{key, record}] = true;
        }
    }

    // Records of the order in its direction, optionally only keys in [low, high].
    std::vector<uint32_t> modelWalk(const OrderModel& m, const std::string* low = nullptr,
                                    const std::string* high = nullptr) {
        std::vector<uint32_t> out;
        for (const auto& [entry, held] : m.entries) {
            const std::string& k = entry.first;
            // Bounds are compared on their own length only, so a key is in range when its prefix
            // is at least low and at most high. For example, scope "AB" to "AB" includes "ABC   ".
            if (low && k.compare(0, low->size(), *low) < 0) continue;
            if (high && k.compare(0, high->size(), *high) > 0) continue;
            out.push_back(entry.second);
        }
        // The map is always ascending, so a descending order is modelled by reversing the result.
        if (m.options & OC_DESCENDING) std::reverse(out.begin(), out.end());
        return out;
    }

    std::vector<uint32_t> driverWalk(int step) {
        std::vector<uint32_t> out;
        // Starts at the top to walk forward and at the bottom to walk backward. The 5000 cap keeps
        // a driver that loops from hanging the test.
        EXPECT_EQ(step > 0 ? top() : bottom(), 1);
        while (!engine.eof(wa) && !engine.bof(wa) && out.size() < 5000) {
            out.push_back(engine.recno(wa));
            EXPECT_EQ(engine.skip(wa, step), 1);
        }
        return out;
    }

    // Where an ascending seek must end: record or 0 (end), and found.
    std::pair<uint32_t, bool> modelSeek(const OrderModel& m, const std::string& key, bool soft, bool exact) {
        for (const auto& [entry, held] : m.entries) {
            const std::string& k = entry.first;
            // Entries are ascending, so the first key whose prefix is not below the sought key
            // decides the result.
            if (k.compare(0, key.size(), key) < 0) continue;
            // The first key past the sought one: a soft seek stops on it, not found; any other
            // seek ends at eof, given as 0.
            if (k.compare(0, key.size(), key) > 0) return soft ? std::make_pair(entry.second, false) : std::make_pair(0u, false);
            // The rest of the stored key is blanks, so the seek matched the whole key. Seeking
            // "AB" is whole against "AB    " and not whole against "ABC   ".
            const bool whole = k.find_first_not_of(' ', key.size()) == std::string::npos;
            // With exact set and no soft seek, matching only a prefix counts as not found and ends
            // at eof.
            if (!whole && exact && !soft) return {0u, false};
            return {entry.second, true};
        }
        // Every key sorts below the sought one.
        return {0u, false};
    }

    void checkTrees() {
        std::ifstream in(dir.path("people.cdx"), std::ios::binary);
        // Reads the whole closed index file into memory, so the structure check sees every tag the
        // driver wrote.
        MemoryPageSource source(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        IndexFileReader reader(source);
        ASSERT_TRUE(reader.open().isOk());
        for (const TagInfo& tag : reader.tags()) {
            // The name-based tags hold character keys and are padded with blanks; the numeric,
            // date and logical tags are padded with 0.
            const bool character = tag.name.rfind("NAME", 0) == 0 || tag.name == "LIVE";
            const TreeReport report =
                checkTree(source, tag.header, character ? ' ' : 0, (tag.header.options & kOptionUnique) != 0);
            for (const std::string& p : report.problems) ADD_FAILURE() << tag.name << ": " << p;
            deepest = std::max(deepest, report.levels);
        }
    }

    // The table is closed for the check, so that every page is in the
    // file, and opened again with its production index.
    void compareAll(int batch) {
        ASSERT_EQ(engine.close(wa), 1);
        checkTrees();
        // Reopening under the table alias also reopens its production index and every order in it,
        // which focusTag then selects one by one.
        ASSERT_EQ(engine.open(wa, path, "PEOPLE"), 1);
        for (OrderModel& m : models) {
            SCOPED_TRACE(std::string("batch ") + std::to_string(batch) + " order " + m.tag);
            focusTag(m.tag);
            std::vector<uint32_t> expected = modelWalk(m);
            ASSERT_EQ(driverWalk(1), expected);
            std::reverse(expected.begin(), expected.end());
            ASSERT_EQ(driverWalk(-1), expected);
            // modelSeek only models ascending seeks, so descending orders are walked but not
            // sought.
            if (m.options & OC_DESCENDING) continue;
            // Seeks of keys that are there, of their prefixes and of keys that are not.
            for (int i = 0; i < 12 && !m.entries.empty(); ++i) {
                auto it = m.entries.begin();
                // A random held entry serves as the base for this round's seek text.
                std::advance(it, rng() % m.entries.size());
                std::string text;
                std::string key;
                if (std::string(m.tag).rfind("NAME", 0) == 0 || std::string(m.tag) == "LIVE") {
                    const std::string name = it->first.first;
                    const std::size_t cut = 1 + rng() % 6;
                    // Rounds cycle three ways: a 1 to 6 byte prefix of a held key, a whole held
                    // key with its blanks, or a prefix of a new random name that may match
                    // nothing.
                    text = i % 3 == 0 ? name.substr(0, cut) : (i % 3 == 1 ? name : randomName().substr(0, cut));
                    key = text;
                } else if (std::string(m.tag) == "PRICE" || std::string(m.tag) == "PRICEF") {
                    // Odd rounds seek a held price; even rounds seek rng() % 2011 / 2 - 502, that
                    // is -502 to 503, which can fall outside the stored -500 to 500.
                    const double v = i % 2 ? decodeNumber(reinterpret_cast<const uint8_t*>(it->first.first.data()))
                                           : static_cast<int>(rng() % 2011) / 2.0 - 502;
                    char buf[32];
                    // Every value is a multiple of 0.5, so two decimals print it exactly and the
                    // text seek aims at the same value as `key`.
                    std::snprintf(buf, sizeof buf, "%.2f", v);
                    text = buf;
                    key = numberKey(v);
                } else {
                    // The remaining ascending order, FLAG, is walked but not sought.
                    continue;
                }
                for (int mode = 0; mode < 3; ++mode) {
                    const bool soft = mode == 1, exact = mode == 2;
                    engine.state().exact = exact;
                    SCOPED_TRACE("seek '" + text + "' soft " + std::to_string(soft) + " exact " + std::to_string(exact));
                    ASSERT_EQ(seek(text.c_str(), soft), 1);
                    const auto [record, isFound] = modelSeek(m, key, soft, exact);
                    // At eof the driver's position is shown as 0, the same end marker modelSeek
                    // returns.
                    EXPECT_EQ(engine.eof(wa) ? 0u : engine.recno(wa), record);
                    EXPECT_EQ(found(), isFound);
                }
                // Resets exact so that later seeks and scopes run with the default setting.
                engine.state().exact = 0;
            }
        }
        // Scopes on the name order: a prefix alone, and a range.
        OrderModel& names = models[0];
        focusTag(names.tag);
        for (int i = 0; i < 4; ++i) {
            std::string low = randomName().substr(0, 1 + rng() % 3);
            std::string high = randomName().substr(0, 1 + rng() % 3);
            // On even rounds only the low bound is set, which scopes to that prefix alone; the
            // model then uses low for both bounds.
            const bool one = i % 2 == 0;
            SCOPED_TRACE("scope " + low + ":" + (one ? "-" : high));
            ASSERT_EQ(scope(low.c_str(), one ? nullptr : high.c_str()), 1);
            std::vector<uint32_t> expected = modelWalk(names, &low, one ? &low : &high);
            EXPECT_EQ(driverWalk(1), expected);
            std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(driverWalk(-1), expected);
            // Clears the scope so the next round and the next batch's walks are not confined by
            // it.
            ASSERT_EQ(engine.call<PFN_dbfClearScope>(SLOT_dbfClearScope, wa), 1);
        }
    }

    std::vector<OrderModel> models;
    std::size_t deepest = 0;  // most levels seen in any tree
};

TEST_F(NavigationModel, OrdersFollowEveryChange) {
    models = {
        {"NAME", "NAME", 0, nullptr, [](const Row& r) { return r.name; }, [](const Row&) { return true; }, {}},
        {"NAMED", "NAME", OC_DESCENDING, nullptr, [](const Row& r) { return r.name; },
         [](const Row&) { return true; }, {}},
        {"NAMEU", "NAME", OC_UNIQUE, nullptr, [](const Row& r) { return r.name; }, [](const Row&) { return true; }, {}},
        {"LIVE", "NAME", 0, ".NOT. DELETED()", [](const Row& r) { return r.name; },
         [](const Row& r) { return !r.deleted; }, {}},
        {"PRICE", "PRICE", 0, nullptr, [](const Row& r) { return numberKey(r.price); },
         [](const Row&) { return true; }, {}},
        {"PRICEF", "PRICE", 0, "FLAG", [](const Row& r) { return numberKey(r.price); },
         [](const Row& r) { return r.flag; }, {}},
        {"DAY", "DAY", OC_DESCENDING, nullptr, [](const Row& r) { return dateKey(r.day); },
         [](const Row&) { return true; }, {}},
        {"FLAG", "FLAG", 0, nullptr, [](const Row& r) { return std::string(1, r.flag ? 'T' : 'F'); },
         [](const Row&) { return true; }, {}},
    };
    // The orders are built on a few records, then kept by the writes.
    std::vector<Row> rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(randomRow());
        ASSERT_NO_FATAL_FAILURE(add(rows.back().name.c_str(), rows.back().price, rows.back().day, rows.back().flag));
        modelChange(static_cast<uint32_t>(rows.size()), nullptr, rows.back());
    }
    // Bulk builds hold every passing record; a unique one the first of each key.
    for (OrderModel& m : models) {
        // The model is refilled from the stored rows, the way a bulk build reads the whole table.
        m.entries.clear();
        for (uint32_t r = 1; r <= rows.size(); ++r) {
            if (!m.passes(rows[r - 1])) continue;
            const std::string key = m.keyOf(rows[r - 1]);
            // Records are visited in ascending order, so a unique order keeps the lowest record
            // number of each key.
            auto it = m.entries.lower_bound({key, 0});
            if ((m.options & OC_UNIQUE) && it != m.entries.end() && it->first.first == key) continue;
            m.entries[{key, r}] = true;
        }
        order(m.tag, m.key, m.options, m.forText);
    }
    ASSERT_NO_FATAL_FAILURE(compareAll(0));

    for (int batch = 1; batch <= 16; ++batch) {
        for (int op = 0; op < 120; ++op) {
            // Values 0 to 3 append (4 in 10), 4 to 7 change fields (4 in 10) and 8 to 9 flip the
            // deleted flag (2 in 10). An empty table always appends.
            const int what = static_cast<int>(rng() % 10);
            if (what < 4 || rows.empty()) {
                rows.push_back(randomRow());
                ASSERT_EQ(engine.append(wa), 1);
                ASSERT_NO_FATAL_FAILURE(write(rows.back()));
                modelChange(static_cast<uint32_t>(rows.size()), nullptr, rows.back());
            } else {
                const uint32_t record = 1 + static_cast<uint32_t>(rng() % rows.size());
                ASSERT_EQ(engine.go(wa, static_cast<int32_t>(record)), 1);
                // A copy of the old row lets the model remove the old key; the reference updates
                // the stored row in place.
                Row before = rows[record - 1];
                Row& after = rows[record - 1];
                if (what < 8) {
                    const Row fresh = randomRow();
                    // Each field changes by chance, so an update may leave every key as it was;
                    // this reaches the branch of modelChange for an unchanged key.
                    if (rng() % 2) after.name = fresh.name;
                    if (rng() % 2) after.price = fresh.price;
                    if (rng() % 3 == 0) after.day = fresh.day;
                    if (rng() % 3 == 0) after.flag = fresh.flag;
                    ASSERT_NO_FATAL_FAILURE(write(after));
                } else {
                    after.deleted = !after.deleted;
                    // Flips between delete and recall; of all the orders, only LIVE's FOR depends
                    // on the flag.
                    ASSERT_EQ(engine.call<PFN_dbfDelete>(after.deleted ? SLOT_dbfDelete : SLOT_dbfRecall, wa), 1);
                }
                ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1) << engine.lastCode();
                modelChange(record, &before, after);
            }
        }
        ASSERT_NO_FATAL_FAILURE(compareAll(batch));
    }
    // Enough changes for leaves to split and merge away under interior nodes.
    EXPECT_GE(deepest, 2u);
}

}  // namespace
}  // namespace vcdx::test
