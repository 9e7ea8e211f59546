// Whole-file reads and writes and one-byte changes of good files, for tests
// that show how the driver meets damaged input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcdx::test {

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Sets the byte at `offset` (the file must be long enough).
void patchByte(const std::string& path, uint64_t offset, uint8_t value);
// Sets a little-endian 16- or 32-bit number at `offset`.
void patchLe16(const std::string& path, uint64_t offset, uint16_t value);
void patchLe32(const std::string& path, uint64_t offset, uint32_t value);
// Cuts the file to `size` bytes.
void truncateTo(const std::string& path, uint64_t size);

}  // namespace vcdx::test
