// Building one order (see order_build.h).
#include "order_build.h"

#include <algorithm>

namespace vcdx::index {

namespace {
constexpr int16_t kKeyPointerError = 4900;

BuildResult fail(int16_t code, std::string text) {
    BuildResult result;
    result.code = code;
    result.text = std::move(text);
    return result;
}

// Percent within [from, to] for `done` of `total`.
int scaled(uint64_t done, uint64_t total, int from, int to) {
    if (total == 0) return to;
    return from + static_cast<int>((to - from) * std::min(done, total) / total);
}
}  // namespace

void ProgressSteps::jump(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent <= m_last) return;
    m_last = percent;
    if (m_send) m_send(m_last);
}

void ProgressSteps::reach(int percent) {
    percent = std::clamp(percent, 0, 100);
    while (m_last + 2 <= percent) {
        m_last += 2;
        if (m_send) m_send(m_last);
    }
}

BuildResult buildOrder(PageStore& store, bool compound, const OrderSpec& spec, const ProduceKeys& produce,
                       const std::string& workDirectory, std::size_t runBytes, ProgressSteps* progress) {
    if (spec.keyLength == 0 || spec.keyLength > kMaxKeyLength) return fail(5050, spec.keyExpression);
    if (store.size() == 0 && compound) {
        const IndexError error = writeEmptyCompound(store);
        if (!error.isOk()) return fail(error.code, error.text);
    }
    const uint32_t headerOffset = allocateTagHeader(store);
    if (headerOffset == kNoPage || (!compound && headerOffset != 0)) return fail(2102, "tag header not placed");

    RunSorter sorter(spec.keyLength, runBytes, workDirectory);
    uint32_t read = 0;
    uint64_t produced = 0;
    if (!spec.custom) {
        const EmitKey emit = [&](const uint8_t* key, uint32_t record) {
            read = std::max(read, record);
            if (progress) progress->reach(scaled(read, spec.recordCount, 0, 50));
            if (!key) return SortError{};
            ++produced;
            return sorter.add(key, record);
        };
        const SortError reading = produce(emit);
        if (!reading.isOk()) return fail(reading.code, reading.text);
    }
    if (progress) progress->jump(50);
    if (progress && produced == 0) progress->jump(100);

    const LeafWidths widths = leafWidthsFor(spec.keyLength, spec.recordCount);
    TreeBuilder builder(store, spec.keyLength, padByte(spec.type), widths, spec.unique);
    uint64_t written = 0;
    bool placed = true;
    const SortError sorted = sorter.finish([&](const uint8_t* key, uint32_t record) {
        placed = builder.add(key, record);
        ++written;
        if (progress && (written & 1023) == 0) progress->reach(scaled(written, spec.recordCount, 50, 100));
        return placed;
    });
    if (!sorted.isOk()) return fail(sorted.code, sorted.text);
    uint32_t root = kNoPage;
    if (!placed || !builder.finish(root)) return fail(kKeyPointerError, "");

    TagHeader header;
    header.root = root;
    header.keyLength = spec.keyLength;
    header.options = static_cast<uint8_t>(kOptionCompact | (compound ? kOptionCompound : 0) | (spec.unique ? kOptionUnique : 0) |
                                          (spec.forExpression.empty() ? 0 : kOptionFor) | (spec.custom ? kOptionCustom : 0));
    header.descending = spec.descending;
    header.keyExpression = spec.keyExpression;
    header.forExpression = spec.forExpression;
    const IndexError finished = compound ? finishCompoundTag(store, headerOffset, spec.tagName, header)
                                         : finishSingleIndex(store, header);
    if (!finished.isOk()) return fail(finished.code, finished.text);
    if (progress) progress->reach(100);

    BuildResult result;
    result.headerOffset = headerOffset;
    result.keys = builder.keyCount();
    return result;
}

}  // namespace vcdx::index
