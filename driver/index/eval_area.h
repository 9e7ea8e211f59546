// The evaluation area: where texts built during an evaluation live (32750
// bytes, shared by the module, as the driver runs on one thread). An outer
// evaluation starts it empty; an evaluation nested in another (a key read
// through QKEYVAL) continues above the outer one's texts.
#pragma once

#include "expr_value.h"

#include <cstddef>
#include <cstdint>

namespace vcdx::expr {

class EvalArea {
public:
    // Room for `n` more bytes, or null when the area is full.
    char* reserve(std::size_t n) {
        if (n > kEvalAreaSize - m_top) return nullptr;
        char* p = m_bytes + m_top;
        m_top += n;
        return p;
    }
    // Whether `p` is the most recent text, so that it can grow in place.
    bool isTop(const char* p, std::size_t length) const { return p + length == m_bytes + m_top; }
    std::size_t mark() const { return m_top; }
    void release(std::size_t mark) { m_top = mark; }
    std::size_t room() const { return kEvalAreaSize - m_top; }

    // The module's area.
    static EvalArea& shared();

private:
    char m_bytes[kEvalAreaSize];
    std::size_t m_top = 0;
};

}  // namespace vcdx::expr
