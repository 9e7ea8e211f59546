// What the query tests share: orders held in memory, built from a table's
// records with the order build's own key production, so the optimiser can
// be tried on any mix of orders; and the records a condition holds for,
// found by evaluating it on every record.
#pragma once

#include "expr_compiler.h"
#include "expr_eval.h"
#include "order_source.h"
#include "query_optimiser.h"
#include "test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace vcdx::test {

inline int32_t VCDX_API bytewise(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t, int16_t) {
    const int c = std::memcmp(a, b, length);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

class MemoryOrder : public query::OrderView {
public:
    struct Options {
        bool unique = false;
        bool custom = false;
        bool descending = false;
    };

    // Keys of every record of `wa` passing `forText`, sorted by key bytes
    // (equal keys in record order); a unique order keeps the first of each.
    static std::unique_ptr<MemoryOrder> build(WORKAREA* wa, std::string tag, const std::string& keyText,
                                              const std::string& forText, Options options) {
        auto o = std::unique_ptr<MemoryOrder>(new MemoryOrder);
        o->m_tag = std::move(tag);
        o->m_options = options;
        EXPECT_TRUE(index::prepareOrder(wa, keyText, forText, o->m_source).isOk()) << keyText;
        const index::SortError e = index::produceKeys(wa, o->m_source, [&](const uint8_t* key, uint32_t record) {
            if (key) o->m_keys.push_back({std::string(reinterpret_cast<const char*>(key), o->m_source.length), record});
            return index::SortError{};
        });
        EXPECT_TRUE(e.isOk()) << e.code;
        std::stable_sort(o->m_keys.begin(), o->m_keys.end(),
                         [](const Entry& a, const Entry& b) { return a.key < b.key; });
        if (options.unique) {
            auto last = std::unique(o->m_keys.begin(), o->m_keys.end(),
                                    [](const Entry& a, const Entry& b) { return a.key == b.key; });
            o->m_keys.erase(last, o->m_keys.end());
        }
        return o;
    }

    std::string_view tagName() const override { return m_tag; }
    const uint8_t* keyCode() const override { return m_source.key.data(); }
    const uint8_t* forCode() const override { return m_source.condition.empty() ? nullptr : m_source.condition.data(); }
    bool unique() const override { return m_options.unique; }
    bool custom() const override { return m_options.custom; }
    index::KeyType keyType() const override { return m_source.type; }
    uint16_t keyLength() const override { return m_source.length; }
    Status walk(std::string_view from, const Visit& visit) override {
        auto it = std::lower_bound(m_keys.begin(), m_keys.end(), from,
                                   [](const Entry& e, std::string_view f) { return std::string_view(e.key) < f; });
        for (; it != m_keys.end(); ++it)
            if (!visit(reinterpret_cast<const uint8_t*>(it->key.data()), it->record)) break;
        ++walks;
        return Status::ok();
    }

    int walks = 0;

private:
    struct Entry {
        std::string key;
        uint32_t record;
    };
    MemoryOrder() = default;
    std::string m_tag;
    Options m_options;
    index::OrderSource m_source;
    std::vector<Entry> m_keys;
};

// The records 1..count of the table in `wa` for which `text` is true
// (deleted ones left out when `hideDeleted`). Leaves the area on the blank
// record.
inline std::set<uint32_t> truthOf(TestEngine& engine, WORKAREA* wa, const std::string& text, bool hideDeleted) {
    std::vector<uint8_t> code;
    EXPECT_TRUE(expr::compileToBytes(wa, text, code).isOk()) << text;
    std::set<uint32_t> out;
    const uint32_t count = engine.recCount(wa);
    for (uint32_t r = 1; r <= count; ++r) {
        engine.go(wa, static_cast<int32_t>(r));
        if (hideDeleted && engine.deleted(wa)) continue;
        EXPECT_TRUE(wa->dbf->ensureLoaded().isOk());
        expr::Value v{};
        EXPECT_TRUE(expr::evaluate(code.data(), expr::Use::Condition, v).isOk()) << text;
        if (v.type == expr::kLogical && v.number != 0) out.insert(r);
    }
    return out;
}

inline const char* pickOne(std::mt19937& rng, std::initializer_list<const char*> list) {
    return list.begin()[rng() % list.size()];
}

// Random values for the current record of the model table.
inline void writeModelRecord(TestEngine& engine, WORKAREA* wa, std::mt19937& rng) {
    engine.putText(wa, 1, pickOne(rng, {"", "A", "AB", "ABA", "ABBA", "B", "BA", "a", "ab", " A"}));
    engine.putText(wa, 2, pickOne(rng, {"", "X", "XY", "Y", "YX", "xy", "Z"}));
    engine.putDouble(wa, 3, static_cast<int>(rng() % 13) * 0.5 - 3);
    engine.putDouble(wa, 4, static_cast<double>(rng() % 6));
    if (rng() % 4) engine.putDay(wa, 5, 2451545 + static_cast<int32_t>(rng() % 5));
    engine.putLogical(wa, 6, rng() % 2 == 0);
}

// The model table (alias MODEL) with `records` random records, about one
// in five deleted.
inline void createModelTable(TestEngine& engine, WORKAREA* wa, const std::string& path, std::mt19937& rng,
                             int records) {
    ASSERT_EQ(engine.create(wa, path,
                            {{"NAME", FT_CHARACTER, 4},
                             {"CITY", FT_CHARACTER, 3},
                             {"AMOUNT", FT_NUMERIC, 6, 1},
                             {"QTY", FT_NUMERIC, 2},
                             {"DAY", FT_DATE, 8},
                             {"FLAG", FT_LOGICAL, 1}},
                            "MODEL"),
              1);
    for (int i = 0; i < records; ++i) {
        ASSERT_EQ(engine.append(wa), 1);
        writeModelRecord(engine, wa, rng);
        if (rng() % 5 == 0) engine.call<PFN_dbfDelete>(SLOT_dbfDelete, wa);
    }
    ASSERT_EQ(engine.call<PFN_dbfFlush>(SLOT_dbfFlush, wa), 1);
}

// Random logical expressions over the fields of the model table (NAME C 4,
// CITY C 3, AMOUNT N 6 1, QTY N 2, DAY D, FLAG L): comparisons of fields and
// functions of fields with constants on either side under every operator,
// fields compared with fields, connectives and negations nested.
class ExpressionMaker {
public:
    explicit ExpressionMaker(std::mt19937& rng) : m_rng(rng) {}

    std::string logical(int depth) {
        const unsigned k = m_rng() % (depth > 0 ? 10 : 6);
        switch (k) {
        case 0: case 1: case 2: case 3: return comparison();
        case 4: return pick({"FLAG", "DELETED()", ".T.", ".F.", "EMPTY(NAME)", "NAME = CITY", "AMOUNT > QTY",
                             "RECNO() < 7", "(AMOUNT > 0) = .T.", "FLAG = .F.", ".NOT. FLAG # .T."});
        case 5: return comparison();
        case 6: return "(" + logical(depth - 1) + " .AND. " + logical(depth - 1) + ")";
        case 7: return "(" + logical(depth - 1) + " .OR. " + logical(depth - 1) + ")";
        case 8: return ".NOT. (" + logical(depth - 1) + ")";
        default: return logical(depth - 1) + (m_rng() % 2 ? " .AND. " : " .OR. ") + logical(depth - 1);
        }
    }

private:
    std::string comparison() {
        const unsigned kind = m_rng() % 4;
        std::string side, constant, op;
        if (kind == 0) {
            side = pick({"NAME", "CITY", "UPPER(CITY)", "NAME+CITY", "LOWER(NAME)", "TRIM(NAME)", "STR(QTY,3)",
                         "DTOS(DAY)", "SUBSTR(NAME,1,2)", "DTOS(DAY)+NAME", "NAME+'Q'"});
            constant = "'" + text() + "'";
            if (m_rng() % 5 == 0) constant = "UPPER('" + text() + "')";
            op = pick({"=", "==", "#", "<>", "!=", ">", ">=", "<", "<=", "$"});
        } else if (kind == 1) {
            side = pick({"AMOUNT", "QTY", "AMOUNT*2", "RECNO()", "-AMOUNT", "VAL(CITY)"});
            std::ostringstream n;
            n << (static_cast<int>(m_rng() % 17) - 8) * 0.5;
            constant = n.str();
            if (m_rng() % 4 == 0) constant = "(" + constant + " + 1)";
            op = pick({"=", "==", "#", "<>", "!=", ">", ">=", "<", "<="});
        } else if (kind == 2) {
            side = "DAY";
            constant = "STOD('2000010" + std::to_string(m_rng() % 7) + "')";
            if (m_rng() % 6 == 0) constant = "STOD('')";
            op = pick({"=", "==", "#", "<>", "!=", ">", ">=", "<", "<="});
        } else {
            side = pick({"FLAG", "(AMOUNT > 0)", "FLAG"});
            constant = m_rng() % 2 ? ".T." : ".F.";
            op = pick({"=", "==", "#", "<>", "!="});
        }
        return m_rng() % 3 == 0 ? constant + " " + op + " " + side : side + " " + op + " " + constant;
    }

    std::string text() {
        static const char* kPieces[] = {"", "A", "B", "AB", "ABA", "BA", "a", "X", "XY", "ABBAX", " ", "AB  ", "  1"};
        return kPieces[m_rng() % (sizeof kPieces / sizeof *kPieces)];
    }

    const char* pick(std::initializer_list<const char*> list) { return list.begin()[m_rng() % list.size()]; }

    std::mt19937& m_rng;
};

}  // namespace vcdx::test
