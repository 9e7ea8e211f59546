// Tag headers, node headers and interior entries (layout in index_page.h).
#include "index_page.h"

#include <algorithm>
#include <cstring>

namespace vcdx::index {

namespace {
constexpr std::size_t kOffRoot = 0, kOffFree = 4, kOffCounter = 8, kOffKeyLength = 12, kOffOptions = 14;
constexpr std::size_t kOffDescending = 502, kOffForStart = 504, kOffForLength = 506, kOffKeyTextLength = 510;
}  // namespace

// Both texts are stored with their zero byte, so key "NAME" and FOR "X>1" take 5 + 4 bytes: the
// FOR text starts at 5 and the stored lengths are 5 and 4. Zero-filling both pages supplies those
// zero bytes and the reserved fields. A directory header stores FOR offset 0, which readTagHeader
// reads as no FOR text.
bool writeTagHeader(const TagHeader& header, Page& page1, Page& page2) {
    const std::size_t keyText = header.keyExpression.size() + 1;
    const std::size_t forText = header.forExpression.size() + 1;
    // When the texts are too long, it fails before either page is touched.
    if (keyText + forText > kPageSize) return false;
    page1.fill(0);
    page2.fill(0);
    writeLe32(&page1[kOffRoot], header.root);
    writeLe32(&page1[kOffFree], header.freeList);
    writeBe32(&page1[kOffCounter], header.changeCounter);
    writeLe16(&page1[kOffKeyLength], header.keyLength);
    page1[kOffOptions] = header.options;
    writeLe16(&page1[kOffDescending], header.descending ? 1 : 0);
    writeLe16(&page1[kOffForStart], header.isDirectory() ? 0 : static_cast<uint16_t>(keyText));
    writeLe16(&page1[kOffForLength], static_cast<uint16_t>(forText));
    writeLe16(&page1[kOffKeyTextLength], static_cast<uint16_t>(keyText));
    std::memcpy(page2.data(), header.keyExpression.data(), header.keyExpression.size());
    std::memcpy(page2.data() + keyText, header.forExpression.data(), header.forExpression.size());
    return true;
}

bool readTagHeader(const Page& page1, const Page& page2, TagHeader& out, std::string& why) {
    out.root = readLe32(&page1[kOffRoot]);
    out.freeList = readLe32(&page1[kOffFree]);
    out.changeCounter = readBe32(&page1[kOffCounter]);
    out.keyLength = readLe16(&page1[kOffKeyLength]);
    out.options = page1[kOffOptions];
    out.descending = readLe16(&page1[kOffDescending]) != 0;
    // The key length is checked before any text is read; the options byte is not checked here.
    if (out.keyLength == 0 || out.keyLength > kMaxKeyLength) {
        why = "key length " + std::to_string(out.keyLength);
        return false;
    }
    // The key text runs to its zero byte (its stored length is not trusted
    // beyond the page); the FOR text sits where its offset says.
    const auto* begin = page2.data();
    const auto* keyEnd = std::find(begin, begin + kPageSize, uint8_t{0});
    if (keyEnd == begin + kPageSize) {
        why = "key expression not terminated";
        return false;
    }
    out.keyExpression.assign(begin, keyEnd);
    out.forExpression.clear();
    const std::size_t forStart = readLe16(&page1[kOffForStart]);
    const std::size_t forLength = readLe16(&page1[kOffForLength]);
    // A stored length of 1 (only the zero byte) or an offset of 0 means there is no FOR text.
    // Otherwise the text runs from its offset to the next zero byte, which must lie within page 2.
    if (forLength > 1 && forStart > 0) {
        if (forStart >= kPageSize) {
            why = "FOR expression offset " + std::to_string(forStart);
            return false;
        }
        const auto* forBegin = begin + forStart;
        const auto* forEnd = std::find(forBegin, begin + kPageSize, uint8_t{0});
        if (forEnd == begin + kPageSize) {
            why = "FOR expression not terminated";
            return false;
        }
        out.forExpression.assign(forBegin, forEnd);
    }
    return true;
}

// Fields are returned as stored; callers such as firstLeaf check them against the page.
NodeHeader readNodeHeader(const Page& page) {
    NodeHeader header;
    header.attributes = readLe16(&page[0]);
    header.keyCount = readLe16(&page[2]);
    header.left = readLe32(&page[4]);
    header.right = readLe32(&page[8]);
    return header;
}

void writeNodeHeader(const NodeHeader& header, Page& page) {
    writeLe16(&page[0], header.attributes);
    writeLe16(&page[2], header.keyCount);
    writeLe32(&page[4], header.left);
    writeLe32(&page[8], header.right);
}

// Entry i starts at 12 + i*(keyLength+8). With keyLength 10, entry 2 starts at 48 and a page holds
// 500/18 = 27 entries.
InteriorEntry readInteriorEntry(const Page& page, std::size_t keyLength, std::size_t i) {
    const uint8_t* p = page.data() + kNodeHeaderSize + i * (keyLength + 8);
    InteriorEntry entry;
    entry.key.assign(reinterpret_cast<const char*>(p), keyLength);
    entry.record = readBe32(p + keyLength);
    entry.child = readBe32(p + keyLength + 4);
    return entry;
}

void writeInteriorEntry(Page& page, std::size_t keyLength, std::size_t i, const InteriorEntry& entry) {
    uint8_t* p = page.data() + kNodeHeaderSize + i * (keyLength + 8);
    // At most keyLength bytes of the key are copied; when the key is shorter, the remaining key
    // bytes keep what the page already held.
    std::memcpy(p, entry.key.data(), std::min(entry.key.size(), keyLength));
    writeBe32(p + keyLength, entry.record);
    writeBe32(p + keyLength + 4, entry.child);
}

}  // namespace vcdx::index
