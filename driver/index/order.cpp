// One open order (see order.h).
#include "order.h"

#include "tree_update.h"

#include "dbf_area.h"
#include "expr_compiler.h"
#include "expr_eval.h"
#include "order_source.h"
#include "page_cache.h"
#include "vcdx/codes.h"

#include <cstring>

namespace vcdx::index {

namespace {
constexpr std::string_view kCallerKeyForm = "ZRCHAR(";

// Folds only ASCII lower-case letters of `text` to upper case and compares `prefix` as given, so
// the prefix must already be upper case, as kCallerKeyForm is; "zrchar(name)" matches, and so does
// a text equal to the prefix.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != prefix[i]) return false;
    }
    return true;
}
}  // namespace

// Saves the work area's current image pointer and loaded flag before replacing them, and the
// destructor puts both back. Views therefore have to end in reverse order of creation.
ImageView::ImageView(DBFAREA& table, const uint8_t* image)
    : m_table(table), m_current(table.m_current), m_loaded(table.m_loaded) {
    // The evaluator reads fields from the current image only; it never
    // writes through it, so a const image can stand in.
    m_table.m_current = const_cast<uint8_t*>(image);
    m_table.m_loaded = true;
}

ImageView::~ImageView() {
    m_table.m_current = m_current;
    m_table.m_loaded = m_loaded;
}

Order::~Order() = default;

TreeUpdate& Order::updater() {
    // The updater is built with an empty TreeShape and keeps a reference to *m_cache, so it relies
    // on open() having made the cache. insertOrderKey and removeOrderKey call setTree before each
    // insert or remove.
    if (!m_updater) m_updater = std::make_unique<TreeUpdate>(*m_cache, TreeShape{}, *m_bag);
    return *m_updater;
}

// Reads the two consecutive pages at `headerOffset`. The parser's reason text is dropped, and both
// failures give 2101 with the file's path. Members change only after a successful parse, so a
// failed read leaves the order as it was.
Status Order::readHeader(uint32_t headerOffset) {
    Page page1{}, page2{};
    if (!m_bag->read(headerOffset, page1) || !m_bag->read(uint64_t{headerOffset} + kPageSize, page2))
        return Status::error(E_READ_INDEX_HEADER, m_bag->path());
    TagHeader header;
    std::string why;
    if (!readTagHeader(page1, page2, header, why)) return Status::error(E_READ_INDEX_HEADER, m_bag->path());
    m_headerOffset = headerOffset;
    m_root = header.root;
    m_keyLength = header.keyLength;
    m_options = header.options;
    m_unique = (header.options & kOptionUnique) != 0;
    m_descending = header.descending;
    m_custom = (header.options & kOptionCustom) != 0;
    // Caller-supplied keys need three things: a custom order, the scan-key option, and a key
    // expression starting with "ZRCHAR(" in any case.
    m_customKeys = m_custom && (header.options & kOptionScanKey) != 0 && startsWithNoCase(header.keyExpression, kCallerKeyForm);
    m_keyText = header.keyExpression;
    m_forText = header.forExpression;
    return Status::ok();
}

Status Order::open(IndexBag& bag, uint32_t headerOffset, const std::string& tagName, WORKAREA* wa,
                   std::unique_ptr<Order>& out) {
    std::unique_ptr<Order> order(new Order());
    order->m_bag = &bag;
    order->m_name = tagName;
    Status st = order->readHeader(headerOffset);
    if (!st.isOk()) return st;
    // Errors name the tag, or the file's path for the unnamed order of a single index file.
    const std::string& label = tagName.empty() ? bag.path() : tagName;
    if (!expr::compileToBytes(wa, order->m_keyText, order->m_keyCode).isOk())
        return Status::error(E_EXPR_EVAL, label);
    if (!order->m_forText.empty()) {
        if (!expr::compileToBytes(wa, order->m_forText, order->m_forCode).isOk())
            return Status::error(E_EXPR_EVAL, label);
    }

    // The key type comes from the key evaluated on a blank record.
    DBFAREA* table = wa ? wa->dbf : nullptr;
    if (!table) return Status::error(E_WORKAREA);
    // The blank record holds m_recordLength spaces. Its evaluation sits in an inner block so the
    // view restores the current record before the result is used.
    std::vector<uint8_t> blank(table->m_recordLength, ' ');
    expr::Value v{};
    {
        ImageView view(*table, blank.data());
        if (!expr::evaluate(order->m_keyCode.data(), expr::Use::Key, v).isOk())
            return Status::error(E_EXPR_EVAL, label);
    }
    // Any value type other than logical, number or day makes a character key.
    switch (v.type) {
    case expr::kLogical: order->m_type = KeyType::Logical; break;
    case expr::kNumber: order->m_type = KeyType::Numeric; break;
    case expr::kDay: order->m_type = KeyType::Date; break;
    default: order->m_type = KeyType::Character;
    }
    order->m_pad = padByte(order->m_type);
    order->m_cache = std::make_unique<PageCache>(bag);
    out = std::move(order);
    return Status::ok();
}

// Cached pages and the position are dropped before the new header is read, so nothing from the old
// tree is reused. The compiled code, the key type and the pad byte stay as they were.
Status Order::reload(uint32_t headerOffset) {
    dropPages();
    releasePosition();
    return readHeader(headerOffset);
}

TagHeader Order::header() const {
    TagHeader header;
    header.root = m_root;
    header.keyLength = m_keyLength;
    header.options = m_options;
    header.descending = m_descending;
    header.keyExpression = m_keyText;
    header.forExpression = m_forText;
    return header;
}

uint16_t Order::keyTypeCode() const {
    switch (m_type) {
    case KeyType::Numeric: return kKeyTypeNumeric;
    case KeyType::Date: return kKeyTypeDate;
    case KeyType::Logical: return kKeyTypeLogical;
    // Character falls through to the final return, which also answers for any value outside the
    // enumerators.
    case KeyType::Character: break;
    }
    return kKeyTypeCharacter;
}

Status Order::buildKey(WORKAREA* wa, const uint8_t* image, uint8_t* out) const {
    DBFAREA* table = wa ? wa->dbf : nullptr;
    if (!table) return Status::error(E_WORKAREA);
    expr::Value v{};
    ImageView view(*table, image);
    Status st = expr::evaluate(m_keyCode.data(), expr::Use::Key, v);
    if (!st.isOk()) return st;
    // Texts may point into the image; they are encoded while it is shown.
    encodeKeyValue(v, m_type, m_keyLength, out);
    return Status::ok();
}

Status Order::passesFor(WORKAREA* wa, const uint8_t* image, bool& passes) const {
    passes = true;
    if (m_forCode.empty()) return Status::ok();
    DBFAREA* table = wa ? wa->dbf : nullptr;
    if (!table) return Status::error(E_WORKAREA);
    ImageView view(*table, image);
    expr::Value v{};
    Status st = expr::evaluate(m_forCode.data(), expr::Use::Condition, v);
    if (!st.isOk()) return st;
    // The condition passes when the evaluated number is non-zero.
    passes = v.number != 0;
    return Status::ok();
}

void Order::dropPages() {
    if (m_cache) m_cache->drop();
}

Status Order::flushPages() {
    if (!m_cache) return Status::ok();
    const IndexError error = m_cache->flush();
    // Flush errors keep their code and gain the file's path.
    return error.isOk() ? Status::ok() : Status::error(error.code, m_bag->path());
}

// The current record and the cached position become 0 (unknown). The cached key count and the
// scope are kept.
void Order::releasePosition() {
    position.release();
    m_currentRecord = 0;
    m_cachedPosition = 0;
}

void Order::clearScope() { position.scope.clear(); }

}  // namespace vcdx::index
