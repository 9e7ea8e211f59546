// The table cipher: the key made from a password, and the byte stream that
// enciphers record images (from byte 1 on) and memo texts. Each record and
// each memo starts the stream afresh from the key, so any one of them can be
// read on its own. This keeps casual readers out; it is no protection
// against anyone who tries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vcdx {

constexpr std::size_t kCipherKeySize = 8;

// The key of a password: its first 8 bytes (zero-padded) enciphered with
// themselves as the key. `password` is zero-terminated; bytes past the
// eighth do not count.
void deriveCipherKey(const char* password, uint8_t key[kCipherKeySize]);

// Enciphers, respectively deciphers, `length` bytes in place with the
// stream of `key`.
void encipher(const uint8_t key[kCipherKeySize], uint8_t* data, std::size_t length);
void decipher(const uint8_t key[kCipherKeySize], uint8_t* data, std::size_t length);

}  // namespace vcdx
