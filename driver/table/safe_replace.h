// Replacing a table and its memo file by new files built beside them, so
// that a crash or a full disk at any moment leaves on disk either the old
// pair of files or the new pair, never a mix. Pack and zap build the new
// files through StagedFile and put them in place with commitStaged.
//
// Names beside TABLE.DBF:
//   TABLE.$$T  the new table while it is built
//   TABLE.$$$  the new memo file while it is built
//   TABLE.$$R  the new table once both new files are complete and on disk
// Steps, each file flushed to disk before the next step:
//   1. build TABLE.$$T (and TABLE.$$$)
//   2. rename TABLE.$$T -> TABLE.$$R   the commit (only with a new memo file)
//   3. rename TABLE.$$$ -> TABLE.FPT
//   4. rename TABLE.$$R (or .$$T) -> TABLE.DBF, the area's own handle
//      taking the new file
// Before step 2 the old files are untouched and the staged ones are
// leftovers that the next attempt overwrites. From step 2 on, the next open
// of the table finishes steps 3 and 4 (finishInterruptedReplace).
#pragma once

#include "os/file.h"
#include "status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DBFAREA;

namespace vcdx {

struct StagedNames {
    std::string table; // TABLE.$$T
    std::string memo;  // TABLE.$$$
    std::string ready; // TABLE.$$R
};
StagedNames stagedNames(const std::string& tablePath);

// A new file written front to back through one large buffer, so that
// building a table costs a write call per megabyte rather than per record.
class StagedFile {
public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20; // bytes gathered per write
    static constexpr std::size_t kDirectBytes = std::size_t{64} << 10; // appends this long skip the buffer

    StagedFile() = default;
    ~StagedFile() { discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Creates (replacing) the file. 1600 with the path.
    Status create(const std::string& path);
    // Adds bytes at the end. 2500 with the path.
    Status append(const void* data, std::size_t length);
    Status appendZeros(std::size_t length);
    // Bytes appended so far.
    uint64_t size() const { return m_written + m_buffer.size(); }
    // Overwrites bytes already appended (a header whose numbers are known
    // only at the end). 2500 with the path.
    Status overwrite(uint64_t offset, const void* data, std::size_t length);
    // Writes what is buffered, flushes the file to disk and closes it.
    // 2500 with the path.
    Status finish();
    // Closes and deletes an unfinished file (nothing once finished).
    void discard();
    const std::string& path() const { return m_path; }

private:
    Status writeBuffer();

    std::unique_ptr<os::File> m_file;
    std::string m_path;
    std::vector<uint8_t> m_buffer; // bytes not yet written, following m_written
    uint64_t m_written = 0;        // bytes on the file
};

// Puts the staged table (and, with `withMemo`, the staged memo file) in
// place of the area's files; the area works on the new files afterwards.
// The staged files must be finished. On a failure before the commit the
// old files stay and the staged ones are deleted; after it the area may be
// left on the old files, and the next open finishes the replacement.
// Errors: 1600, 1800, 2500 with the path.
Status commitStaged(DBFAREA& t, const StagedNames& names, bool withMemo);

// Finishes a replacement that reached its commit but not its end (a crash
// between steps 2 and 4), unless another program has the table open. Run
// before the table is opened; quiet, since the open reports what remains.
void finishInterruptedReplace(const std::string& tablePath);

// Whether a committed replacement still waits to be finished: a new one
// must not begin then, or its memo file would mix with that one's table.
bool replacementPending(const std::string& tablePath);

}  // namespace vcdx
