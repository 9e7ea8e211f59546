// Building one order (see order_build.h).
#include "order_build.h"

#include <algorithm>

namespace vcdx::index {

namespace {
// Returned, with empty text, when the builder rejects a key or cannot finish the tree.
constexpr int16_t kKeyPointerError = 4900;

BuildResult fail(int16_t code, std::string text) {
    BuildResult result;
    result.code = code;
    result.text = std::move(text);
    return result;
}

// Percent within [from, to] for `done` of `total`.
int scaled(uint64_t done, uint64_t total, int from, int to) {
    // With no total the step is complete at once. `done` is capped at `total` so the result never
    // passes `to`. For example, done 300 of 1000 within [0, 50] gives 0 + 50 * 300 / 1000 = 15;
    // multiplying first keeps the integer division from rounding small steps to zero.
    if (total == 0) return to;
    return from + static_cast<int>((to - from) * std::min(done, total) / total);
}
}  // namespace

// Moves straight to `percent`, sending one report, and only forward.
void ProgressSteps::jump(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent <= m_last) return;
    m_last = percent;
    if (m_send) m_send(m_last);
}

// Sends every second percent on the way. From 10 to 17 it sends 12, 14 and 16 and stops at 16; the
// odd step waits for a later call.
void ProgressSteps::reach(int percent) {
    percent = std::clamp(percent, 0, 100);
    while (m_last + 2 <= percent) {
        m_last += 2;
        if (m_send) m_send(m_last);
    }
}

OrderKeys::OrderKeys(const OrderDefinition& def, const std::string& workDirectory, std::size_t runBytes)
    : m_def(def), m_sorter(def.keyLength, runBytes, workDirectory, padByte(def.type)) {}

BuildResult OrderKeys::write(PageStore& store, bool compound, ProgressSteps* progress, int from, int to) {
    const OrderDefinition& def = m_def;
    // Key length is checked again here because write can be reached without buildOrder.
    if (def.keyLength == 0 || def.keyLength > kMaxKeyLength) return fail(5050, def.keyExpression);
    // An empty store in compound mode first gets the compound file's own header, so the tag header
    // is allocated after it. A single index file needs its header at offset 0.
    if (store.size() == 0 && compound) {
        const IndexError error = writeEmptyCompound(store);
        if (!error.isOk()) return fail(error.code, error.text);
    }
    const uint32_t headerOffset = allocateTagHeader(store);
    if (headerOffset == kNoPage || (!compound && headerOffset != 0)) return fail(2102, "tag header not placed");
    if (progress) progress->jump(from);
    // When no keys were produced, progress jumps to the end of the range at once.
    if (progress && m_produced == 0) progress->jump(to);

    const LeafWidths widths = leafWidthsFor(def.keyLength, def.recordCount);
    TreeBuilder builder(store, def.keyLength, padByte(def.type), widths, def.unique);
    uint64_t written = 0;
    bool placed = true;
    // Each key goes to the builder, and progress is reported every 1024 keys. `placed` holds the
    // result of the latest add and is also returned to the key source.
    const auto place = [&](const uint8_t* key, uint32_t record) {
        placed = builder.add(key, record);
        ++written;
        if (progress && (written & 1023) == 0) progress->reach(scaled(written, def.recordCount, from, to));
        return placed;
    };
    // A stream set on the object supplies the sorted keys in place of the sorter.
    const SortError sorted = m_stream ? m_stream(place) : m_sorter.finish(place);
    if (!sorted.isOk()) return fail(sorted.code, sorted.text);
    uint32_t root = kNoPage;
    if (!placed || !builder.finish(root)) return fail(kKeyPointerError, "");

    TagHeader header;
    header.root = root;
    header.keyLength = def.keyLength;
    // Compact is always set. The other options follow the definition: compound, unique, FOR when
    // its text is non-empty, and custom.
    header.options = static_cast<uint8_t>(kOptionCompact | (compound ? kOptionCompound : 0) | (def.unique ? kOptionUnique : 0) |
                                          (def.forExpression.empty() ? 0 : kOptionFor) | (def.custom ? kOptionCustom : 0));
    header.descending = def.descending;
    header.keyExpression = def.keyExpression;
    header.forExpression = def.forExpression;
    const IndexError finished = compound ? finishCompoundTag(store, headerOffset, def.tagName, header)
                                         : finishSingleIndex(store, header);
    if (!finished.isOk()) return fail(finished.code, finished.text);
    if (progress) progress->reach(to);

    BuildResult result;
    result.headerOffset = headerOffset;
    result.keys = builder.keyCount();
    return result;
}

BuildResult buildOrder(PageStore& store, bool compound, const OrderDefinition& def, const ProduceKeys& produce,
                       const std::string& workDirectory, std::size_t runBytes, ProgressSteps* progress) {
    // The expected number of reads for progress defaults to the definition's record count.
    return buildOrder(store, compound, def, produce, workDirectory, runBytes, progress, def.recordCount);
}

BuildResult buildOrder(PageStore& store, bool compound, const OrderDefinition& def, const ProduceKeys& produce,
                       const std::string& workDirectory, std::size_t runBytes, ProgressSteps* progress,
                       uint64_t reads) {
    if (def.keyLength == 0 || def.keyLength > kMaxKeyLength) return fail(5050, def.keyExpression);
    OrderKeys keys(def, workDirectory, runBytes);
    uint64_t read = 0;
    // A custom order is written with no keys: `produce` is not called.
    if (!def.custom) {
        const EmitKey emit = [&](const uint8_t* key, uint32_t record) {
            ++read;
            // Reading fills 0 to 50 percent. A null key counts toward progress but adds nothing to
            // the order.
            if (progress) progress->reach(scaled(read, reads, 0, 50));
            if (!key) return SortError{};
            return keys.add(key, record);
        };
        const SortError reading = produce(emit);
        if (!reading.isOk()) return fail(reading.code, reading.text);
    }
    return keys.write(store, compound, progress);
}

}  // namespace vcdx::index
