// One open CDX or IDX file of a work area: its handle, the free-page list
// and file end kept from the header at offset 0, the orders opened from it,
// and the bracket around every use of a file that other programs share
// (a lock of byte 0x7FFFFFFE and the change counter at offset 8).
//
// Shared-use bracket (IndexUse):
//   lock byte --> read counter --(moved)--> orders drop pages and positions
//   ... operation ...
//   (changed) write pages, raise counter, write it --> unlock byte
#pragma once

#include "file_layer.h"
#include "index_file.h"
#include "index_writer.h"
#include "status.h"
#include "tree_update.h"
#include "vcdx/records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcdx::index {

class Order;

class IndexBag : public PageStore, public PageAllocator {
public:
    // Opens an existing index file and reads its header at offset 0. The
    // file must be a compact index (800 otherwise, with the path); with
    // `compound` it must be a compound one, without it a single index file.
    // 1800 when it cannot be opened, 2101 when the header cannot be read.
    static Status open(const std::string& path, bool compound, bool shared, bool readOnly,
                       std::unique_ptr<IndexBag>& out);
    ~IndexBag() override;
    IndexBag(const IndexBag&) = delete;
    IndexBag& operator=(const IndexBag&) = delete;

    // Writes the header when it changed and closes the file (4300 when
    // either fails). Safe to call twice.
    Status close();

    // --- pages (PageStore): bounds-checked reads, writes, new pages
    uint64_t size() const override { return m_end; }
    bool read(uint64_t offset, Page& out) override;
    bool write(uint32_t offset, const Page& page) override;
    // A page for a tree: the head of the free list when there is one,
    // otherwise a new zero-filled page at the end of the file.
    uint32_t allocate() override;
    // The same for a tree that grows (2500 when no page can be had).
    uint32_t allocate(IndexError& error) override;
    // A new zero-filled page at the end of the file, never from the free
    // list (bulk builds need pages in increasing offsets).
    uint32_t append();
    // Puts a page on the free list: its left-neighbour slot holds the next
    // free page. 2500 when it cannot be written, 2102 for no page of the file.
    IndexError release(uint32_t page) override;
    // Cuts the file back to `end` (a failed build's pages) and forgets the
    // free list beyond it.
    bool truncate(uint64_t end);
    // Writes the free-list head and the change counter into the header at 0.
    Status writeHeader();

    // Reads the header at 0 again (after the file was rewritten).
    Status reload();

    const std::string& path() const { return m_path; }
    bool compound() const { return m_compound; }
    bool shared() const { return m_shared; }
    bool readOnly() const { return m_readOnly; }
    uint32_t freeList() const { return m_freeList; }
    uint32_t changeCounter() const { return m_counter; }
    void setChangeCounter(uint32_t value) {
        m_counter = value;
        m_headerChanged = true;
    }
    FileHandle file() const { return m_file; }
    // Tags listed in the directory of a compound file, in key order (read
    // at open and by reload); the one tag of a single index file.
    const std::vector<TagInfo>& tags() const { return m_tags; }

    // The orders opened from this file, in order-list order (not owned).
    std::vector<Order*>& orders() { return m_orders; }

    // --- the shared-use bracket; see IndexUse
    Status beginUse(const WORKAREA& wa);
    Status endUse(bool changed);

private:
    IndexBag(FileHandle file, std::string path, bool compound, bool shared, bool readOnly);
    Status readFileHeader();
    void forgetCaches();

    FileHandle m_file = nullptr;   // file layer handle; null once closed
    std::string m_path;            // full path as opened
    bool m_compound = false;       // CDX with a tag directory
    bool m_shared = false;         // other programs may use the file at once
    bool m_readOnly = false;
    uint64_t m_end = 0;            // file length in bytes (next appended page)
    uint32_t m_freeList = 0;       // head of the free-page list, 0 = empty
    uint32_t m_counter = 0;        // change counter last seen or written
    bool m_headerChanged = false;  // free list or counter differ from the file
    std::vector<TagInfo> m_tags;
    std::vector<Order*> m_orders;
    int m_useDepth = 0;            // nested IndexUse brackets
    bool m_locked = false;         // the use byte is held
    bool m_useChanged = false;     // an inner bracket changed the file
};

// Wraps one operation on an index file: for a shared file the use byte is
// locked (waiting like the table's locks) and stale caches are dropped on
// entry; on exit, when changed() was called, pages and the raised change
// counter are written before the byte is unlocked. Brackets nest; only the
// outermost one locks. Without sharing it only writes the header when the
// free list changed.
class IndexUse {
public:
    IndexUse(IndexBag& bag, const WORKAREA& wa);
    ~IndexUse();
    IndexUse(const IndexUse&) = delete;
    IndexUse& operator=(const IndexUse&) = delete;

    // The lock's outcome: 1700 when another program kept the byte locked.
    const Status& status() const { return m_status; }
    bool isOk() const { return m_status.isOk(); }
    void changed() { m_changed = true; }
    // Ends the bracket now, giving its failure (a page or the header not
    // written); the destructor then does nothing.
    Status finish();

private:
    IndexBag& m_bag;
    Status m_status = Status::ok();
    bool m_changed = false;
    bool m_active = false;
};

}  // namespace vcdx::index
