// Scope bounds, their range in key order and their condition text (see
// order_scope.h).
#include "order_scope.h"

#include "number_text.h"

#include <charconv>
#include <cstring>

namespace vcdx::index {

namespace {

std::optional<ScopeBound> boundOf(KeyType type, uint16_t keyLength, const char* text, const VCDX_TASKSTATE* ts) {
    if (!text) return std::nullopt;
    ScopeBound bound;
    bound.text = text;
    // Only character bounds are cut: a date or logical text is longer than
    // its key ("12/31/2025", ".T.") and would read as another value.
    if (type == KeyType::Character && bound.text.size() > keyLength) bound.text.resize(keyLength);
    bound.key = keyFromText(type, keyLength, bound.text, ts);
    return bound;
}

// A bound as a literal of the key's type. Numbers and logicals are written
// from the value the bound was read as, so that no text of the caller's
// reaches the condition outside a quoted literal.
std::string literalOf(KeyType type, std::string_view text) {
    switch (type) {
    case KeyType::Character: return textLiteral(text);
    case KeyType::Date: return " ctod(" + textLiteral(text) + ")";
    case KeyType::Numeric: {
        char buffer[400];
        const double value = parseNumber(text.data(), text.size());
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        if (ec != std::errc()) return "0";
        return std::string(buffer, end);
    }
    case KeyType::Logical: {
        const SearchKey key = keyFromText(type, 1, text, nullptr);
        return key.bytes[0] == 'T' ? ".T." : ".F.";
    }
    }
    return {};
}

}  // namespace

void OrderScope::set(KeyType type, uint16_t keyLength, bool descending, const char* top, const char* bottom,
                     const VCDX_TASKSTATE* ts) {
    clear();
    m_top = boundOf(type, keyLength, top, ts);
    m_bottom = boundOf(type, keyLength, bottom, ts);
    m_descending = descending;
}

const ScopeBound* OrderScope::low() const {
    if (m_top && !m_bottom) return &*m_top;
    const auto& bound = m_descending ? m_bottom : m_top;
    return bound ? &*bound : nullptr;
}

const ScopeBound* OrderScope::high() const {
    if (m_top && !m_bottom) return &*m_top;
    const auto& bound = m_descending ? m_top : m_bottom;
    return bound ? &*bound : nullptr;
}

int OrderScope::place(const uint8_t* key, bool character) const {
    const ScopeBound* lo = low();
    if (lo && compareKey(key, lo->key.data(), lo->key.length, character) < 0) return -1;
    const ScopeBound* hi = high();
    if (hi && compareKey(key, hi->key.data(), hi->key.length, character) > 0) return 1;
    return 0;
}

bool OrderScope::holds(const uint8_t* key, bool character) const { return place(key, character) == 0; }

std::string textLiteral(std::string_view text) {
    std::string out;
    // Each piece runs as far as one delimiter can quote it.
    while (true) {
        const std::size_t single = text.find('\'');
        const std::size_t dbl = text.find('"');
        const char quote = single == std::string_view::npos ? '\'' : (dbl == std::string_view::npos ? '"' : 0);
        std::size_t take = text.size();
        char q = quote;
        if (!q) {
            // Both occur: quote up to the later of the two first uses with the
            // delimiter that does not occur before it.
            q = single < dbl ? '"' : '\'';
            take = std::max(single, dbl);
        }
        if (!out.empty()) out += '+';
        out += q;
        out.append(text.substr(0, take));
        out += q;
        if (take >= text.size()) break;
        text.remove_prefix(take);
    }
    return out;
}

std::string scopeConditionText(std::string_view keyExpression, KeyType type, bool descending, const char* top,
                               const char* bottom) {
    if (!top && !bottom) return {};
    const std::string key = "(" + std::string(keyExpression) + ")";
    if (top && !bottom) return key + "=" + literalOf(type, top);
    if (type == KeyType::Logical) {
        // Two values only: a range is one of them, both, or none.
        const bool lo = descending ? (bottom ? literalOf(type, bottom) == ".T." : false)
                                   : (top ? literalOf(type, top) == ".T." : false);
        const bool hi = descending ? (top ? literalOf(type, top) == ".T." : true)
                                   : (bottom ? literalOf(type, bottom) == ".T." : true);
        if (lo == hi) return key + "=" + (lo ? ".T." : ".F.");
        return lo ? ".F." : ".T.";
    }
    const char* low = descending ? bottom : top;
    const char* high = descending ? top : bottom;
    std::string out;
    if (low) out = key + ">=" + literalOf(type, low);
    if (high) {
        if (!out.empty()) out += " .and. ";
        out += key + "<=" + literalOf(type, high);
    }
    return out;
}

}  // namespace vcdx::index
