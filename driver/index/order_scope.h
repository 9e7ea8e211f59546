// Scopes: the range of keys a controlling order is limited to. The bounds
// as the caller gave them (top is where navigation begins, so a descending
// order has its greater bound on top), their search keys, the same range
// seen in ascending key order, and the condition text that tells for one
// record whether its key lies in the range.
#pragma once

#include "key_encoding.h"
#include "order_seek_key.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcdx::index {

struct ScopeBound {
    std::string text;  // as given; character bounds cut to the key length
    SearchKey key;     // compared over key.length
};

class OrderScope {
public:
    // Builds both bounds; a null text is no bound. With a top alone the
    // range is the keys equal to the top over its length (for character
    // keys: the keys beginning with it).
    void set(KeyType type, uint16_t keyLength, bool descending, const char* top, const char* bottom,
             const VCDX_TASKSTATE* ts);
    void clear() { *this = OrderScope{}; }

    bool active() const { return m_top || m_bottom; }
    const std::optional<ScopeBound>& top() const { return m_top; }
    const std::optional<ScopeBound>& bottom() const { return m_bottom; }

    // The range in ascending key order: null where it is open.
    const ScopeBound* low() const;
    const ScopeBound* high() const;

    // Whether a stored key of the order lies in the range.
    bool holds(const uint8_t* key, bool character) const;
    // -1 below the range, 0 in it, 1 above it.
    int place(const uint8_t* key, bool character) const;

    // The compiled condition (empty when none was compiled).
    std::vector<uint8_t> condition;

private:
    std::optional<ScopeBound> m_top;
    std::optional<ScopeBound> m_bottom;
    bool m_descending = false;
};

// The condition of a scope as expression text over the key expression:
// (KEY)>='LOW' .and. (KEY)<='HIGH', one side alone for a one-sided range,
// (KEY)='TOP' for a top alone; dates through CTOD, numbers as the numbers
// the bounds were read as, logicals as .T. or .F. Texts are quoted so that
// any bound text stays one literal. Null bounds are absent; a descending
// order exchanges top and bottom.
std::string scopeConditionText(std::string_view keyExpression, KeyType type, bool descending, const char* top,
                               const char* bottom);

// `text` as an expression literal: quoted with ' or ", or joined from
// pieces when it holds both.
std::string textLiteral(std::string_view text);

}  // namespace vcdx::index
