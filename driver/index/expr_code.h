// The compiled form of an expression, as it is kept by tags, filters, locate
// conditions and the work area's evaluation slot:
//
//   u16   kCodeMagic | result type letter
//   u16   length of the expression text, then the text (no terminator)
//   u16   number of the work area current at compile time
//   then row numbers (u16) in postfix order, ended by 0xFFFF; after a
//     field operand  u32  work area << 16 | field number
//     string literal u16  length, then the bytes
//     number literal 8 bytes, a double
//
// Words are in the machine's byte order: a compiled form never leaves the
// process that made it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vcdx::expr {

constexpr uint16_t kCodeMagic = 0xE500; // high byte of the first word
constexpr uint16_t kEndOfCode = 0xFFFF;
constexpr std::size_t kBlockSlack = 64; // bytes added to a compiled block

inline uint16_t readU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t readU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline double readDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// A view of a compiled block's header.
struct CodeHeader {
    char resultType = 0;
    std::string_view text;
    uint16_t area = 0;
    const uint8_t* code = nullptr; // first row number
};

// Reads the header; false when `block` does not start like a compiled form.
inline bool readHeader(const uint8_t* block, CodeHeader& out) {
    if (!block) return false;
    const uint16_t word = readU16(block);
    if ((word & 0xFF00) != kCodeMagic) return false;
    out.resultType = static_cast<char>(word & 0xFF);
    const uint16_t textLength = readU16(block + 2);
    out.text = std::string_view(reinterpret_cast<const char*>(block + 4), textLength);
    out.area = readU16(block + 4 + textLength);
    out.code = block + 6 + textLength;
    return true;
}

// Builds a compiled form.
class CodeWriter {
public:
    void u16(uint16_t v) { append(&v, 2); }
    void u32(uint32_t v) { append(&v, 4); }
    void number(double v) { append(&v, 8); }
    void bytes(const void* p, std::size_t n) { append(p, n); }
    std::size_t size() const { return m_bytes.size(); }
    uint8_t* at(std::size_t offset) { return m_bytes.data() + offset; }
    const std::vector<uint8_t>& data() const { return m_bytes; }
    void reserve(std::size_t size) { m_bytes.reserve(size); }

private:
    void append(const void* p, std::size_t n) {
        const std::size_t old = m_bytes.size();
        m_bytes.resize(old + n);
        if (n) std::memcpy(m_bytes.data() + old, p, n);
    }
    std::vector<uint8_t> m_bytes;
};

// Bytes that follow a row number of this routine in the code.
std::size_t operandBytes(const uint8_t* afterRow, uint16_t row);

}  // namespace vcdx::expr
