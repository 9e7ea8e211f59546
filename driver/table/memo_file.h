// The memo file beside a table (same name, extension ".FPT"): its header,
// its blocks, and reading and placing one memo. Texts, pictures and blobs
// are told apart one level up (memo_value.cpp); this layer moves bytes.
//
// Header (512 bytes at offset 0, numbers big-endian):
//   0   4  next free block number
//   4   4  block size in bytes (0 is taken as 64)
//   8 504  zero
// Block n starts at n x block size. A memo starts at a block boundary with
// an 8-byte block header (big-endian): 0 4 type (1 for what we write; a
// fourth byte of 0x80 or more is not a memo we know), 4 4 data length.
// The data follows directly; the last block is not always padded.
#pragma once

#include "file_layer.h"
#include "status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcdx {

constexpr std::size_t kMemoHeaderSize = 512;
constexpr std::size_t kMemoBlockHeaderSize = 8;
constexpr uint32_t kDefaultMemoBlockSize = 64;   // bytes; stands in for a block size of 0
constexpr uint32_t kMemoTypeText = 1;             // type word of every memo we write
constexpr uint32_t kMaxMemoBlockSize = 65535;     // bytes; larger header values are damage
constexpr uint64_t kNextFreeSlack = 16;           // blocks the next-free word may run past the file's end

inline uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The memo file's path for a table path: extension replaced by ".FPT".
std::string memoPathFor(const std::string& tablePath, const char* extension = ".FPT");

// Blocks a memo of `dataLength` bytes (block header not counted) occupies.
inline uint64_t blocksFor(uint64_t dataLength, uint32_t blockSize) {
    return (dataLength + kMemoBlockHeaderSize + blockSize - 1) / blockSize;
}

// Creates (replacing) a memo file with an empty 512-byte header. The first
// free block is the first one wholly past the header. Errors: 1600 (create),
// 2500 (short write), both with the path.
Status createMemoFile(const std::string& path, uint16_t blockSize);

class MemoFile {
public:
    MemoFile() = default;
    ~MemoFile() { (void)close(); }
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    // Opens the memo file of `tablePath` (".FPT", else ".fpt" as other
    // programs on case-sensitive systems leave it) in the table's mode and
    // reads its block size. 1800 with the path when it cannot be opened (or
    // silent with `quiet`); 900 when the header is shorter than 8 bytes or
    // its block size is above 65535.
    Status open(const std::string& tablePath, bool shared, bool readOnly, bool quiet);
    Status close();
    // Writes cached blocks to the file.
    bool flush() { return !m_file || m_file->flush(false); }
    bool isOpen() const { return m_file != nullptr; }
    // Whether others may place memos at the same time (a shared file not
    // handled as local): then the header lock guards every placement.
    bool needsHeaderLock() const { return m_shared; }
    os::File& osFile() { return m_file->osFile(); }
    // Block size in effect (never 0) and as stored in the header.
    uint32_t blockSize() const { return m_blockSize; }
    uint32_t storedBlockSize() const { return m_storedBlockSize; }
    const std::string& path() const { return m_path; }

    struct Located {
        bool present = false; // false: no memo there (beyond the end, unknown type)
        uint32_t type = 0;    // block header type word
        uint32_t length = 0;  // data length from the block header
    };
    // Reads the block header of the memo at `block`. 2103 on a short read.
    Status locate(uint32_t block, Located& out);
    // Reads `length` data bytes of the memo at `block` (after its block
    // header) into `out`. 2103 when the file ends before them.
    Status readData(uint32_t block, uint32_t length, std::vector<uint8_t>& out);
    // Reads up to `length` bytes from the start of `block`, no block header
    // (the continuation of a variable text field); fewer at the file's end.
    Status readRaw(uint32_t block, uint32_t length, std::vector<uint8_t>& out);

    // Writes a memo of `parts` (concatenated, as one data run) and gives its
    // block number in `block`. `oldBlock` (0 = none) is overwritten when
    // `reuse` allows it, else the memo goes to the end of the file. In a
    // shared file the caller holds the memo header lock around this call
    // (needsHeaderLock). Errors: 2103 reading the header, 3900 writing.
    struct Part {
        const uint8_t* data;
        std::size_t length;
    };
    enum class Reuse {
        Never,          // always at the end
        SingleBlockText,// in place only when the new memo fits one block and the old one was not empty
        WithinRoom      // in place when the old memo's room holds the new one
    };
    Status write(const std::vector<Part>& parts, uint32_t oldBlock, Reuse reuse, uint32_t& block);
    // Overwrites the data of the memo at `block` with `length` bytes, its
    // block header kept: for a caller that changes a memo's bytes but not its
    // length (enciphering). 3900 on a failed write.
    Status overwrite(uint32_t block, const uint8_t* data, uint32_t length);

    // Next free block as the header tells it, bounded below by the header
    // and the end of the file, so that a damaged header cannot make a new
    // memo overwrite old ones; one pointing far past the end is taken as
    // the end, so that it cannot make the file grow by gigabytes either.
    Status nextFree(uint32_t& block);

private:
    Status allocate(uint64_t blocks, uint32_t& block);
    Status writeRun(uint64_t offset, const std::vector<Part>& parts, uint32_t length);

    FileHandle m_file = nullptr;
    std::string m_path;
    uint32_t m_blockSize = kDefaultMemoBlockSize; // in effect, never 0
    uint32_t m_storedBlockSize = 0;               // as the header says
    bool m_shared = false;                        // others may allocate: header lock around each write
};

}  // namespace vcdx
