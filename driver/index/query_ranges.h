// Inside the optimiser: one comparison of a record-dependent side with a
// constant, answered from an order that matches the record side (its key
// expression, the leading "+" part of it, QKEYVAL of its tag, or its FOR
// condition) by walking the key ranges the operator needs.
#pragma once

#include "query_optimiser.h"
#include "vocabulary.h"

#include <optional>
#include <string>

namespace vcdx::query {

struct Constant {
    char type = 0;     // C, N, d or L as a key evaluation leaves it
    std::string text;  // C
    double number = 0; // N, d, L
};

struct Comparison {
    const expr::Row* row = nullptr;      // the comparison row (relation, routine)
    const uint8_t* side = nullptr;       // postfix code of the record side
    std::size_t sideBytes = 0;
    std::optional<uint32_t> sideWidth;   // fixed width of a character side
    std::string qkeyTag;                 // the record side is QKEYVAL of this tag
    Constant constant;
    bool constantLeft = false;           // written as constant OP side
    const DBFAREA* table = nullptr;      // the table queried
    uint16_t area = 0;                   // the area number the query was compiled for
};

// The bitmap of the comparison from the first order that answers it;
// `answered` stays false when none does. Nothing is read without `build`.
Status answerComparison(DBFAREA& table, const OrderSet& orders, const Comparison& cmp, bool build, uint32_t count,
                        bool& answered, QueryBitmap& out);

// The code of a compiled form without its header and end marker.
std::string_view codeBody(const uint8_t* block);

}  // namespace vcdx::query
