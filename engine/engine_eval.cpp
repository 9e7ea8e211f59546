// Expressions on the current record: compiled by the driver once per text
// and area, evaluated through its compiled form, and handed to the program
// as a type code, a text or a logical.
#include "engine.h"

#include "services.h"
#include "vcdx/codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vte {
namespace {

void freeBlock(void* block)
{
    auto release = reinterpret_cast<VCDX_SVC_FREE>(serviceTable()->slot[SVC_FREE]);
    if (block && release)
        release(block);
}

void copyCut(const char* text, std::size_t length, char* buffer, int size)
{
    const std::size_t shown = std::min(length, static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, shown);
    buffer[shown] = '\0';
}

// Plain decimal without exponent, to 15 significant digits (what a double
// holds of a decimal number), trailing zeros of the fraction dropped. Only
// finite values come here.
std::string plainNumber(double value)
{
    const double magnitude = std::fabs(value);
    const int integralDigits = magnitude < 1 ? 0 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int decimals = std::clamp(15 - integralDigits, 0, 15);
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    if (shown.find('.') != std::string::npos) {
        while (shown.back() == '0')
            shown.pop_back();
        if (shown.back() == '.')
            shown.pop_back();
    }
    if (shown == "-0")
        shown = "0";
    return shown;
}

} // namespace

void Engine::dropCompiled()
{
    freeBlock(m_compiled.block.data.ptr);
    m_compiled = CompiledText{};
}

const VALUE* Engine::compiled(Area& area, const char* text)
{
    if (m_compiled.block.data.ptr && m_compiled.area == area.number() && m_compiled.text == text)
        return &m_compiled.block;
    dropCompiled();
    WORKAREA* wa = area.workarea();
    if (!m_driver.calls().compile(wa, text))
        return nullptr;
    if (wa->result.type != VT_COMPILED || !wa->result.data.ptr) {
        m_errors.report(E_EXPR_EVAL, text);
        return nullptr;
    }
    m_compiled.area = area.number();
    m_compiled.text = text;
    m_compiled.block = wa->result;
    wa->result = VALUE{}; // the block is ours to give back now
    return &m_compiled.block;
}

bool Engine::evaluate(Area& area, const char* text, VALUE& result)
{
    if (!text) {
        m_errors.report(E_BAD_ADDRESS, "expression");
        return false;
    }
    const VALUE* block = compiled(area, text);
    if (!block)
        return false;
    VALUE handed = *block; // the driver may not keep what it is given
    WORKAREA* wa = area.workarea();
    if (!m_driver.calls().evalBlock(wa, &handed))
        return false;
    result = wa->result;
    return true;
}

int Engine::evalTest(const char* text)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, 0);
    if (!text) {
        m_errors.report(E_BAD_ADDRESS, "expression");
        return finish(mark, false, 0);
    }
    const VALUE* block = compiled(*area, text);
    if (!block)
        return finish(mark, false, 0);
    switch (block->decimals) {
    case 'C':
        return finish(mark, true, 1);
    case 'N':
        return finish(mark, true, 2);
    case 'L':
        return finish(mark, true, 3);
    case 'D':
        return finish(mark, true, 4);
    default:
        m_errors.report(E_EXPR_TYPE, text);
        return finish(mark, false, 0);
    }
}

bool Engine::evalString(const char* text, char* buffer, int size)
{
    const uint64_t mark = begin();
    if (!buffer || size < 1) {
        m_errors.report(E_BAD_ADDRESS, "value buffer");
        return finish(mark, false);
    }
    buffer[0] = '\0';
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    VALUE value{};
    if (!evaluate(*area, text, value))
        return finish(mark, false);
    switch (value.type) {
    case VT_LOGICAL:
        copyCut(value.data.logical ? "T" : "F", 1, buffer, size);
        break;
    case VT_DOUBLE: {
        // An overflowed result has no decimal form; passing it on as a
        // number would hand the program a value nothing stored can hold.
        if (!std::isfinite(value.data.dbl)) {
            m_errors.report(E_EXPR_EVAL, text);
            return finish(mark, false);
        }
        const std::string shown = plainNumber(value.data.dbl);
        copyCut(shown.data(), shown.size(), buffer, size);
        break;
    }
    case VT_CHAR:
        copyCut(value.data.text ? value.data.text : "", value.data.text ? value.length : 0, buffer, size);
        break;
    default:
        m_errors.report(E_EXPR_TYPE, text);
        return finish(mark, false);
    }
    return finish(mark, true);
}

int Engine::evalLogical(const char* text)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    VALUE value{};
    if (!evaluate(*area, text, value))
        return finish(mark, false, -1);
    if (value.type != VT_LOGICAL) {
        m_errors.report(E_EXPR_TYPE, text);
        return finish(mark, false, -1);
    }
    return finish(mark, true, value.data.logical ? 1 : 0);
}

} // namespace vte
