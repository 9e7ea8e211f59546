// The expression vocabulary: one row per operand kind, constant, operator and
// function overload. The scanner, parser, type checker and evaluator all read
// this one table; a compiled expression is a sequence of its row numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcdx::expr {

// What a row does when evaluated. Overloads of one function share a routine
// where the semantics are the same; the routine doubles as the function code
// by which the type check finds a name's other overloads.
enum class Routine : uint8_t {
    // operand kinds
    Field, StringLiteral, NumberLiteral,
    // constants and unary operators
    True, False, Not, Negate,
    // arithmetic
    Power, Multiply, Divide, Modulo, AddNumbers, AddDays, Concat, Subtract, DayDifference, SubtractDays,
    ConcatMoveBlanks,
    // comparisons (the relation is in the row) and connectives
    CompareChar, CompareNumber, CompareLogical, Contains, And, Or,
    // functions
    Ctod, Dtos, Dtoc, Date, Day, Month, Year, Deleted, Iif, Recno, Str, StrZero, Substr, Time, Upper, Lower,
    Trim, Ltrim, Alltrim, Descend, Soundex, Val, Left, Right, Space, Chr, L2bin, I2bin, ZrChar, TimeOfDay,
    Len, Empty, At, Rat, Transform, RecCount, Alias, Order, Select, OrdKey, Eof, Bof, Found, Stod, Padc,
    Padl, Padr, VfGet, QKeyVal
};

// Row classes.
enum class RowClass : uint8_t {
    Function = 0,
    Arithmetic = 1,
    Comparison = 2,
    Connective = 3,
    LogicalConstant = 4,
    RecordFree = 5, // result does not depend on the record: DATE, TIME, RECCOUNT, LASTREC, ALIAS
    Operand = 6,    // operand kinds and literals (no name)
    Unary = 7       // NOT and the unary minus
};

// Three-way comparison outcomes a comparison row accepts.
enum Relation : uint8_t {
    kNone = 0,
    kBelow = 1, // left < right
    kEqual = 2,
    kAbove = 4,
    kExact = 8,  // "==": character operands must have the same length
};

struct Row {
    const char* name;   // upper case, up to 12 characters; null for operand kinds
    Routine routine;
    int8_t precedence;  // binds tighter when higher; functions 0
    char result;        // result type letter
    uint8_t paramCount; // 0..3
    char params[3];     // parameter type letters
    RowClass cls;
    uint8_t relation;   // comparisons: the outcomes that make it true
};

// The table, in its fixed order.
const Row* rows();
uint16_t rowCount();
inline const Row& row(uint16_t n) { return rows()[n]; }

// Row numbers of the operand kinds.
uint16_t fieldRow(char type);   // C, L, d, D, N or n
uint16_t stringLiteralRow();
uint16_t numberLiteralRow();
uint16_t negateRow();

// The first binary-operator row, in table order, whose spelling begins the
// text (compared in upper case); the spelling's length in `length`. Word
// operators (AND, OR) must not run on into a name. -1 when none matches.
int findBinaryOperator(const char* text, std::size_t available, std::size_t& length);

// The constant or NOT row whose dotted spelling (".T.", ".NOT.") begins the
// text; -1 when none.
int findDottedWord(const char* text, std::size_t available, std::size_t& length);

// The first function row for a written name (upper case): an exact match, or
// for a written name of 4 or more characters the first row in table order
// whose name begins with it. -1 when none.
int findFunction(const char* upperName, std::size_t length);

// A parameter of type `want` accepts a value of type `have` (exactly, or by
// the n/N and d/D sister kinds when `lenient`).
bool accepts(char want, char have, bool lenient);

}  // namespace vcdx::expr
