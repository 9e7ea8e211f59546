// Building a new order into an index file (see order_create.h).
#include "order_create.h"

#include "dbf_area.h"
#include "expr_code.h"
#include "expr_compiler.h"
#include "order_build_support.h"
#include "order_source.h"
#include "query_order_views.h"
#include "record_filter.h"
#include "vcdx/codes.h"

#include <filesystem>

namespace vcdx {

namespace {

using index::IndexBag;
using index::Order;
using index::OrderDefinition;

// Builds one order into `store` from the records of `wa`.
index::BuildResult buildInto(index::PageStore& store, bool compound, const OrderDefinition& def, WORKAREA* wa,
                             const index::OrderSource& source, const std::string& indexPath) {
    const ProgressSink sink;
    index::ProgressSteps progress([&sink](int percent) { sink.send(percent); });
    return index::buildOrder(
        store, compound, def, [&](const index::EmitKey& emit) { return index::produceKeys(wa, source, emit); },
        directoryOf(indexPath), index::kDefaultRunBytes, &progress,
        source.records.reads(static_cast<uint32_t>(def.recordCount)));
}

// A FOR order made while a query bitmap is set reads only the bitmap's
// records, the bitmap standing for the condition (a caller sets the query
// so that the orders find the records instead of every record being read
// and tested); OC_REEVALUATE tests the condition as well. The bitmap is
// copied: the messages dispatched during progress reports may change the
// query while the build runs. A bitmap that is only a superset of its
// query keeps the query as a test of its own, so that the order holds no
// record the query leaves out. True in `fromQuery` when the query is used.
Status chooseQueryRecords(WORKAREA* wa, DBFAREA& table, uint16_t options, index::OrderSource& source,
                          bool& fromQuery) {
    fromQuery = false;
    const RecordFilter* f = table.m_filter;
    if (source.condition.empty() || (options & OC_CUSTOM) || !f || !f->hasQuery) return Status::ok();
    index::RecordChoice& choice = source.records;
    choice.bitmap = f->query;
    choice.recheck = (options & OC_REEVALUATE) != 0;
    if (f->partial && f->queryCode) {
        expr::CodeHeader header;
        if (!expr::readHeader(static_cast<const uint8_t*>(f->queryCode.get()), header)) return Status::silent();
        Status st = expr::compileToBytes(wa, header.text, choice.alsoPass);
        if (!st.isOk()) return st;
    }
    fromQuery = true;
    return Status::ok();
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

// A new index file built whole at `path` (created, or replacing a file
// nobody has open); removed again when the build fails.
Status buildNewFile(const std::string& path, bool compound, const OrderDefinition& def, WORKAREA* wa,
                    const index::OrderSource& source) {
    FileHandle file = nullptr;
    if (!openFile(OpenRequest{path, OpenKind::Replace, false, false, true}, file).isOk())
        return Status::error(E_FILE_CREATE, path);
    index::FilePageStore store(file);
    const index::BuildResult built = buildInto(store, compound, def, wa, source, path);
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
    const index::BuildResult built = buildInto(store, true, def, wa, source, bag.path());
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
    bool fromQuery = false;
    if (st.isOk()) st = chooseQueryRecords(wa, table, info.options, source, fromQuery);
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
    if (fromQuery) {
        releaseOrderPositions(table);
        (void)clearQuery(table);
    }
    return table.goTop();
}

}  // namespace vcdx
