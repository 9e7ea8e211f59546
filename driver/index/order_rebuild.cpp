// Rewriting every open index file of a work area (see order_rebuild.h).
#include "order_rebuild.h"

#include "carried_keys.h"
#include "dbf_area.h"
#include "expr_eval.h"
#include "order_build_support.h"
#include "order_source.h"
#include "table_cipher.h"
#include "vcdx/codes.h"

#include <algorithm>

namespace vcdx {

namespace {

using index::BuildResult;
using index::IndexBag;
using index::Order;
using index::OrderDefinition;

OrderDefinition definitionOf(const Order& order, uint32_t recordCount) {
    OrderDefinition def;
    def.tagName = order.name();
    def.type = order.type();
    def.keyLength = order.keyLength();
    def.unique = order.unique();
    def.descending = order.descending();
    def.custom = order.custom();
    def.keyExpression = order.keyText();
    def.forExpression = order.forText();
    def.recordCount = recordCount;
    return def;
}

// One order of a rebuild with the keys gathered for it.
struct OrderRebuild {
    Order* order = nullptr;
    std::unique_ptr<index::OrderKeys> keys;
    // Set: the keys are hashed for a carry-over from the old tree instead
    // of being sorted (carried_keys.h).
    std::unique_ptr<index::CarriedKeys> carried;
    bool gathering = true;     // takes the keys of the records read
    std::vector<uint8_t> key;  // the record's key, reused
};

// The progress of a whole rebuild: 1-50 while the records are read once for
// every order, then 51-100 shared out among the orders' trees (even bounds,
// so that each even value is sent once and nothing else).
struct RebuildProgress {
    RebuildProgress() : steps([this](int percent) { sink.send(percent); }) {}
    int treeBound(std::size_t done, std::size_t orders) const {
        return orders ? 50 + 2 * static_cast<int>(25 * done / orders) : 100;
    }
    ProgressSink sink;
    index::ProgressSteps steps;
};

constexpr std::size_t kReadBytes = std::size_t{1} << 20; // records read per step, in bytes

// Shows one record to the evaluator as the current record, as going to it
// would, and puts the area back as it was.
class RecordShown {
public:
    RecordShown(DBFAREA& table, uint8_t* image, uint32_t record)
        : m_table(table), m_current(table.m_current), m_recno(table.m_recno), m_loaded(table.m_loaded),
          m_eof(table.m_eof), m_bof(table.m_bof) {
        m_table.m_current = image;
        m_table.m_recno = record;
        m_table.m_loaded = true;
        m_table.m_eof = false;
        m_table.m_bof = false;
    }
    ~RecordShown() {
        m_table.m_current = m_current;
        m_table.m_recno = m_recno;
        m_table.m_loaded = m_loaded;
        m_table.m_eof = m_eof;
        m_table.m_bof = m_bof;
    }
    RecordShown(const RecordShown&) = delete;
    RecordShown& operator=(const RecordShown&) = delete;

private:
    DBFAREA& m_table;
    uint8_t* m_current;
    uint32_t m_recno;
    bool m_loaded, m_eof, m_bof;
};

// An evaluation error names the index file when it names nothing else.
Status fromEvaluation(const Status& status, const std::string& path) {
    const bool bare = status.channel() == Status::Channel::Text && status.text().empty();
    return bare ? Status::error(status.code(), path) : status;
}

// The current record's key for one order, when it passes the FOR condition.
Status addRecordKey(OrderRebuild& r, uint32_t record) {
    const Order& order = *r.order;
    expr::Value v{};
    if (order.hasFor()) {
        Status st = expr::evaluate(order.forCode().data(), expr::Use::Condition, v);
        if (!st.isOk()) return st;
        if (v.number == 0) {
            if (r.carried) r.carried->add(record, nullptr);
            return Status::ok();
        }
    }
    Status st = expr::evaluate(order.keyCode().data(), expr::Use::Key, v);
    if (!st.isOk()) return st;
    // Texts may point into the record; they are encoded while it is shown.
    index::encodeKeyValue(v, order.type(), order.keyLength(), r.key.data());
    if (r.carried) {
        r.carried->add(record, r.key.data());
        return Status::ok();
    }
    const index::SortError added = r.keys->add(r.key.data(), record);
    return added.isOk() ? Status::ok() : Status::error(added.code, added.text);
}

// Writes the trees of `orders` (all of one file, in order-list order) into
// `store`, from their gathered keys; the header offset of each in `headers`.
Status writeOrders(index::PageStore& store, bool compound, std::vector<OrderRebuild*>& orders,
                   const std::string& path, RebuildProgress& progress, std::size_t& done, std::size_t total,
                   std::vector<uint32_t>& headers) {
    headers.clear();
    for (OrderRebuild* o : orders) {
        const int from = progress.treeBound(done, total);
        const int to = progress.treeBound(++done, total);
        const BuildResult built = o->keys->write(store, compound, &progress.steps, from, to);
        if (!built.isOk()) return fromBuild(built, path);
        headers.push_back(built.headerOffset);
    }
    return Status::ok();
}

// The whole new file built beside the old one (name plus "~") and flushed
// to disk; removed again when anything fails.
Status buildStaged(const IndexBag& bag, std::vector<OrderRebuild*>& orders, const std::string& staged,
                   RebuildProgress& progress, std::size_t& done, std::size_t total, std::vector<uint32_t>& headers) {
    FileHandle file = nullptr;
    if (!openFile(OpenRequest{staged, OpenKind::Replace, false, false, true}, file).isOk())
        return Status::error(E_FILE_CREATE, staged);
    index::FilePageStore store(file);
    Status st = writeOrders(store, bag.compound(), orders, bag.path(), progress, done, total, headers);
    if (st.isOk() && (!file->flush(false) || !file->osFile().flush())) st = Status::error(E_WRITE, staged);
    if (!closeFile(file).isOk() && st.isOk()) st = Status::error(E_WRITE, staged);
    if (!st.isOk()) removeFile(staged);
    return st;
}

// Whether a file is ours alone, so that its rebuild is written beside it
// (and the old file stays whole and readable until the new one is done).
bool rebuiltAside(const IndexBag& bag) {
    FileHandle file = bag.file();
    return file && !file->openedShared() && !file->readOnly() && file->users() == 1;
}

// One index file rewritten from the gathered keys. Where the file is ours
// alone the new file is built beside it and then takes the old one's name
// in one step, so that a crash or a failed build at any moment leaves on
// disk either the old file or the new one, whole. A file other opens share
// (another work area, a shared single index) cannot change under them that
// way and is rewritten in place.
Status rebuildBag(WORKAREA* wa, IndexBag& bag, std::vector<OrderRebuild*>& orders, RebuildProgress& progress,
                  std::size_t& done, std::size_t total) {
    index::IndexUse use(bag, *wa);
    if (!use.isOk()) return use.status();
    const uint32_t counter = bag.changeCounter();
    FileHandle file = bag.file();
    std::vector<uint32_t> headers;
    Status st = Status::ok();
    if (rebuiltAside(bag)) {
        const std::string staged = bag.path() + "~";
        st = buildStaged(bag, orders, staged, progress, done, total, headers);
        if (!st.isOk()) return st;
        for (OrderRebuild* o : orders) o->order->dropPages();
        st = replaceByStaged(file, staged);
        if (!st.isOk()) {
            removeFile(staged);
            return st;
        }
    } else {
        for (OrderRebuild* o : orders) o->order->dropPages();
        if (!bag.truncate(0)) return Status::error(E_WRITE, bag.path());
        AppendStore store(bag);
        st = writeOrders(store, bag.compound(), orders, bag.path(), progress, done, total, headers);
        if (!st.isOk()) return st;
    }
    st = bag.reload();
    if (!st.isOk()) return st;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        st = orders[i]->order->reload(headers[i]);
        if (!st.isOk()) return st;
    }
    // Other programs learn of the new file by the counter moving on.
    bag.setChangeCounter(counter + 1);
    return bag.writeHeader();
}

// The sort's memory run of each order when several gather at once: the
// build's memory stays bounded however many orders the table has.
std::size_t runBytesFor(std::size_t orders) {
    constexpr std::size_t kLeast = std::size_t{4} << 20;
    return std::max(kLeast, index::kDefaultRunBytes / std::max<std::size_t>(1, orders));
}

uint64_t g_carried = 0;  // orders carried over since the process started

}  // namespace

uint64_t ordersCarriedOver() { return g_carried; }

// Every order of a work area rebuilt from one reading of its records: the
// keys of all orders are gathered record by record, then each index file is
// written in order-list order.
class TableRebuild {
public:
    TableRebuild(WORKAREA* wa, DBFAREA& table) : m_wa(wa), m_table(table) {}
    bool slotTaken() const { return m_slot.taken(); }

    // The orders to rebuild, file by file in order-list order. A custom
    // order of a single index file holds keys placed by the caller, which
    // the records cannot give again: that file is left as it is.
    void collect(const OrderList& list) {
        for (const auto& bagPtr : list.bags()) {
            const std::vector<Order*> bagOrders = bagPtr->orders();
            if (!bagPtr->compound() && (bagOrders.empty() || bagOrders.front()->custom())) continue;
            m_bags.push_back(bagPtr.get());
            for (Order* order : bagOrders) m_orders.push_back(OrderRebuild{order, nullptr, nullptr, true, {}});
        }
        const std::size_t runBytes = runBytesFor(m_orders.size());
        for (OrderRebuild& o : m_orders) {
            o.keys = std::make_unique<index::OrderKeys>(definitionOf(*o.order, m_table.count()),
                                                        directoryOf(o.order->bag().path()), runBytes);
            o.key.resize(o.order->keyLength());
        }
        m_scratch.resize(m_table.m_recordLength);
    }

    // Gives every order the key of `image` shown as record `record`, when it
    // passes the FOR condition. A custom order takes none.
    Status addRecord(const uint8_t* image, uint32_t record) {
        // An enciphered record is deciphered in a copy: the caller's image
        // may be on its way to a file.
        uint8_t* shownImage = const_cast<uint8_t*>(image);
        if (isEncipheredStatus(image[0])) {
            std::memcpy(m_scratch.data(), image, m_scratch.size());
            shownImage = m_scratch.data();
        }
        RecordShown shown(m_table, shownImage, record);
        openLoadedRecord(m_table);
        for (OrderRebuild& o : m_orders) {
            if (o.order->custom() || !o.gathering) continue;
            Status st = addRecordKey(o, record);
            if (!st.isOk()) return fromEvaluation(st, o.order->bag().path());
        }
        ++m_added;
        return Status::ok();
    }
    uint64_t added() const { return m_added; }

    // Hashes instead of sorts the keys of the orders that may be carried
    // over from their old trees once the table has lost records (pack):
    // orders that keep every key (a unique order keeps the first record of
    // a key, which may be one that goes) of files rebuilt beside the old
    // ones, whose old trees stay readable meanwhile. `oldCount` records are
    // read; renumber() says which are kept.
    void carryOver(uint32_t oldCount) {
        for (OrderRebuild& o : m_orders) {
            const Order& order = *o.order;
            if (order.unique() || order.custom() || !rebuiltAside(order.bag())) continue;
            o.carried = std::make_unique<index::CarriedKeys>(order.keyLength(), order.pad());
        }
        if (std::any_of(m_orders.begin(), m_orders.end(), [](const OrderRebuild& o) { return o.carried != nullptr; }))
            m_renumbering = std::make_unique<index::RecordRenumbering>(oldCount);
    }
    // Old record `former` is record `record` of the new table.
    void renumber(uint32_t former, uint32_t record) {
        if (m_renumbering) m_renumbering->keep(former, record);
    }

    // Once the new table is in place: each order whose keys were hashed
    // takes them from its old tree when that tree holds exactly them;
    // the others read the new table for their keys.
    Status settleCarryOvers() {
        if (!m_renumbering) return Status::ok();
        bool reread = false;
        for (OrderRebuild& o : m_orders) {
            o.gathering = false;
            if (!o.carried) continue;
            Order& order = *o.order;
            IndexBag& bag = order.bag();
            // Changed pages still held for the old tree go to its file first.
            if (rebuiltAside(bag) && order.flushPages().isOk() &&
                o.carried->verify(bag, order.root(), *m_renumbering)) {
                const index::CarriedKeys* carried = o.carried.get();
                const index::RecordRenumbering* renumbering = m_renumbering.get();
                const uint32_t root = order.root();
                o.keys->takeKeysFrom(
                    [&bag, carried, renumbering, root](const index::KeyOut& out) {
                        return carried->replay(bag, root, *renumbering, out);
                    },
                    carried->keys());
                ++g_carried;
            } else {
                o.carried.reset();
                o.gathering = true;
                reread = true;
            }
        }
        return reread ? gatherFromTable(false) : Status::ok();
    }

    // Reads the table once, in record order and in large steps; the first
    // reading of a rebuild reports its progress.
    Status gatherFromTable(bool reportProgress = true) {
        // What the cache holds goes to the file first, so that the records
        // can be read from it directly.
        if (!m_table.m_file->flush(false)) return Status::error(E_WRITE, m_table.m_path);
        const uint32_t count = m_table.count();
        const std::size_t length = m_table.m_recordLength;
        const std::size_t perStep = std::max<std::size_t>(1, kReadBytes / length);
        std::vector<uint8_t> buffer(perStep * length);
        for (uint32_t r = 1; r <= count;) {
            const std::size_t want = std::min<std::size_t>(perStep, count - r + 1);
            const auto got = m_table.m_file->osFile().readAt(m_table.recordOffset(r), buffer.data(), want * length);
            const std::size_t whole = got ? *got / length : 0;
            if (whole == 0) return Status::error(E_READ, m_table.m_path);
            for (std::size_t i = 0; i < whole; ++i) {
                const uint32_t record = r + static_cast<uint32_t>(i);
                Status st = addRecord(buffer.data() + i * length, record);
                if (!st.isOk()) return st;
                if (reportProgress) m_progress.steps.reach(static_cast<int>(uint64_t{50} * record / count));
            }
            r += static_cast<uint32_t>(whole);
        }
        return Status::ok();
    }

    // Writes every index file from the gathered keys; the table holds
    // `records` records.
    Status writeFiles(uint32_t records) {
        // Reading counts as done; when a caller fed the records, its steps
        // are sent now.
        if (records == 0) m_progress.steps.jump(50);
        m_progress.steps.reach(50);
        const bool anyKey = std::any_of(m_orders.begin(), m_orders.end(),
                                        [](const OrderRebuild& o) { return o.keys->produced() != 0; });
        if (!anyKey) m_progress.steps.jump(100);
        for (OrderRebuild& o : m_orders) o.keys->setRecordCount(records);
        std::size_t done = 0;
        for (IndexBag* bag : m_bags) {
            std::vector<OrderRebuild*> ofBag;
            for (OrderRebuild& o : m_orders)
                if (&o.order->bag() == bag) ofBag.push_back(&o);
            Status st = rebuildBag(m_wa, *bag, ofBag, m_progress, done, m_orders.size());
            if (!st.isOk()) return st;
        }
        return Status::ok();
    }

private:
    WORKAREA* m_wa;
    DBFAREA& m_table;
    BuildSlot m_slot;
    std::vector<IndexBag*> m_bags;
    std::vector<OrderRebuild> m_orders;
    std::vector<uint8_t> m_scratch;  // a deciphered copy of the record shown
    RebuildProgress m_progress;
    uint64_t m_added = 0;            // records given so far
    std::unique_ptr<index::RecordRenumbering> m_renumbering;  // set while orders may be carried over
};

namespace {

// Whether an expression may ask for the table's record count (RECCOUNT or
// LASTREC, which four letters already name), which a pack knows only once
// it has copied every record.
bool mayCountRecords(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return upper.find("RECC") != std::string::npos || upper.find("LAST") != std::string::npos;
}

// Scopes and positions go before the files are rewritten.
void releaseOrders(OrderList& list) {
    for (uint16_t n = 1; n <= list.count(); ++n) list.at(n)->clearScope();
    list.releasePositions();
}

}  // namespace

Status rebuildOrders(WORKAREA* wa, DBFAREA& table) {
    OrderList* list = OrderList::of(table, false);
    if (!list || list->count() == 0) return Status::silent();
    Status st = table.flush();
    if (!st.isOk()) return st;
    if (!table.writable()) return Status::error(E_READ_ONLY, table.m_path);
    for (const auto& bag : list->bags())
        if (bag->compound() && table.m_shared) return Status::error(E_NEED_EXCLUSIVE, bag->path());
    TableRebuild rebuild(wa, table);
    if (!rebuild.slotTaken()) return Status::silent();

    const uint32_t position = table.m_eof ? 0 : table.m_recno;
    releaseOrders(*list);
    st = table.refreshCount();
    if (!st.isOk()) return st;
    rebuild.collect(*list);
    st = rebuild.gatherFromTable();
    if (st.isOk()) st = rebuild.writeFiles(table.count());
    if (!st.isOk()) return st;
    (void)list->focus(list->controllingNumber());
    return table.go(position);
}

OrderRebuildFeed::OrderRebuildFeed(WORKAREA* wa, DBFAREA& table)
    : m_wa(wa), m_table(table), m_rebuild(std::make_unique<TableRebuild>(wa, table)) {}

OrderRebuildFeed::~OrderRebuildFeed() = default;

std::unique_ptr<OrderRebuildFeed> OrderRebuildFeed::start(WORKAREA* wa, DBFAREA& table) {
    OrderList* list = OrderList::of(table, false);
    if (!list || list->count() == 0 || !table.writable() || table.m_shared) return nullptr;
    for (uint16_t n = 1; n <= list->count(); ++n) {
        const Order& order = *list->at(n);
        if (mayCountRecords(order.keyText()) || mayCountRecords(order.forText())) return nullptr;
    }
    std::unique_ptr<OrderRebuildFeed> feed(new OrderRebuildFeed(wa, table));
    if (!feed->m_rebuild->slotTaken()) return nullptr;
    feed->m_rebuild->collect(*list);
    feed->m_rebuild->carryOver(table.count());
    return feed;
}

Status OrderRebuildFeed::add(const uint8_t* image, uint32_t record, uint32_t former) {
    // Records come in order from 1; anything else is not the new table.
    if (record != m_rebuild->added() + 1) return Status::silent();
    m_rebuild->renumber(former, record);
    return m_rebuild->addRecord(image, record);
}

Status OrderRebuildFeed::finish() {
    OrderList* list = OrderList::of(m_table, false);
    if (!list || list->count() == 0) return Status::silent();
    Status st = m_table.flush();
    if (st.isOk()) st = m_table.refreshCount();
    if (!st.isOk()) return st;
    if (m_rebuild->added() != m_table.count()) {
        // Not every record of the new table came through: read them again.
        m_rebuild.reset();
        return rebuildOrders(m_wa, m_table);
    }
    const uint32_t position = m_table.m_eof ? 0 : m_table.m_recno;
    releaseOrders(*list);
    st = m_rebuild->settleCarryOvers();
    if (st.isOk()) st = m_rebuild->writeFiles(m_table.count());
    m_rebuild.reset();
    if (!st.isOk()) return st;
    (void)list->focus(list->controllingNumber());
    return m_table.go(position);
}

}  // namespace vcdx
