// Memo kinds, memo references, soft breaks and word wrap.
#include "memo_text.h"

#include "dbf_format.h"

#include <cstring>

namespace vcdx {
namespace {

constexpr char kBlobMarker[] = "@R_BLOB@";
constexpr char kPictureMarker[] = "@ZORAZO@";

}  // namespace

// Only data that opens with '@' is examined further; empty data, or any other first byte, counts
// as text. For example, 10 bytes starting with '@' are shorter than the 16-byte header and give
// Unknown.
MemoKind classifyMemo(const uint8_t* data, std::size_t length, uint32_t& blobLength) {
    blobLength = 0;
    if (length == 0) return MemoKind::Text;
    if (data[0] != '@') return MemoKind::Text;
    // The length test runs before any byte from 8 on is read; the four fixed bytes must match
    // before either marker is compared.
    if (length < kBlobHeaderSize || data[8] != 0 || data[9] != 0x1A || data[10] != 0x0B || data[11] != 0x0C)
        return MemoKind::Unknown;
    if (std::memcmp(data, kBlobMarker, 8) == 0) {
        blobLength = le32(data + 12);
        return MemoKind::Blob;
    }
    if (std::memcmp(data, kPictureMarker, 8) == 0) {
        blobLength = le32(data + 12);
        return MemoKind::Picture;
    }
    return MemoKind::Unknown;
}

// Writes exactly kBlobHeaderSize bytes in the layout classifyMemo accepts, so a header made here
// classifies back as Picture or Blob with the same length.
void makeBlobHeader(bool picture, uint32_t length, uint8_t* out) {
    std::memcpy(out, picture ? kPictureMarker : kBlobMarker, 8);
    out[8] = 0;
    out[9] = 0x1A;
    out[10] = 0x0B;
    out[11] = 0x0C;
    putLe32(out + 12, length);
}

// Example: "      1234" with width 10 skips six spaces and reads 1234, and k reaches the width.
// "12 34" stops after the space because of the '3', so k is not the width and the result is 0.
uint32_t parseMemoReference(const uint8_t* field, std::size_t width) {
    std::size_t k = 0;
    while (k < width && field[k] == ' ') ++k;
    uint64_t block = 0;
    std::size_t digits = 0;
    for (; k < width && field[k] >= '0' && field[k] <= '9'; ++k, ++digits) {
        block = block * 10 + (field[k] - '0');
        // Checked after each digit, so a number above 32 bits, such as 4294967296, gives 0 rather
        // than wrapping.
        if (block > UINT32_MAX) return 0;
    }
    while (k < width && (field[k] == ' ' || field[k] == 0)) ++k;
    // Anything else (binary pointers of other formats, damage) is no
    // reference we could follow safely.
    if (k != width || digits == 0) return 0;
    return static_cast<uint32_t>(block);
}

// Fills the field with spaces, then writes digits backwards from the right end. Block 0 writes one
// '0' in the last byte, and 42 in width 10 gives eight spaces followed by "42".
void formatMemoReference(uint32_t block, uint8_t* field, std::size_t width) {
    std::memset(field, ' ', width);
    std::size_t k = width;
    do {
        field[--k] = static_cast<uint8_t>('0' + block % 10);
        block /= 10;
    } while (block != 0 && k > 0);
}

// Compacts the text in place: out never passes in, so each byte is read before it can be
// overwritten. A 0x8D without a following 0x0A is kept; "a", 0x8D, 0x0A, "b" becomes "a b".
void replaceSoftBreaks(std::vector<uint8_t>& text) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); ++in) {
        if (text[in] == 0x8D && in + 1 < text.size() && text[in + 1] == 0x0A) {
            text[out++] = ' ';
            ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
}

// Example with width 7: "aaa bbb ccc" finds the space at index 7, emits "aaa bbb", and continues
// at index 8 with "ccc", giving "aaa bbb" CR LF "ccc". Empty text gives an empty string.
std::string wordWrap(const std::string& text, std::size_t width) {
    std::string out;
    out.reserve(text.size() + text.size() / width * 2 + 2);
    std::size_t start = 0;
    bool first = true;
    auto emit = [&](std::size_t from, std::size_t length) {
        if (!first) out += "\r\n";
        out.append(text, from, length);
        first = false;
    };
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        // One hard line, cut into pieces of at most `width` bytes.
        std::size_t from = start;
        while (end - from > width) {
            // rfind looks back from from + width, so a space exactly at the width still counts. A
            // cut at or before `from` means the piece has no space, so it is cut hard at the
            // width.
            std::size_t cut = text.rfind(' ', from + width);
            if (cut == std::string::npos || cut <= from) {
                emit(from, width);
                from += width;
            } else {
                emit(from, cut - from);
                from = cut + 1;
            }
        }
        emit(from, end - from);
        if (end == text.size()) break;
        // CR LF counts as one break, and a lone CR or LF as one each, so CR CR between two words
        // leaves an empty line between them.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        // Example: "ab" followed by LF emits "ab" and then an empty line, giving "ab" CR LF.
        if (start == text.size()) {
            emit(start, 0); // a final break ends with an empty line
            break;
        }
    }
    return out;
}

void oemToAnsi(uint8_t*, std::size_t) {}
void ansiToOem(uint8_t*, std::size_t) {}

}  // namespace vcdx
