// One open index file and its shared-use bracket (see index_bag.h).
#include "index_bag.h"

#include "order.h"
#include "table_locks.h"
#include "vcdx/codes.h"

#include <algorithm>

namespace vcdx::index {

namespace {
constexpr uint64_t kUseByte = 0x7FFFFFFE;  // locked around every use of a shared index file
// Header offsets: the free-list head is stored little-endian at kOffFree and the change counter
// big-endian at kOffCounter (see writeHeader).
constexpr std::size_t kOffFree = 4;
constexpr std::size_t kOffCounter = 8;

// Read big-endian, matching how writeHeader stores the counter.
uint32_t headerCounter(const Page& page) { return readBe32(&page[kOffCounter]); }
}  // namespace

IndexBag::IndexBag(FileHandle file, std::string path, bool compound, bool shared, bool readOnly)
    : m_file(file), m_path(std::move(path)), m_compound(compound), m_shared(shared), m_readOnly(readOnly) {}

IndexBag::~IndexBag() { (void)close(); }

Status IndexBag::open(const std::string& path, bool compound, bool shared, bool readOnly,
                      std::unique_ptr<IndexBag>& out) {
    FileHandle file = nullptr;
    OpenRequest request{path, OpenKind::Open, shared, readOnly, true};
    // The file layer's own failure is dropped and replaced by E_FILE_OPEN with the requested path.
    if (!openFile(request, file).isOk()) return Status::error(E_FILE_OPEN, path);
    std::unique_ptr<IndexBag> bag(new IndexBag(file, file->path(), compound, shared, readOnly));
    Status st = bag->readFileHeader();
    // On failure the unique_ptr destroys the bag (its destructor closes the file) and out is left
    // untouched.
    if (!st.isOk()) return st;
    out = std::move(bag);
    return Status::ok();
}

Status IndexBag::readFileHeader() {
    const auto size = m_file->size();
    if (!size) return Status::error(E_READ_INDEX_HEADER, m_path);
    // m_end is set before the reader opens because read() rejects any page that does not lie
    // wholly inside m_end.
    m_end = *size;
    IndexFileReader reader(*this);
    const IndexError error = reader.open();
    if (!error.isOk()) {
        // The reader's 800 names the cause; the caller's message names the file.
        if (error.code == E_INDEX_FORMAT) return Status::error(E_INDEX_FORMAT, m_path);
        return Status::error(error.code, m_path + ": " + error.text);
    }
    // A compound file opened as a single index, or the reverse, is reported as a format error.
    if (reader.compound() != m_compound) return Status::error(E_INDEX_FORMAT, m_path);
    m_tags = reader.tags();
    const uint32_t head = reader.fileHeader().freeList;
    // A head that is no page of the file is taken as an empty list rather
    // than followed: new pages then come from the end of the file.
    m_freeList = (head == kNoPage || head % kPageSize != 0 || head < 2 * kPageSize || uint64_t{head} + kPageSize > m_end)
                     ? 0
                     : head;
    // The header now matches the file, so close writes nothing until the free list or counter
    // moves.
    m_counter = reader.fileHeader().changeCounter;
    m_headerChanged = false;
    return Status::ok();
}

Status IndexBag::reload() {
    const auto size = m_file ? m_file->size() : std::nullopt;
    if (!size) return Status::error(E_READ_INDEX_HEADER, m_path);
    m_end = *size;
    return readFileHeader();
}

Status IndexBag::close() {
    if (!m_file) return Status::ok();
    Status result = Status::ok();
    if (m_headerChanged && !m_readOnly) keepFirst(result, writeHeader());
    if (!closeFile(m_file).isOk()) keepFirst(result, Status::error(E_ORDER_CLOSE, m_path));
    m_file = nullptr;
    // Any failure, including a header write, reaches the caller as E_ORDER_CLOSE with the path.
    if (!result.isOk() && result.code() != E_ORDER_CLOSE) result = Status::error(E_ORDER_CLOSE, m_path);
    return result;
}

bool IndexBag::read(uint64_t offset, Page& out) {
    // offset > m_end is tested first so m_end - offset cannot wrap; an offset equal to m_end fails
    // because no whole page remains.
    if (!m_file || offset % kPageSize != 0 || offset > m_end || m_end - offset < kPageSize) return false;
    const auto got = m_file->read(offset, out.data(), kPageSize);
    return got && *got == kPageSize;
}

bool IndexBag::write(uint32_t offset, const Page& page) {
    if (!m_file || m_readOnly || offset % kPageSize != 0) return false;
    if (!m_file->write(offset, page.data(), kPageSize)) return false;
    // A write past the end grows m_end, which later reads and append use.
    m_end = std::max<uint64_t>(m_end, uint64_t{offset} + kPageSize);
    return true;
}

uint32_t IndexBag::append() {
    if (!m_file || m_readOnly) return kNoPage;
    // Rounds the end up to a page boundary: with page size P and m_end = 2P+3, the new page goes
    // at 3P.
    const uint64_t at = (m_end + kPageSize - 1) / kPageSize * kPageSize;
    // The new offset must stay below kNoPage so it fits in 32 bits and is not mistaken for the
    // no-page marker.
    if (at + kPageSize >= kNoPage) return kNoPage;
    // Written zero-filled at once, so the file never has a gap.
    static const Page kZero{};
    if (!m_file->write(at, kZero.data(), kPageSize)) return kNoPage;
    m_end = at + kPageSize;
    return static_cast<uint32_t>(at);
}

uint32_t IndexBag::allocate() {
    // Both 0 and kNoPage mean the list is empty.
    if (m_freeList == 0 || m_freeList == kNoPage) return append();
    Page page{};
    const uint32_t head = m_freeList;
    if (!read(head, page)) {
        // An unreadable list is abandoned: pages are lost, nothing is shared twice.
        m_freeList = 0;
        m_headerChanged = true;
        return append();
    }
    // The next link sits at byte 4, little-endian, the same slot release writes.
    uint32_t next = readLe32(&page[4]);
    // A link that is not a page of the file, or that points to the page itself, ends the list, so
    // no page is handed out twice.
    if (next == kNoPage || next % kPageSize != 0 || next < 2 * kPageSize || uint64_t{next} + kPageSize > m_end ||
        next == head)
        next = 0;
    static const Page kZero{};
    // The page is zeroed before it is handed out; if that write fails the list head is left as it
    // was.
    if (!write(head, kZero)) return kNoPage;
    m_freeList = next;
    m_headerChanged = true;
    return head;
}

uint32_t IndexBag::allocate(IndexError& error) {
    const uint32_t page = allocate();
    if (page == kNoPage) error = IndexError{E_WRITE, m_path + ": no page for a new node"};
    return page;
}

IndexError IndexBag::release(uint32_t page) {
    // The first two pages are never accepted, the same lower bound allocate applies to links.
    if (page % kPageSize != 0 || page < 2 * kPageSize || uint64_t{page} + kPageSize > m_end)
        return IndexError{E_READ_INDEX_PAGE, m_path + ": page " + std::to_string(page) + " freed outside the file"};
    Page freed{};
    // kNoPage is stored as 0, so the list end is always written as 0.
    writeLe32(&freed[4], m_freeList == kNoPage ? 0 : m_freeList);
    if (!write(page, freed)) return IndexError{E_WRITE, m_path};
    m_freeList = page;
    m_headerChanged = true;
    return {};
}

bool IndexBag::truncate(uint64_t end) {
    if (!m_file || m_readOnly) return false;
    if (!m_file->write(end, nullptr, 0)) return false;
    m_end = end;
    // Only the head is dropped here; deeper links beyond the new end are caught by allocate's
    // bounds check.
    if (uint64_t{m_freeList} + kPageSize > m_end) {
        m_freeList = 0;
        m_headerChanged = true;
    }
    return true;
}

Status IndexBag::writeHeader() {
    Page header{};
    // The header page is read first so that only the two fields change and its other bytes are
    // kept.
    if (!read(0, header)) return Status::error(E_READ_INDEX_HEADER, m_path);
    writeLe32(&header[kOffFree], m_freeList);
    writeBe32(&header[kOffCounter], m_counter);
    if (!write(0, header)) return Status::error(E_WRITE, m_path);
    m_headerChanged = false;
    return Status::ok();
}

void IndexBag::forgetCaches() {
    for (Order* order : m_orders) {
        order->dropPages();
        order->releasePosition();
    }
}

Status IndexBag::beginUse(const WORKAREA& wa) {
    if (!m_file) return Status::error(E_READ_INDEX_HEADER, m_path);
    // Only the outermost bracket locks and checks the counter; inner ones just deepen the count.
    if (m_useDepth++ > 0) return Status::ok();
    m_useChanged = false;
    if (!m_shared) return Status::ok();
    if (TableLocks::lockRange(m_file->osFile(), wa, {kUseByte, 1}) != LockOutcome::Held) {
        // With depth reset to 0, the endUse that IndexUse calls after this failure does nothing.
        m_useDepth = 0;
        return Status::error(E_LOCK, m_path);
    }
    m_locked = true;
    Page header{};
    // The file layer may hold blocks another program has since rewritten.
    (void)m_file->flush(true);
    const auto size = m_file->size();
    if (size) m_end = *size;
    // If this read fails, depth stays 1 and the byte stays locked; IndexUse's following
    // endUse(false) unlocks it.
    if (!read(0, header)) return Status::error(E_READ_INDEX_HEADER, m_path);
    const uint32_t counter = headerCounter(header);
    // An unchanged counter means no other program wrote, so cached pages stay valid.
    if (counter != m_counter) {
        m_counter = counter;
        const uint32_t head = readLe32(&header[kOffFree]);
        m_freeList = (head == kNoPage || uint64_t{head} + kPageSize > m_end) ? 0 : head;
        forgetCaches();
    }
    return Status::ok();
}

Status IndexBag::endUse(bool changed) {
    if (m_useDepth == 0) return Status::ok();
    // A change in any nested bracket is remembered until the outermost one ends.
    m_useChanged = m_useChanged || changed;
    if (--m_useDepth > 0) return Status::ok();
    Status result = Status::ok();
    if (m_useChanged && !m_readOnly) {
        for (Order* order : m_orders) keepFirst(result, order->flushPages());
        if (m_shared) {
            // Only shared files raise the counter, so other programs see the change at their next
            // beginUse.
            ++m_counter;
            m_headerChanged = true;
        }
    }
    // Without sharing, the header is still written when allocate or release moved the free list.
    if (m_headerChanged && !m_readOnly) keepFirst(result, writeHeader());
    if (m_shared && m_file) (void)m_file->flush(false);
    if (m_locked) {
        // An unlock failure is reported, but the byte counts as released either way.
        if (!m_file->osFile().unlock(kUseByte, 1)) keepFirst(result, Status::error(E_UNLOCK, m_path));
        m_locked = false;
    }
    m_useChanged = false;
    return result;
}

IndexUse::IndexUse(IndexBag& bag, const WORKAREA& wa) : m_bag(bag) {
    m_status = m_bag.beginUse(wa);
    // m_active is set before the check so the endUse on failure runs with the bracket counted.
    m_active = true;
    if (!m_status.isOk()) {
        // A failed start leaves nothing held; the lock (if taken) goes now.
        (void)m_bag.endUse(false);
        m_active = false;
    }
}

IndexUse::~IndexUse() { (void)finish(); }

Status IndexUse::finish() {
    if (!m_active) return Status::ok();
    // Cleared first so the destructor's call does nothing after an explicit finish.
    m_active = false;
    return m_bag.endUse(m_changed);
}

}  // namespace vcdx::index
