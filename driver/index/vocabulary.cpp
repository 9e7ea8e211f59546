// The vocabulary table and its look-ups. Overloads of one name are
// consecutive rows; the number of a name's first row is its function code.
#include "vocabulary.h"

#include "expr_value.h"

#include <cstring>

namespace vcdx::expr {
namespace {

using R = Routine;
using K = RowClass;

// Operand rows carry no name, precedence or parameters; only their result letter tells them apart,
// and that letter is what fieldRow() searches on.
constexpr Row operand(R routine, char result) { return {nullptr, routine, 0, result, 0, {}, K::Operand, kNone}; }
// Each spelling of a constant gets its own row with a logical result and no operands, so ".T." and
// ".TRUE." are separate rows sharing one routine.
constexpr Row constant(const char* name, R routine) { return {name, routine, 0, kLogical, 0, {}, K::LogicalConstant, kNone}; }
// The single parameter takes the result type, so each NOT row maps a logical value to a logical
// value.
constexpr Row unary(const char* name, R routine, int8_t precedence, char type) {
    return {name, routine, precedence, type, 1, {type}, K::Unary, kNone};
}
// relation stays kNone for arithmetic rows, connectives and the "$" row; only the comparison rows
// pass a mask of the outcomes that make them true.
constexpr Row binary(const char* name, R routine, int8_t precedence, char result, char left, char right, K cls,
                     uint8_t relation = kNone) {
    return {name, routine, precedence, result, 2, {left, right}, cls, relation};
}
// Parameter letters are copied from `params` until its terminator or the third letter, whichever
// comes first: "CNC" gives paramCount 3 with C, N, C, and the default "" gives a row with no
// parameters. cls defaults to Function and is passed as F for record-free rows.
constexpr Row fn(const char* name, R routine, char result, const char* params = "", K cls = K::Function) {
    Row r{name, routine, 0, result, 0, {}, cls, kNone};
    while (r.paramCount < 3 && params[r.paramCount]) {
        r.params[r.paramCount] = params[r.paramCount];
        ++r.paramCount;
    }
    return r;
}

// One-letter aliases keep the table compact; lower-case n and d are the kinds that accepts() pairs
// with N and D when lenient.
constexpr char C = kChar, N = kNumber, n = kNumberText, L = kLogical, D = kDateText, d = kDay;
constexpr K A = K::Arithmetic, Q = K::Comparison, J = K::Connective, F = K::RecordFree;
// A not-equal comparison is true when the left side is below or above the right, so only the equal
// outcome makes it false.
constexpr uint8_t kNotEqual = kBelow | kAbove;

// clang-format off
constexpr Row kRows[] = {
    // operand kinds: field operands of each type, then the literals
    operand(R::Field, C), operand(R::Field, L), operand(R::Field, d), operand(R::Field, D),
    operand(R::Field, N), operand(R::Field, n),
    operand(R::StringLiteral, C), operand(R::NumberLiteral, N),
    // constants and the unary operators
    constant(".TRUE.", R::True), constant(".T.", R::True), constant(".FALSE.", R::False), constant(".F.", R::False),
    unary(".NOT.", R::Not, 5, L), unary("!", R::Not, 5, L), unary("NOT", R::Not, 5, L),
    {nullptr, R::Negate, 10, N, 1, {N}, K::Unary, kNone},
    // binary operators; longer spellings before their prefixes
    binary("^", R::Power, 9, N, N, N, A), binary("**", R::Power, 9, N, N, N, A),
    binary("*", R::Multiply, 8, N, N, N, A), binary("/", R::Divide, 8, N, N, N, A),
    binary("%", R::Modulo, 8, N, N, N, A),
    binary("+", R::AddNumbers, 7, N, N, N, A), binary("+", R::AddDays, 7, d, N, d, A),
    binary("+", R::AddDays, 7, d, d, N, A), binary("+", R::AddDays, 7, d, d, d, A),
    binary("+", R::Concat, 7, C, C, C, A),
    binary("-", R::Subtract, 7, N, N, N, A), binary("-", R::DayDifference, 7, N, d, d, A),
    binary("-", R::SubtractDays, 7, d, d, N, A), binary("-", R::ConcatMoveBlanks, 7, C, C, C, A),
    binary("#", R::CompareChar, 6, L, C, C, Q, kNotEqual), binary("#", R::CompareNumber, 6, L, N, N, Q, kNotEqual),
    binary("#", R::CompareNumber, 6, L, d, d, Q, kNotEqual), binary("#", R::CompareLogical, 6, L, L, L, Q, kNotEqual),
    binary("<>", R::CompareChar, 6, L, C, C, Q, kNotEqual), binary("<>", R::CompareNumber, 6, L, N, N, Q, kNotEqual),
    binary("<>", R::CompareNumber, 6, L, d, d, Q, kNotEqual), binary("<>", R::CompareLogical, 6, L, L, L, Q, kNotEqual),
    binary("!=", R::CompareChar, 6, L, C, C, Q, kNotEqual), binary("!=", R::CompareNumber, 6, L, N, N, Q, kNotEqual),
    binary("!=", R::CompareNumber, 6, L, d, d, Q, kNotEqual), binary("!=", R::CompareLogical, 6, L, L, L, Q, kNotEqual),
    binary(">=", R::CompareChar, 6, L, C, C, Q, kEqual | kAbove), binary(">=", R::CompareNumber, 6, L, N, N, Q, kEqual | kAbove),
    binary(">=", R::CompareNumber, 6, L, d, d, Q, kEqual | kAbove),
    binary("<=", R::CompareChar, 6, L, C, C, Q, kEqual | kBelow), binary("<=", R::CompareNumber, 6, L, N, N, Q, kEqual | kBelow),
    binary("<=", R::CompareNumber, 6, L, d, d, Q, kEqual | kBelow),
    binary(">", R::CompareChar, 6, L, C, C, Q, kAbove), binary(">", R::CompareNumber, 6, L, N, N, Q, kAbove),
    binary(">", R::CompareNumber, 6, L, d, d, Q, kAbove),
    binary("<", R::CompareChar, 6, L, C, C, Q, kBelow), binary("<", R::CompareNumber, 6, L, N, N, Q, kBelow),
    binary("<", R::CompareNumber, 6, L, d, d, Q, kBelow),
    binary("$", R::Contains, 6, L, C, C, Q),
    binary("==", R::CompareChar, 6, L, C, C, Q, kEqual | kExact), binary("==", R::CompareNumber, 6, L, N, N, Q, kEqual),
    binary("==", R::CompareLogical, 6, L, L, L, Q, kEqual), binary("==", R::CompareNumber, 6, L, d, d, Q, kEqual),
    binary("=", R::CompareChar, 6, L, C, C, Q, kEqual), binary("=", R::CompareNumber, 6, L, N, N, Q, kEqual),
    binary("=", R::CompareNumber, 6, L, d, d, Q, kEqual), binary("=", R::CompareLogical, 6, L, L, L, Q, kEqual),
    binary(".AND.", R::And, 4, L, L, L, J), binary("AND", R::And, 4, L, L, L, J),
    binary(".OR.", R::Or, 3, L, L, L, J), binary("OR", R::Or, 3, L, L, L, J),
    // functions with all their overloads
    fn("CTOD", R::Ctod, d, "C"),
    fn("DTOS", R::Dtos, C, "D"), fn("DTOS", R::Dtos, C, "d"),
    fn("DTOC", R::Dtoc, C, "DN"), fn("DTOC", R::Dtoc, C, "dN"),
    fn("DATE", R::Date, d, "", F),
    fn("DAY", R::Day, N, "d"), fn("DAY", R::Day, N, "D"),
    fn("MONTH", R::Month, N, "d"), fn("MONTH", R::Month, N, "D"),
    fn("YEAR", R::Year, N, "d"), fn("YEAR", R::Year, N, "D"),
    fn("DELETED", R::Deleted, L),
    fn("IIF", R::Iif, C, "LCC"), fn("IIF", R::Iif, N, "LNN"), fn("IIF", R::Iif, L, "LLL"), fn("IIF", R::Iif, d, "Ldd"),
    fn("IF", R::Iif, C, "LCC"), fn("IF", R::Iif, N, "LNN"), fn("IF", R::Iif, L, "LLL"), fn("IF", R::Iif, d, "Ldd"),
    fn("RECNO", R::Recno, N),
    fn("STR", R::Str, C, "NNN"), fn("STRZERO", R::StrZero, C, "NNN"),
    fn("SUBSTR", R::Substr, C, "CNN"),
    fn("TIME", R::Time, C, "", F),
    fn("UPPER", R::Upper, C, "C"), fn("LOWER", R::Lower, C, "C"), fn("TRIM", R::Trim, C, "C"),
    fn("RTRIM", R::Trim, C, "C"), fn("LTRIM", R::Ltrim, C, "C"), fn("ALLTRIM", R::Alltrim, C, "C"),
    fn("DESCEND", R::Descend, C, "C"), fn("SOUNDEX", R::Soundex, C, "C"),
    fn("VAL", R::Val, N, "C"),
    fn("LEFT", R::Left, C, "CN"), fn("RIGHT", R::Right, C, "CN"),
    fn("SPACE", R::Space, C, "N"), fn("CHR", R::Chr, C, "N"), fn("L2BIN", R::L2bin, C, "N"),
    fn("I2BIN", R::I2bin, C, "N"), fn("ZRCHAR", R::ZrChar, C, "N"), fn("TIMEODAY", R::TimeOfDay, C, "N"),
    fn("LEN", R::Len, N, "C"),
    fn("EMPTY", R::Empty, L, "C"), fn("EMPTY", R::Empty, L, "N"), fn("EMPTY", R::Empty, L, "L"),
    fn("EMPTY", R::Empty, L, "d"),
    fn("AT", R::At, N, "CC"), fn("RAT", R::Rat, N, "CC"),
    fn("TRANSFORM", R::Transform, C, "CC"), fn("TRANSFORM", R::Transform, C, "NC"),
    fn("TRANSFORM", R::Transform, C, "LC"), fn("TRANSFORM", R::Transform, C, "dC"),
    fn("RECCOUNT", R::RecCount, N, "", F), fn("LASTREC", R::RecCount, N, "", F),
    fn("ALIAS", R::Alias, C, "", F),
    fn("ORDER", R::Order, N), fn("SELECT", R::Select, N),
    fn("ORDKEY", R::OrdKey, C), fn("INDEXKEY", R::OrdKey, C),
    fn("EOF", R::Eof, L), fn("BOF", R::Bof, L), fn("FOUND", R::Found, L),
    fn("STOD", R::Stod, d, "C"),
    fn("PADC", R::Padc, C, "CNC"), fn("PADL", R::Padl, C, "CNC"), fn("PADR", R::Padr, C, "CNC"),
    fn("ZR_VFGET", R::VfGet, C, "CNC"),
    fn("QKEYVAL", R::QKeyVal, C, "C"), fn("QKEYVAL", R::QKeyVal, N, "C"), fn("QKEYVAL", R::QKeyVal, L, "C"),
    fn("QKEYVAL", R::QKeyVal, d, "C"),
};
// clang-format on

constexpr uint16_t kRowCount = sizeof kRows / sizeof kRows[0];
static_assert(kRowCount < 0x7FFF, "row numbers are 16-bit and -1 ends a sequence");

// Only ASCII letters are upper-cased; every other byte, including non-ASCII ones, passes through
// unchanged, so table spellings must be stored in upper case to match.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// ASCII letters, digits and underscore; used to stop a word operator from matching the start of a
// longer name.
bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `spelling` begins `text`, compared in upper case.
bool beginsWith(const char* text, std::size_t available, const char* spelling, std::size_t& length) {
    const std::size_t len = std::strlen(spelling);
    // Checking the length first keeps the loop inside the `available` bytes, so text that ends
    // mid-spelling, such as "*" tried against "**", is no match.
    if (len > available) return false;
    for (std::size_t i = 0; i < len; ++i)
        if (upper(text[i]) != spelling[i]) return false;
    // `length` is written only on a match; after a miss it keeps whatever the caller or an earlier
    // call left there.
    length = len;
    return true;
}

// The negate and NOT rows are Unary, so they are never found as binary operators.
bool isBinary(const Row& r) {
    return r.cls == K::Arithmetic || r.cls == K::Comparison || r.cls == K::Connective;
}

}  // namespace

const Row* rows() { return kRows; }
uint16_t rowCount() { return kRowCount; }

// Field rows form the leading run of the table, so the scan stops at the first non-Field row;
// fieldRow('N') returns 4, and a letter with no field row returns 0, the same row as 'C'.
uint16_t fieldRow(char type) {
    for (uint16_t i = 0; i < kRowCount && kRows[i].routine == R::Field; ++i)
        if (kRows[i].result == type) return i;
    return 0;
}

// These fixed numbers are checked by the static_assert below, so inserting rows ahead of them
// fails the build instead of silently shifting the numbers.
uint16_t stringLiteralRow() { return 6; }
uint16_t numberLiteralRow() { return 7; }
uint16_t negateRow() { return 15; }
static_assert(kRows[6].routine == R::StringLiteral && kRows[7].routine == R::NumberLiteral &&
              kRows[15].routine == R::Negate);
// The parser spells the prefix NOT rows by number.
static_assert(kRows[12].routine == R::Not && kRows[13].routine == R::Not && kRows[13].name[0] == '!' &&
              kRows[14].routine == R::Not && kRows[14].name[0] == 'N');

// Rows are tried in table order, so the first overload of a spelling wins and longer spellings
// must precede their prefixes: for "**2" row 16 "^" fails and row 17 "**" matches with length 2;
// for "*2" the "**" row fails on the second byte and row 18 "*" matches.
int findBinaryOperator(const char* text, std::size_t available, std::size_t& length) {
    for (uint16_t i = 0; i < kRowCount; ++i) {
        const Row& r = kRows[i];
        if (!isBinary(r) || !beginsWith(text, available, r.name, length)) continue;
        // "AND" and "OR" are words: "ORDER" after an operand is not "OR" + "DER".
        const bool word = r.name[0] != '.' && isNameByte(r.name[0]);
        if (word && length < available && isNameByte(text[length])) continue;
        return i;
    }
    // `length` is meaningful only when the result is not -1, since a skipped word match may have
    // overwritten it.
    return -1;
}

// Only constant and unary rows are considered, and the name check skips the nameless negate row;
// the closing dot ends each spelling, so no run-on test is needed as it is for AND and OR.
int findDottedWord(const char* text, std::size_t available, std::size_t& length) {
    for (uint16_t i = 0; i < kRowCount; ++i) {
        const Row& r = kRows[i];
        if ((r.cls == K::LogicalConstant || r.cls == K::Unary) && r.name && r.name[0] == '.' &&
            beginsWith(text, available, r.name, length))
            return i;
    }
    return -1;
}

// The written name is compared byte for byte with memcmp, so the caller must upper-case it first.
int findFunction(const char* upperName, std::size_t length) {
    int prefixMatch = -1;
    for (uint16_t i = 0; i < kRowCount; ++i) {
        const Row& r = kRows[i];
        // Only function and record-free rows are searched, so an operator spelling such as "AND"
        // is never taken as a function.
        if (r.cls != K::Function && r.cls != K::RecordFree) continue;
        const std::size_t nameLen = std::strlen(r.name);
        // Requiring nameLen >= length keeps memcmp within the row's name.
        if (nameLen < length || std::memcmp(r.name, upperName, length) != 0) continue;
        // An exact match returns at once, even when an earlier row merely began with the written
        // name.
        if (nameLen == length) return i;
        // Only the first prefix match is kept, and only for 4 or more written characters: "RECC"
        // yields the RECCOUNT row, while "DTO", with 3 characters and no exact match, yields -1.
        if (length >= 4 && prefixMatch < 0) prefixMatch = i;
    }
    return prefixMatch;
}

// Identical letters always match; leniency is one-way for numbers, so accepts(N, n, true) is true
// but accepts(n, N, true) is false, while the two date kinds accept each other in either
// direction.
bool accepts(char want, char have, bool lenient) {
    if (want == have) return true;
    if (!lenient) return false;
    if (want == kNumber) return have == kNumberText;
    if (want == kDay || want == kDateText) return have == kDay || have == kDateText;
    return false;
}

}  // namespace vcdx::expr
