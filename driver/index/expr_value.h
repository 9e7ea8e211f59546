// The values an expression works on: a type letter, a length and the data,
// on a small fixed stack, with texts built in one shared evaluation area so
// that evaluating a record allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcdx::expr {

// Type letters of the type check and the evaluation stack.
constexpr char kChar = 'C';        // text with an explicit length
constexpr char kNumber = 'N';      // double
constexpr char kNumberText = 'n';  // a numeric field's text, parsed when needed
constexpr char kLogical = 'L';     // number is 0 or 1
constexpr char kDateText = 'D';    // eight "CCYYMMDD" bytes as a date field holds them
constexpr char kDay = 'd';         // Julian day number (0 = blank date)

constexpr std::size_t kMaxStack = 18;         // values on the evaluation and type stacks
constexpr std::size_t kMaxOperators = 64;     // entries on the parser's operator stack
constexpr std::size_t kEvalAreaSize = 32750;  // bytes of texts built during one evaluation
constexpr std::size_t kMaxTextLength = 65535; // the compiled header keeps a 16-bit length

// No member initializers: the evaluation stack is not cleared before each
// record; every value is written whole before it is read.
struct Value {
    const char* text; // C, n and D: the bytes (not zero-terminated)
    double number;    // N, d and L
    uint32_t length;  // C, n and D: byte count
    char type;
};

// What a final value is normalised for.
enum class Use : uint8_t {
    Key,      // index keys: n -> N, D -> d (blank date 0)
    Condition // FOR, filters, locate, dbfEvalBlock: n -> N, d -> D text
};

}  // namespace vcdx::expr
