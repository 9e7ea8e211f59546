// External sort of fixed-size items (a key followed by its 4-byte record
// number): items gather in a memory run; each full run is sorted and
// written to a temporary work file; the runs are then merged. Items of one
// key keep the order they were added in (record order), so a unique order
// keeps the first record of each key. The work file is removed on every
// path, failures included. Given the keys' pad byte, the work file holds
// each key without its trailing pad (its length in front), which the merge
// restores: text keys are mostly pad, so the file is a fraction of the
// items' bytes.
#pragma once

#include "os/file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcdx::index {

struct SortError {
    // A failure already reported, or silent (no code of its own).
    static constexpr int16_t kReported = -1;
    int16_t code = 0;     // 0 none, 1600 work file not created, 5800 too many runs, 2102 work file I/O
    std::string text;
    bool isOk() const { return code == 0; }
};

// Where sorted keys go, each with its record, in key order; false stops.
using KeyOut = std::function<bool(const uint8_t* key, uint32_t record)>;

class RunSorter {
public:
    // `runBytes` bounds the memory of a run; `directory` holds the work
    // file (named "66" and six digits of the time); `pad` is the byte that
    // fills keys out (negative: none, keys are written whole).
    RunSorter(std::size_t keyLength, std::size_t runBytes, std::string directory, int pad = -1);
    ~RunSorter();
    RunSorter(const RunSorter&) = delete;
    RunSorter& operator=(const RunSorter&) = delete;

    SortError add(const uint8_t* key, uint32_t record);
    // Calls `out` for every item in key order, then removes the work file.
    SortError finish(const KeyOut& out);

    std::size_t runCount() const { return m_runs.size(); }
    const std::string& workPath() const { return m_path; }

    static constexpr std::size_t kMaxRuns = 4096;          // runs the merge can track
    static constexpr std::size_t kMergeBytes = 1'048'576;  // shared by the merge buffers
    static constexpr std::size_t kWritePiece = 65520;      // bytes per write of a run

private:
    struct SortEntry {
        uint64_t prefix;  // the item's first 8 bytes, big-endian
        uint32_t item;    // its position in the run
    };
    struct Run {
        uint64_t offset = 0;  // first byte in the work file
        uint64_t bytes = 0;
        uint64_t items = 0;
    };
    SortError spill();
    SortError openWorkFile();
    void sortRun();
    void removeWorkFile();

    // Bytes of an item in the work file: its key's length, the key without
    // its trailing pad, the record.
    std::size_t encode(const uint8_t* item, uint8_t* out) const;

    std::size_t m_keyLength;
    std::size_t m_itemSize;     // key + 4 record bytes (big-endian, so equal keys sort by record)
    int m_pad;                  // negative: none
    std::size_t m_lengthBytes;  // of the key length in the work file: 1, or 2 for keys over 255 bytes
    std::size_t m_runItems;
    std::string m_directory;
    std::vector<uint8_t> m_run; // items of the current run
    std::vector<SortEntry> m_order; // the run's items in key order
    std::vector<SortEntry> m_spare; // the radix sort's other copy, while it runs
    std::vector<Run> m_runs;
    std::unique_ptr<os::File> m_file; // 64-bit offsets: a work file may pass 2 GiB
    std::string m_path;
    uint64_t m_written = 0;     // bytes
};

}  // namespace vcdx::index
