// Building one order into an index file: the keys of the records passing
// the FOR condition go through the run sort and are bulk-loaded into a new
// tree, whose header (and directory entry in a compound file) is written
// last. Progress goes out as even percentages, each once: 1-50 while the
// records are read, 51-100 while the tree is written; 50 at once when the
// table has no records and 100 at once when no record gave a key.
#pragma once

#include "index_writer.h"
#include "key_encoding.h"
#include "sort_runs.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vcdx::index {

struct OrderDefinition {
    std::string tagName;        // compound file: the tag (cut to 10); single file: ignored
    KeyType type = KeyType::Character;
    uint16_t keyLength = 0;
    bool unique = false;
    bool descending = false;
    bool custom = false;        // built empty; keys are placed by the caller later
    std::string keyExpression;
    std::string forExpression;  // empty = none
    uint64_t recordCount = 0;   // table records at build time (leaf widths, progress)
};

// Sends each even percentage once, never going back.
class ProgressSteps {
public:
    explicit ProgressSteps(std::function<void(int)> send) : m_send(std::move(send)) {}
    // Moves to `percent` (0-100), sending the even values passed on the way.
    void reach(int percent);
    // Moves to `percent` sending that value alone (when ahead).
    void jump(int percent);
    int last() const { return m_last; }

private:
    std::function<void(int)> m_send;
    int m_last = 0;
};

// Called once per build; calls `emit` for every record it reads, in record
// order: with its key when it passes the FOR condition, with a null key
// when not (so that progress follows the records read). Returns a failure
// to end the build.
using EmitKey = std::function<SortError(const uint8_t* key, uint32_t record)>;
using ProduceKeys = std::function<SortError(const EmitKey& emit)>;

struct BuildResult {
    int16_t code = 0;         // 0, or the failure's code (1600, 2102, 4900, 5800, or one of `produce`, SortError::kReported among them)
    std::string text;
    uint32_t headerOffset = 0;
    uint64_t keys = 0;        // keys placed in the tree
    bool isOk() const { return code == 0; }
};

// The sort's memory run for driver builds. Measured on a million 40-byte
// keys, runs from 4 MB to 40 MB built equally fast (the merge streams at
// memory speed), so a small run keeps the build's memory well bounded.
inline constexpr std::size_t kDefaultRunBytes = std::size_t{16} << 20;

// One order's build in two halves, so that a single pass over the records
// can feed several orders: keys are added in record order, then the tree is
// written. buildOrder is the two halves run back to back; the file written
// is the same either way. Nothing is placed in the store before write().
class OrderKeys {
public:
    // `workDirectory` holds the sort's work file; `runBytes` bounds its run.
    OrderKeys(const OrderDefinition& def, const std::string& workDirectory, std::size_t runBytes);
    // The key of `record`, which passed the FOR condition; a custom order
    // takes none.
    SortError add(const uint8_t* key, uint32_t record) {
        ++m_produced;
        return m_sorter.add(key, record);
    }
    uint64_t produced() const { return m_produced; }
    // The table's record count, when it is known only once the keys are in
    // (a pack feeding keys while it copies); it sets the leaf widths.
    void setRecordCount(uint64_t records) { m_def.recordCount = records; }
    // Where write() takes the order's `keys` keys from instead of the sort:
    // a stream that gives exactly the keys the sort would, in its order
    // (an old tree shown to hold them). Nothing may have been added.
    using KeyStream = std::function<SortError(const KeyOut& out)>;
    void takeKeysFrom(KeyStream stream, uint64_t keys) {
        m_stream = std::move(stream);
        m_produced = keys;
    }
    // Writes the order into `store` (an empty store becomes a new file; a
    // compound store gets one tag more), sending the tree's progress from
    // `from` to `to` percent; `to` at once when no key was produced.
    // `progress` may be null. Once only.
    BuildResult write(PageStore& store, bool compound, ProgressSteps* progress, int from = 50, int to = 100);

private:
    OrderDefinition m_def;
    RunSorter m_sorter;
    KeyStream m_stream;  // set: the keys come from here, not from m_sorter
    uint64_t m_produced = 0;
};

// Builds the order into `store`: an empty store becomes a new file; a
// compound store gets one tag more. `workDirectory` holds the sort's work
// file; `runBytes` bounds the sort's memory run. `progress` may be null.
BuildResult buildOrder(PageStore& store, bool compound, const OrderDefinition& def, const ProduceKeys& produce,
                       const std::string& workDirectory, std::size_t runBytes, ProgressSteps* progress);
// The same for a `produce` that reads `reads` records rather than every
// record of the table (the reading progress is their share).
BuildResult buildOrder(PageStore& store, bool compound, const OrderDefinition& def, const ProduceKeys& produce,
                       const std::string& workDirectory, std::size_t runBytes, ProgressSteps* progress,
                       uint64_t reads);

}  // namespace vcdx::index
