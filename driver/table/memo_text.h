// What a memo's data is (text, picture, blob) and how memo texts are shown:
// soft line breaks, word wrap, the OEM character-set seam, and the memo
// reference kept in the record.
//
// Blob header (16 bytes at the start of a picture's or blob's data):
//   0 8  "@R_BLOB@" blob, "@ZORAZO@" picture
//   8 1  0
//   9 1  0x1A
//  10 1  0x0B
//  11 1  0x0C
//  12 4  length of the bytes that follow (little-endian)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcdx {

constexpr std::size_t kBlobHeaderSize = 16;
constexpr std::size_t kMaxMemoText = 65518; // longest text memo, bytes
constexpr std::size_t kMemoFieldWidth = 10; // digits of the block number in the record

enum class MemoKind {
    None,    // no memo
    Text,    // first byte not '@'
    Picture, // blob header "@ZORAZO@": a bitmap file follows
    Blob,    // blob header "@R_BLOB@"
    Unknown  // starts with '@' but no blob header
};

// Tells the kind from the first data bytes (at most 16 are looked at).
// For a picture or blob, `blobLength` gets the length in its blob header.
MemoKind classifyMemo(const uint8_t* data, std::size_t length, uint32_t& blobLength);
// The 16 bytes that open a picture (`picture`) or blob of `length` bytes.
void makeBlobHeader(bool picture, uint32_t length, uint8_t* out);

// The block number in a memo field's 10 bytes: digits, spaces around them.
// 0 (no memo) for blanks and for anything that is not such a number.
uint32_t parseMemoReference(const uint8_t* field, std::size_t width);
// Writes `block` right-aligned in `width` bytes.
void formatMemoReference(uint32_t block, uint8_t* field, std::size_t width);

// Turns every soft line break (0x8D 0x0A) into one space.
void replaceSoftBreaks(std::vector<uint8_t>& text);
// Breaks the text into lines of at most `width` bytes at the last space
// (which is dropped), keeping hard breaks (CR, LF or CR LF); lines are
// joined with CR LF. A word longer than a line is cut at the width.
std::string wordWrap(const std::string& text, std::size_t width);

// The OEM character-set conversions of memo texts. Tables on this platform
// keep their bytes as the user typed them, so both are identities; they
// stay as the place where a code-page conversion would go.
void oemToAnsi(uint8_t* text, std::size_t length);
void ansiToOem(uint8_t* text, std::size_t length);

}  // namespace vcdx
