// File bytes for tests.
#include "byte_patch.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vcdx::test {

// Reads the whole file through stream-buffer iterators, so every byte comes back as stored, zeros
// and line-end bytes included. A file that cannot be opened throws rather than reading as empty.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's contents: trunc drops any old tail, so a shorter vector also shortens the
// file. A failed write shows only afterwards, in the stream state.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Reads the whole file, changes one byte and writes it all back. An offset at or past the size
// throws, so a patch never lengthens the file.
void patchByte(const std::string& path, uint64_t offset, uint8_t value) {
    auto bytes = readBytes(path);
    if (offset >= bytes.size()) throw std::out_of_range("patch beyond the end of " + path);
    bytes[offset] = value;
    writeBytes(path, bytes);
}

// Low byte first: 0x1234 puts 0x34 at offset and 0x12 at offset + 1.
void patchLe16(const std::string& path, uint64_t offset, uint16_t value) {
    patchByte(path, offset, static_cast<uint8_t>(value));
    patchByte(path, offset + 1, static_cast<uint8_t>(value >> 8));
}

// Byte i takes bits 8*i to 8*i+7, so 0x11223344 writes 44 33 22 11. Each byte is a separate read
// and write of the whole file.
void patchLe32(const std::string& path, uint64_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) patchByte(path, offset + i, static_cast<uint8_t>(value >> (8 * i)));
}

void truncateTo(const std::string& path, uint64_t size) { std::filesystem::resize_file(path, size); }

}  // namespace vcdx::test
