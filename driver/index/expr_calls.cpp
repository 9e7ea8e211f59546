// Function calls in the parser: the name's look-up, the argument list, and
// the arguments supplied when trailing ones are left out.
#include "expr_parser.h"
#include "order_keys.h"
#include "vcdx/codes.h"
#include "vocabulary.h"

#include <algorithm>

namespace vcdx::expr {
namespace {

constexpr std::size_t kNameLookLimit = 19; // characters of a written name that count
constexpr double kDefaultStrWidth = 10;
constexpr double kSubstrToEnd = 32767;

// Drops bytes below 0x21 (blanks and control characters) from both ends, leaving the argument's
// text as written.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) < 0x21) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 0x21) s.remove_suffix(1);
    return s;
}

}  // namespace

Status Parser::call(std::string_view written, std::size_t start) {
    char name[kNameLookLimit];
    // Letters a to z are upper-cased while copying, so look-up ignores ASCII case. The copy has no
    // terminator and is passed with its length.
    const std::size_t length = std::min(written.size(), kNameLookLimit);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = written[i];
        name[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    const int found = findFunction(name, length);
    if (found < 0) return Status::error(E_EXPR_FUNCTION);
    uint16_t fnRow = static_cast<uint16_t>(found);
    const Row& r = row(fnRow);

    struct Argument {
        NumericField field;
        std::string_view text;
        std::size_t codeStart = 0;
    } args[3];
    std::size_t count = 0;
    ++m_pos; // the "("
    skipBlanks();
    // An empty list "()" leaves count at 0.
    if (m_pos < m_text.size() && m_text[m_pos] == ')') {
        ++m_pos;
    } else {
        for (;;) {
            const std::size_t argStart = m_pos;
            const std::size_t codeStart = m_out.size();
            Status st = expression();
            if (!st.isOk()) return st;
            if (count < 3) {
                // Only an argument that is one numeric field lends STR its width.
                const bool lone = m_out.size() - codeStart == 2 + 4;
                args[count] = {lone ? m_lastNumericField : NumericField{},
                               trimmed(m_text.substr(argStart, m_pos - argStart)), codeStart};
            }
            ++count;
            // Running out of text before a "," or ")" is reported as unbalanced parentheses, with
            // the text from the call's start.
            if (m_pos >= m_text.size()) return Status::error(E_EXPR_PARENTHESES, rest(start));
            const char sep = m_text[m_pos++];
            if (sep == ')') break;
            if (sep != ',') return Status::error(E_EXPR_DELIMITERS, rest(m_pos - 1));
        }
    }
    // Cleared so that no numeric field seen inside this call carries over to the code that
    // follows.
    m_lastNumericField = {};

    switch (r.routine) {
    case Routine::Str:
    case Routine::StrZero:
        // Missing trailing arguments are appended as literals after those given, which keeps
        // postfix order. STR(PRICE), with PRICE a numeric field of width 8 and 2 decimals, becomes
        // STR(PRICE, 8, 2); STR(1+2) becomes STR(1+2, 10, 0).
        if (count == 1) {
            const NumericField& f = args[0].field;
            emitNumber(f.valid && f.width > 0 ? f.width : kDefaultStrWidth);
            ++count;
        }
        if (count == 2) {
            emitNumber(args[0].field.valid ? args[0].field.decimals : 0);
            ++count;
        }
        break;
    case Routine::Substr:
        if (count == 2) {
            emitNumber(kSubstrToEnd);
            ++count;
        }
        break;
    case Routine::VfGet:
        // A missing third argument is the first argument's trimmed text, emitted as a string
        // literal.
        if (count == 2) {
            emitString(args[0].text);
            ++count;
        }
        break;
    case Routine::Dtoc:
        if (count == 1) {
            emitNumber(0);
            ++count;
        }
        break;
    default: break;
    }
    // Arguments past the third are counted, though not kept.
    if (count != r.paramCount) return Status::error(E_EXPR_PARAM_COUNT);

    if (r.routine == Routine::QKeyVal) {
        // The result type is the order's key type, known only from the open
        // order named by a literal.
        const uint8_t* arg = m_out.at(args[0].codeStart);
        std::string tag;
        if (readU16(arg) == stringLiteralRow())
            tag.assign(reinterpret_cast<const char*>(arg + 4), readU16(arg + 2));
        const char keyType = orderKeyType(m_wa, tag);
        if (!keyType) return Status::error(E_EXPR_EVAL, tag);
        // Steps forward through the following rows of the same routine until one's result is the
        // key type. If none matches, the last of those rows is kept.
        while (row(fnRow).result != keyType && fnRow + 1 < rowCount() && row(fnRow + 1).routine == r.routine)
            ++fnRow;
    }
    // The function's row follows its arguments' code, as postfix order needs.
    m_out.u16(fnRow);
    return Status::ok();
}

}  // namespace vcdx::expr
