// The parser behind compile(): expression text in, postfix row sequence out
// (the part of the compiled form after its header; see expr_code.h).
#pragma once

#include "expr_code.h"
#include "expr_value.h"
#include "status.h"
#include "vcdx/services.h"

#include <string>
#include <string_view>

namespace vcdx::expr {

class Parser {
public:
    // `wa` is the current work area (engine number `area`); fields without
    // an alias are looked up in its table.
    Parser(WORKAREA* wa, uint16_t area, const VCDX_TASKSTATE& ts, std::string_view text, CodeWriter& out);

    // The whole text as one expression, ended by the end-of-code word.
    Status parse();

private:
    // Width and decimals of a numeric field operand, for STR's defaults.
    struct NumericField {
        uint16_t width = 0;
        uint16_t decimals = 0;
        bool valid = false;
    };

    Status expression();
    Status operand();
    Status primary();
    Status stringLiteral();
    Status numberLiteral();
    Status name();
    Status aliased(std::string_view alias, std::size_t start);
    Status field(WORKAREA* wa, uint16_t area, std::string_view written, std::size_t start);
    Status call(std::string_view written, std::size_t start);
    Status pushOperator(uint16_t row);
    void emitString(std::string_view s);
    void emitNumber(double v);
    void skipBlanks();
    // The text from `from` on, for the "%s" of an error message.
    std::string rest(std::size_t from) const;

    WORKAREA* m_wa;
    uint16_t m_area;
    const VCDX_TASKSTATE& m_ts;
    std::string_view m_text;
    CodeWriter& m_out;
    std::size_t m_pos = 0;
    uint16_t m_ops[kMaxOperators] = {}; // operator stack; 0xFFFF marks a nesting level
    std::size_t m_opCount = 0;
    NumericField m_lastNumericField;    // set when the last primary was a numeric field
};

}  // namespace vcdx::expr
