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

}  // namespace vcdx::test
