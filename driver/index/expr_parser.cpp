// The operator-precedence parser: scans operands, operators and function
// calls of an expression text and writes the postfix row sequence. One
// operator stack serves every nesting level, with a marker per level, so its
// 64 entries also bound how deep parentheses and calls may nest.
#include "expr_parser.h"

#include "expr_code.h"
#include "number_text.h"
#include "vcdx/codes.h"
#include "vocabulary.h"
#include "work_areas.h"

#include <algorithm>

namespace vcdx::expr {
namespace {

// expression() pushes this marker when a level starts and pops it when the level ends. Its popping
// loops stop above the marker, so operators never leave their level.
constexpr uint16_t kMarker = 0xFFFF; // bottom of one nesting level on the operator stack
constexpr uint16_t kBangRow = 13;    // "!"
constexpr uint16_t kNotWordRow = 14; // "NOT"

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
// Only ASCII letters are folded, so names compare without case for A–Z alone.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// The parser keeps views and references of `ts`, `text` and `out`, so all three must outlive it.
Parser::Parser(WORKAREA* wa, uint16_t area, const VCDX_TASKSTATE& ts, std::string_view text, CodeWriter& out)
    : m_wa(wa), m_area(area), m_ts(ts), m_text(text), m_out(out) {}

// Every byte below 0x21 counts as blank: space, tab, CR, LF and the other control bytes.
void Parser::skipBlanks() {
    while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) < 0x21) ++m_pos;
}

std::string Parser::rest(std::size_t from) const {
    // `from` is clamped because substr throws when its start lies past the end.
    return std::string(m_text.substr(std::min(from, m_text.size())));
}

Status Parser::pushOperator(uint16_t row) {
    // Level markers share this stack, so deep nesting of parentheses and calls also ends in
    // E_EXPR_MAX_PARAMS.
    if (m_opCount >= kMaxOperators) return Status::error(E_EXPR_MAX_PARAMS);
    m_ops[m_opCount++] = row;
    return Status::ok();
}

Status Parser::parse() {
    Status st = expression();
    if (!st.isOk()) return st;
    // The top level can stop before the end only at ")" or ",", because those are the only
    // characters that break the loop in expression() early.
    if (m_pos < m_text.size()) {
        // A level ended early: a ")" without its "(" or a "," outside a call.
        return m_text[m_pos] == ')' ? Status::error(E_EXPR_PARENTHESES, rest(m_pos))
                                    : Status::error(E_EXPR_DELIMITERS, rest(m_pos));
    }
    m_out.u16(kEndOfCode);
    return Status::ok();
}

// Operands are written as they are read. Each operator is held until one of lower precedence
// arrives, and the >= test makes equal precedences left-associative. For "A-B-C", reaching the
// second "-" pops the first, giving A B - C -, which is (A-B)-C.
Status Parser::expression() {
    Status st = pushOperator(kMarker);
    if (!st.isOk()) return st;
    const std::size_t bottom = m_opCount - 1;
    for (;;) {
        st = operand();
        if (!st.isOk()) return st;
        skipBlanks();
        // ")" and "," end the level unconsumed, so that primary() or call() can check and skip
        // them.
        if (m_pos >= m_text.size() || m_text[m_pos] == ')' || m_text[m_pos] == ',') break;
        std::size_t length = 0;
        const int op = findBinaryOperator(m_text.data() + m_pos, m_text.size() - m_pos, length);
        // An operand followed by something that is no operator, such as two names in a row, is
        // rejected here.
        if (op < 0) return Status::error(E_EXPR_OPERATOR, rest(m_pos));
        m_pos += length;
        const int8_t precedence = row(static_cast<uint16_t>(op)).precedence;
        while (m_opCount - 1 > bottom && row(m_ops[m_opCount - 1]).precedence >= precedence)
            m_out.u16(m_ops[--m_opCount]);
        st = pushOperator(static_cast<uint16_t>(op));
        if (!st.isOk()) return st;
    }
    while (m_opCount - 1 > bottom) m_out.u16(m_ops[--m_opCount]);
    // The top must be this level's own marker. Otherwise the stack is out of step and the
    // expression counts as incomplete.
    if (m_opCount == 0 || m_ops[m_opCount - 1] != kMarker) return Status::error(E_EXPR_INCOMPLETE, rest(0));
    --m_opCount;
    return Status::ok();
}

// Prefix operators go on the operator stack without popping anything, so a
// following comparison (6) or arithmetic operator binds tighter than NOT (5)
// while .AND. (4) and .OR. (3) end its reach.
Status Parser::operand() {
    // Any number of prefix operators may come before a primary, as in "!!X" or "- -X".
    for (;;) {
        skipBlanks();
        if (m_pos >= m_text.size()) return Status::error(E_EXPR_INCOMPLETE, rest(0));
        const char* p = m_text.data() + m_pos;
        const std::size_t avail = m_text.size() - m_pos;
        const char c = *p;
        int prefix = -1;
        std::size_t length = 0;
        // A "!" followed by "=" is left alone as the binary operator "!=".
        if (c == '!' && !(avail > 1 && p[1] == '=')) {
            prefix = kBangRow;
            length = 1;
        } else if (avail >= 4 && upper(p[0]) == 'N' && upper(p[1]) == 'O' && upper(p[2]) == 'T' &&
                   (static_cast<unsigned char>(p[3]) < 0x21 || p[3] == '(')) {
            prefix = kNotWordRow;
            length = 3;
        } else if (c == '.') {
            const int word = findDottedWord(p, avail, length);
            if (word >= 0 && row(static_cast<uint16_t>(word)).cls == RowClass::Unary) prefix = word;
        } else if ((c == '-' || c == '+') && !(avail > 1 && (isDigit(p[1]) || p[1] == '.'))) {
            m_pos += 1;
            if (c == '+') continue;
            Status st = pushOperator(negateRow());
            if (!st.isOk()) return st;
            continue;
        }
        if (prefix < 0) break;
        m_pos += length;
        Status st = pushOperator(static_cast<uint16_t>(prefix));
        if (!st.isOk()) return st;
    }
    return primary();
}

Status Parser::primary() {
    // Cleared on every primary, so m_lastNumericField is valid only when the primary just parsed
    // was a numeric field.
    m_lastNumericField = {};
    const char* p = m_text.data() + m_pos;
    const std::size_t avail = m_text.size() - m_pos;
    const char c = *p;
    // The nested expression() pushes its own marker. `open` points the error text at the "(".
    if (c == '(') {
        const std::size_t open = m_pos++;
        Status st = expression();
        if (!st.isOk()) return st;
        if (m_pos >= m_text.size() || m_text[m_pos] != ')') return Status::error(E_EXPR_PARENTHESES, rest(open));
        ++m_pos;
        return Status::ok();
    }
    // A dotted word such as .T. is written as its row word alone.
    if (c == '.') {
        std::size_t length = 0;
        const int word = findDottedWord(p, avail, length);
        if (word >= 0) {
            m_pos += length;
            m_out.u16(static_cast<uint16_t>(word));
            return Status::ok();
        }
    }
    if (c == '"' || c == '\'') return stringLiteral();
    // A "." reaches this line only when it starts no known dotted word, as in ".5".
    if (isDigit(c) || c == '.' || c == '+' || c == '-') return numberLiteral();
    if (isLetter(c) || c == '_') return name();
    return Status::error(E_EXPR_PARAMETER, rest(m_pos));
}

Status Parser::stringLiteral() {
    const std::size_t open = m_pos;
    const char quote = m_text[m_pos++];
    // There is no escape: the literal ends at the next quote of the same kind. A "'" may therefore
    // appear inside "…", but not the quote that opened it.
    const std::size_t close = m_text.find(quote, m_pos);
    if (close == std::string_view::npos) return Status::error(E_EXPR_STRING_DELIMITER, rest(open));
    emitString(m_text.substr(m_pos, close - m_pos));
    m_pos = close + 1;
    return Status::ok();
}

void Parser::emitString(std::string_view s) {
    m_out.u16(stringLiteralRow());
    m_out.u16(static_cast<uint16_t>(s.size())); // the whole text is below 64 KiB
    m_out.bytes(s.data(), s.size());
}

void Parser::emitNumber(double v) {
    m_out.u16(numberLiteralRow());
    m_out.number(v);
}

// A sign, then a run of digits and points. A run ending in the point of a
// following .AND., .OR. or .NOT. leaves that point to the operator, so
// "1.AND..T." is 1, .AND., .T.
Status Parser::numberLiteral() {
    const std::size_t start = m_pos;
    if (m_text[m_pos] == '+' || m_text[m_pos] == '-') ++m_pos;
    std::size_t end = m_pos;
    while (end < m_text.size() && (isDigit(m_text[end]) || m_text[end] == '.')) ++end;
    // For "1.AND..T." the run is "1.". .AND. is found starting at its final point, and since that
    // operator itself ends in a point, `end` drops back to "1". The second test accepts only
    // operators whose last byte is a point.
    if (end > m_pos && m_text[end - 1] == '.') {
        std::size_t length = 0;
        const int word = findDottedWord(m_text.data() + end - 1, m_text.size() - end + 1, length);
        if (word >= 0 && row(static_cast<uint16_t>(word)).cls == RowClass::Unary) --end;
        else if (findBinaryOperator(m_text.data() + end - 1, m_text.size() - end + 1, length) >= 0 &&
                 m_text[end - 1 + length - 1] == '.')
            --end;
    }
    bool digits = false;
    // A run made only of points, or a lone sign, has no digit and is rejected.
    for (std::size_t i = m_pos; i < end; ++i) digits |= isDigit(m_text[i]);
    if (!digits) return Status::error(E_EXPR_PARAMETER, rest(start));
    // Parsing starts at `start`, so the sign becomes part of the number.
    emitNumber(parseNumber(m_text.data() + start, end - start));
    m_pos = end;
    return Status::ok();
}

Status Parser::name() {
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && isNameChar(m_text[m_pos])) ++m_pos;
    const std::string_view written = m_text.substr(start, m_pos - start);
    const std::size_t afterName = m_pos;
    skipBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == '(') return call(written, start);
    if (m_pos + 1 < m_text.size() && m_text[m_pos] == '-' && m_text[m_pos + 1] == '>') {
        m_pos += 2;
        return aliased(written, start);
    }
    // This is neither a call nor "->", so the position returns to just after the name and the
    // blanks are left for expression() to skip.
    m_pos = afterName;
    // "ALIAS.FIELD" form: a point followed by a letter is taken as an alias separator only when it
    // begins no dotted word or operator. That way "X.AND.Y" keeps its .AND.
    if (m_pos + 1 < m_text.size() && m_text[m_pos] == '.' && isLetter(m_text[m_pos + 1])) {
        std::size_t length = 0;
        if (findDottedWord(m_text.data() + m_pos, m_text.size() - m_pos, length) < 0 &&
            findBinaryOperator(m_text.data() + m_pos, m_text.size() - m_pos, length) < 0) {
            ++m_pos;
            return aliased(written, start);
        }
    }
    return field(m_wa, m_area, written, start);
}

Status Parser::aliased(std::string_view alias, std::size_t start) {
    WORKAREA* target = findAreaByAlias(m_ts, alias);
    uint16_t area = target ? areaNumberOf(m_ts, target) : 0;
    if (!target) {
        std::string upperAlias;
        for (char c : alias) upperAlias += upper(c);
        // An unknown alias is an error unless it is FIELD in any case, which names the current
        // work area.
        if (upperAlias != "FIELD") return Status::error(E_EXPR_ALIAS);
        target = m_wa;
        area = m_area;
    }
    skipBlanks();
    const std::size_t nameStart = m_pos;
    while (m_pos < m_text.size() && isNameChar(m_text[m_pos])) ++m_pos;
    // The field name after the alias must be nonempty and start with a letter.
    if (m_pos == nameStart || !isLetter(m_text[nameStart]))
        return Status::error(E_EXPR_PARAMETER, rest(nameStart));
    return field(target, area, m_text.substr(nameStart, m_pos - nameStart), nameStart);
}

Status Parser::field(WORKAREA* wa, uint16_t area, std::string_view written, std::size_t start) {
    DBFAREA* table = wa ? wa->dbf : nullptr;
    // With no open table there is nothing to look up. A name longer than 10 bytes is rejected
    // before the search.
    if (!table || written.size() > 10) return Status::error(E_EXPR_PARAMETER, rest(start));
    for (uint16_t i = 1; i <= table->m_fieldCount; ++i) {
        const FieldEntry& f = *table->field(i);
        std::size_t k = 0;
        while (k < written.size() && f.name[k] == upper(written[k])) ++k;
        if (k != written.size() || f.name[k] != 0) continue;
        char type = 0;
        switch (f.type) {
        case 'C': type = kChar; break;
        case 'N':
        case 'F': type = kNumberText; break;
        // Date fields of any width other than 8 are rejected.
        case 'D': type = f.width == 8 ? kDateText : 0; break;
        case 'L': type = kLogical; break;
        default: break; // memo and variable fields are not read by expressions
        }
        if (!type) return Status::error(E_EXPR_PARAMETER, rest(start));
        m_out.u16(fieldRow(type));
        // The area number fills the high 16 bits and the field number the low 16: area 2, field 5
        // gives 0x00020005.
        m_out.u32(static_cast<uint32_t>(area) << 16 | i);
        // The width and decimals are kept for STR's defaults.
        if (type == kNumberText) m_lastNumericField = {f.width, f.decimals, true};
        return Status::ok();
    }
    return Status::error(E_EXPR_PARAMETER, rest(start));
}

}  // namespace vcdx::expr
