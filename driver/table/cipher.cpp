// The table cipher's key schedule and byte stream.
//
// Seed: a = 0; for i = 0..6, a = rotl32(a, 16) * 17 + le16(key[i], key[i+1]);
// then a is made odd. The stream keeps s (16 bits), t (32 bits) and a key
// position p (0..6): s starts as the low half of the seed, t as the seed
// with its halves swapped. A byte x enciphers to rotr8(x, s & 7) + s; then
//   e = t * 10125 + ((t * 56941) >> 16)      (low 16 bits)
//   t = t * 663608941                         (32 bits)
//   s = le16(key[p], key[p+1]) + (e | 1)      (16 bits), p = (p + 1) mod 7
#include "cipher.h"

#include <cstring>

namespace vcdx {
namespace {

uint32_t rotl32(uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }
uint8_t rotr8(uint8_t v, unsigned n) { return static_cast<uint8_t>(n ? (v >> n) | (v << (8 - n)) : v); }
uint8_t rotl8(uint8_t v, unsigned n) { return static_cast<uint8_t>(n ? (v << n) | (v >> (8 - n)) : v); }
uint16_t keyWord(const uint8_t* key, unsigned p) { return static_cast<uint16_t>(key[p] | (key[p + 1] << 8)); }

class Stream {
public:
    explicit Stream(const uint8_t* key) : m_key(key) {
        uint32_t a = 0;
        for (unsigned i = 0; i < 7; ++i) a = rotl32(a, 16) * 17u + keyWord(key, i);
        if ((a & 1u) == 0) a += 1;
        m_s = static_cast<uint16_t>(a);
        m_t = rotl32(a, 16);
    }
    uint16_t shift() const { return m_s; }
    void advance() {
        const uint32_t e = m_t * 10125u + ((m_t * 56941u) >> 16);
        m_t *= 663608941u;
        m_s = static_cast<uint16_t>(keyWord(m_key, m_p) + ((e & 0xFFFFu) | 1u));
        m_p = m_p == 6 ? 0 : m_p + 1;
    }

private:
    const uint8_t* m_key;
    uint16_t m_s = 0;
    uint32_t m_t = 0;
    unsigned m_p = 0;
};

}  // namespace

void encipher(const uint8_t key[kCipherKeySize], uint8_t* data, std::size_t length) {
    Stream stream(key);
    for (std::size_t i = 0; i < length; ++i) {
        const uint16_t s = stream.shift();
        data[i] = static_cast<uint8_t>(rotr8(data[i], s & 7u) + s);
        stream.advance();
    }
}

void decipher(const uint8_t key[kCipherKeySize], uint8_t* data, std::size_t length) {
    Stream stream(key);
    for (std::size_t i = 0; i < length; ++i) {
        const uint16_t s = stream.shift();
        data[i] = rotl8(static_cast<uint8_t>(data[i] - s), s & 7u);
        stream.advance();
    }
}

void deriveCipherKey(const char* password, uint8_t key[kCipherKeySize]) {
    uint8_t buffer[kCipherKeySize + 1] = {};
    if (password) std::memcpy(buffer, password, strnlen(password, kCipherKeySize));
    std::memcpy(key, buffer, kCipherKeySize);
    encipher(buffer, key, kCipherKeySize);
}

}  // namespace vcdx
