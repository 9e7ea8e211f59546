// Building orders into the work area's index files (see order_create.h).
#include "order_create.h"

#include "dbf_area.h"
#include "module.h"
#include "order_build.h"
#include "order_source.h"
#include "vcdx/codes.h"

#include <filesystem>

namespace vcdx {

namespace {

using index::BuildResult;
using index::IndexBag;
using index::Order;
using index::OrderDefinition;

// Builds fill pages strictly at the end of the file, so that each page can
// name the next one before it is written; the file's free pages stay free.
class AppendStore : public index::PageStore {
public:
    explicit AppendStore(IndexBag& bag) : m_bag(bag) {}
    uint64_t size() const override { return m_bag.size(); }
    bool read(uint64_t offset, index::Page& out) override { return m_bag.read(offset, out); }
    uint32_t allocate() override { return m_bag.append(); }
    bool write(uint32_t offset, const index::Page& page) override { return m_bag.write(offset, page); }

private:
    IndexBag& m_bag;
};

// The progress handle of the task state, told each even percentage: the
// engine is asked whether the handle still lives and to dispatch pending
// messages before it delivers the key-down with the negative percentage.
class ProgressSink {
public:
    ProgressSink() {
        const VCDX_TASKSTATE* ts = taskState();
        VCDX_SERVICES* services = moduleState().services;
        if (!ts || !ts->progressWindow || !services) return;
        m_handle = ts->progressWindow;
        m_isWindow = reinterpret_cast<VCDX_SVC_IS_WINDOW>(services->slot[SVC_IS_WINDOW]);
        m_dispatch = reinterpret_cast<VCDX_SVC_DISPATCH>(services->slot[SVC_DISPATCH]);
        m_keyDown = reinterpret_cast<VCDX_SVC_KEY_DOWN>(services->slot[SVC_KEY_DOWN]);
    }
    void send(int percent) const {
        if (!m_handle || !m_isWindow || !m_keyDown || !m_isWindow(m_handle)) return;
        if (m_dispatch) m_dispatch();
        m_keyDown(m_handle, -percent);
    }

private:
    void* m_handle = nullptr;
    VCDX_SVC_IS_WINDOW m_isWindow = nullptr;
    VCDX_SVC_DISPATCH m_dispatch = nullptr;
    VCDX_SVC_KEY_DOWN m_keyDown = nullptr;
};

// One build at a time: a message dispatched during a progress report
// could otherwise start a second one on the same work file and state.
bool g_building = false;

class BuildSlot {
public:
    BuildSlot() : m_taken(!g_building) { g_building = true; }
    ~BuildSlot() {
        if (m_taken) g_building = false;
    }
    bool taken() const { return m_taken; }

private:
    bool m_taken;
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Status fromBuild(const BuildResult& built, const std::string& path) {
    if (built.isOk()) return Status::ok();
    return Status::error(built.code, built.text.empty() ? path : built.text);
}

// Builds one order into `store` from the records of `wa`.
BuildResult buildInto(index::PageStore& store, bool compound, const OrderDefinition& def, WORKAREA* wa,
                      const index::OrderSource& source, const std::string& indexPath) {
    const ProgressSink sink;
    index::ProgressSteps progress([&sink](int percent) { sink.send(percent); });
    return index::buildOrder(
        store, compound, def, [&](const index::EmitKey& emit) { return index::produceKeys(wa, source, emit); },
        directoryOf(indexPath), index::kDefaultRunBytes, &progress);
}

std::string cutTag(const char* tag) {
    std::string name = tag ? tag : "";
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() > index::kTagNameLength) name.resize(index::kTagNameLength);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// A new index file built whole at `path` (created, or replacing a file
// nobody has open); removed again when the build fails.
Status buildNewFile(const std::string& path, bool compound, const OrderDefinition& def, WORKAREA* wa,
                    const index::OrderSource& source) {
    FileHandle file = nullptr;
    if (!openFile(OpenRequest{path, OpenKind::Replace, false, false, true}, file).isOk())
        return Status::error(E_FILE_CREATE, path);
    index::FilePageStore store(file);
    const BuildResult built = buildInto(store, compound, def, wa, source, path);
    const bool closed = closeFile(file).isOk();
    if (!built.isOk() || !closed) {
        removeFile(path);
        return built.isOk() ? Status::error(E_ORDER_CLOSE, path) : fromBuild(built, path);
    }
    return Status::ok();
}

// A tag added to an existing compound file; the pages of a failed build
// are cut off again, so the file is as before.
Status buildIntoBag(IndexBag& bag, const OrderDefinition& def, WORKAREA* wa, const index::OrderSource& source) {
    index::IndexUse use(bag, *wa);
    if (!use.isOk()) return use.status();
    const uint64_t end = bag.size();
    AppendStore store(bag);
    const BuildResult built = buildInto(store, true, def, wa, source, bag.path());
    if (!built.isOk()) {
        (void)bag.truncate(end);
        return fromBuild(built, bag.path());
    }
    // The build wrote the header at 0 (directory root, counter) itself.
    Status st = bag.reload();
    if (!st.isOk()) return st;
    use.changed();
    return use.finish();
}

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

// Builds every order of `orders` one after another into `store`; the
// header offset of each in `headers`.
Status buildOrders(WORKAREA* wa, DBFAREA& table, index::PageStore& store, bool compound,
                   const std::vector<Order*>& orders, const std::string& path, std::vector<uint32_t>& headers) {
    headers.clear();
    for (Order* order : orders) {
        index::OrderSource source;
        source.key = order->keyCode();
        source.condition = order->forCode();
        source.type = order->type();
        source.length = order->keyLength();
        const BuildResult built = buildInto(store, compound, definitionOf(*order, table.count()), wa, source, path);
        if (!built.isOk()) return fromBuild(built, path);
        headers.push_back(built.headerOffset);
    }
    return Status::ok();
}

// The whole new file built beside the old one (name plus "~") and flushed
// to disk; removed again when anything fails.
Status buildStaged(WORKAREA* wa, DBFAREA& table, const IndexBag& bag, const std::vector<Order*>& orders,
                   const std::string& staged, std::vector<uint32_t>& headers) {
    FileHandle file = nullptr;
    if (!openFile(OpenRequest{staged, OpenKind::Replace, false, false, true}, file).isOk())
        return Status::error(E_FILE_CREATE, staged);
    index::FilePageStore store(file);
    Status st = buildOrders(wa, table, store, bag.compound(), orders, bag.path(), headers);
    if (st.isOk() && (!file->flush(false) || !file->osFile().flush())) st = Status::error(E_WRITE, staged);
    if (!closeFile(file).isOk() && st.isOk()) st = Status::error(E_WRITE, staged);
    if (!st.isOk()) removeFile(staged);
    return st;
}

// One index file rewritten from the records. Where the file is ours alone
// the new file is built beside it and then takes the old one's name in one
// step, so that a crash or a failed build at any moment leaves on disk
// either the old file or the new one, whole. A file other opens share
// (another work area, a shared single index) cannot change under them that
// way and is rewritten in place.
Status rebuildBag(WORKAREA* wa, DBFAREA& table, IndexBag& bag, const std::vector<Order*>& orders) {
    index::IndexUse use(bag, *wa);
    if (!use.isOk()) return use.status();
    const uint32_t counter = bag.changeCounter();
    FileHandle file = bag.file();
    std::vector<uint32_t> headers;
    Status st = Status::ok();
    if (file && !file->openedShared() && !file->readOnly() && file->users() == 1) {
        const std::string staged = bag.path() + "~";
        st = buildStaged(wa, table, bag, orders, staged, headers);
        if (!st.isOk()) return st;
        for (Order* order : orders) order->dropPages();
        st = replaceByStaged(file, staged);
        if (!st.isOk()) {
            removeFile(staged);
            return st;
        }
    } else {
        for (Order* order : orders) order->dropPages();
        if (!bag.truncate(0)) return Status::error(E_WRITE, bag.path());
        AppendStore store(bag);
        st = buildOrders(wa, table, store, bag.compound(), orders, bag.path(), headers);
        if (!st.isOk()) return st;
    }
    st = bag.reload();
    if (!st.isOk()) return st;
    for (std::size_t i = 0; i < orders.size(); ++i) {
        st = orders[i]->reload(headers[i]);
        if (!st.isOk()) return st;
    }
    // Other programs learn of the new file by the counter moving on.
    bag.setChangeCounter(counter + 1);
    return bag.writeHeader();
}

Status createCompound(WORKAREA* wa, DBFAREA& table, OrderList& list, const std::string& path,
                      const OrderDefinition& def, const index::OrderSource& source, uint16_t& number) {
    IndexBag* open = list.bagByPath(path);
    std::string controllingTag;
    std::string controllingPath;
    if (index::Order* current = list.controlling()) {
        controllingTag = current->name();
        controllingPath = current->bag().path();
    }
    std::string openPath = path;
    if (open) {
        openPath = open->path();
        Status st = buildIntoBag(*open, def, wa, source);
        if (!st.isOk()) return st;
        st = list.closeBag(open);
        if (!st.isOk()) return Status::error(E_ORDER_CLOSE, openPath);
    } else if (exists(path)) {
        std::unique_ptr<IndexBag> bag;
        Status st = IndexBag::open(path, true, table.m_shared, false, bag);
        if (!st.isOk()) return st;
        st = buildIntoBag(*bag, def, wa, source);
        if (!st.isOk()) return st;
        if (!bag->close().isOk()) return Status::error(E_ORDER_CLOSE, path);
    } else {
        Status st = buildNewFile(path, true, def, wa, source);
        if (!st.isOk()) return st;
    }

    uint16_t first = 0;
    Status st = list.add(wa, openPath.c_str(), first);
    if (!st.isOk()) return st;
    IndexBag* bag = list.bagByPath(openPath);
    number = 0;
    if (bag)
        for (Order* order : bag->orders())
            if (order->name() == def.tagName) number = order->number();
    // The file came back at the end of the list: its orders have new
    // numbers, and the controlling one is found again by name.
    if (!controllingTag.empty() && bag && controllingPath == bag->path())
        for (Order* order : bag->orders())
            if (order->name() == controllingTag) list.focus(order->number());
    return Status::ok();
}

Status createSingle(WORKAREA* wa, OrderList& list, const std::string& path, const OrderDefinition& def,
                    const index::OrderSource& source, uint16_t& number) {
    // Built beside the old file first: a failed build leaves an open order
    // of the same name (and its file) untouched.
    const std::string fresh = path + "~";
    Status st = buildNewFile(fresh, false, def, wa, source);
    if (!st.isOk()) return st;
    if (IndexBag* open = list.bagByPath(path)) {
        st = list.closeBag(open);
        if (!st.isOk()) {
            removeFile(fresh);
            return Status::error(E_ORDER_CLOSE, path);
        }
    }
    std::error_code ec;
    std::filesystem::rename(fresh, path, ec);
    if (ec) {
        removeFile(fresh);
        return Status::error(E_FILE_CREATE, path);
    }
    return list.add(wa, path.c_str(), number);
}

}  // namespace

Status createOrder(WORKAREA* wa, DBFAREA& table, const DBORDERCREATEINFO& info, uint16_t& number) {
    number = 0;
    Status st = table.flush();
    if (!st.isOk()) return st;
    if (!table.writable()) return Status::error(E_READ_ONLY, table.m_path);
    const bool compound = info.tagName && *info.tagName;
    const bool named = info.bagName && *info.bagName;
    if (!compound && !named) return Status::error(E_FILE_CREATE);

    OrderList& list = *OrderList::of(table, true);
    const std::string path = compound ? (named ? withDefaultExtension(info.bagName, ".CDX") : list.productionPath())
                                      : withDefaultExtension(info.bagName, ".IDX");
    if (compound && !named && table.m_shared) return Status::error(E_NEED_EXCLUSIVE);

    BuildSlot slot;
    if (!slot.taken()) return Status::silent();
    const uint32_t position = table.m_eof ? 0 : table.m_recno;
    index::OrderSource source;
    st = index::prepareOrder(wa, info.keyExpression ? info.keyExpression : "",
                             info.forExpression ? info.forExpression : "", source);
    if (st.isOk()) st = table.refreshCount();
    if (!st.isOk()) {
        (void)table.go(position);
        return st;
    }

    OrderDefinition def;
    def.tagName = compound ? cutTag(info.tagName) : std::string();
    def.type = source.type;
    def.keyLength = source.length;
    def.unique = (info.options & OC_UNIQUE) != 0;
    def.descending = (info.options & OC_DESCENDING) != 0;
    def.custom = (info.options & OC_CUSTOM) != 0;
    def.keyExpression = info.keyExpression;
    def.forExpression = info.forExpression ? info.forExpression : "";
    def.recordCount = table.count();

    st = compound ? createCompound(wa, table, list, path, def, source, number)
                  : createSingle(wa, list, path, def, source, number);
    if (!st.isOk()) {
        (void)table.go(position);
        return st;
    }
    if (Order* order = list.at(number)) order->setStateBits((info.options & OC_STATE_400) ? index::kStateBit400 : 0);
    return table.goTop();
}

Status rebuildOrders(WORKAREA* wa, DBFAREA& table) {
    OrderList* list = OrderList::of(table, false);
    if (!list || list->count() == 0) return Status::silent();
    Status st = table.flush();
    if (!st.isOk()) return st;
    if (!table.writable()) return Status::error(E_READ_ONLY, table.m_path);
    for (const auto& bag : list->bags())
        if (bag->compound() && table.m_shared) return Status::error(E_NEED_EXCLUSIVE, bag->path());
    BuildSlot slot;
    if (!slot.taken()) return Status::silent();

    const uint32_t position = table.m_eof ? 0 : table.m_recno;
    for (uint16_t n = 1; n <= list->count(); ++n) list->at(n)->clearScope();
    list->releasePositions();
    st = table.refreshCount();
    if (!st.isOk()) return st;

    for (const auto& bagPtr : list->bags()) {
        IndexBag& bag = *bagPtr;
        const std::vector<Order*> orders = bag.orders();
        // A custom order of a single index file holds keys placed by the
        // caller, which the records cannot give again.
        if (!bag.compound() && (orders.empty() || orders.front()->custom())) continue;
        st = rebuildBag(wa, table, bag, orders);
        if (!st.isOk()) return st;
    }
    (void)list->focus(list->controllingNumber());
    return table.go(position);
}

}  // namespace vcdx
