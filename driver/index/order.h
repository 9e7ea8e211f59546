// One open order (a tag of a compound file or the order of a single index
// file): what its header says, its compiled key and FOR expressions, the
// key of a record image, and the state that tree operations and navigation
// keep per order (page cache, position, scope).
#pragma once

#include "index_bag.h"
#include "key_encoding.h"
#include "order_moves.h"
#include "status.h"
#include "vcdx/records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcdx::index {

class PageCache;
class TreeUpdate;

// Key types as VALUE codes (what dbfOrderInfo and the engine see).
inline constexpr uint16_t kKeyTypeCharacter = VT_CHAR;
inline constexpr uint16_t kKeyTypeNumeric = VT_DOUBLE;
inline constexpr uint16_t kKeyTypeDate = VT_DATE;
inline constexpr uint16_t kKeyTypeLogical = VT_LOGICAL;

// Bits of the order's state word that dbfOrderInfo code 15 answers.
inline constexpr uint16_t kStateBit200 = 0x200;
inline constexpr uint16_t kStateBit400 = 0x400;  // from OC_STATE_400 at creation

class Order {
public:
    // Opens the tag whose header lies at `headerOffset` of `bag`: the key
    // expression is compiled against `wa` and evaluated on a blank record
    // for the key type, the FOR expression compiled. 6800 with the tag name
    // when either does not compile (or the key cannot be evaluated); 2101
    // when the header cannot be read. The work area's position is untouched.
    static Status open(IndexBag& bag, uint32_t headerOffset, const std::string& tagName, WORKAREA* wa,
                       std::unique_ptr<Order>& out);
    ~Order();
    Order(const Order&) = delete;
    Order& operator=(const Order&) = delete;

    // The key of the record held in `image` (a whole record image of the
    // order's table) into `out` (keyLength() bytes). Evaluation errors
    // (6800, 7000) are returned.
    Status buildKey(WORKAREA* wa, const uint8_t* image, uint8_t* out) const;
    // Whether the record in `image` passes the FOR condition (true when the
    // order has none).
    Status passesFor(WORKAREA* wa, const uint8_t* image, bool& passes) const;

    // Reads the header again (after a rebuild moved the tag); compiled
    // expressions stay. Drops pages and position.
    Status reload(uint32_t headerOffset);

    // The tag header as last read (root, key length, options, texts).
    TagHeader header() const;

    IndexBag& bag() const { return *m_bag; }
    uint32_t headerOffset() const { return m_headerOffset; }
    uint32_t root() const { return m_root; }
    uint16_t keyLength() const { return m_keyLength; }
    KeyType type() const { return m_type; }
    uint16_t keyTypeCode() const;      // kKeyType*
    uint8_t options() const { return m_options; }
    bool unique() const { return m_unique; }
    bool descending() const { return m_descending; }
    void setDescending(bool on) { m_descending = on; }
    bool custom() const { return m_custom; }
    bool customKeys() const { return m_customKeys; }  // caller-supplied keys (ZRCHAR form)
    bool hasFor() const { return !m_forCode.empty(); }
    const std::string& name() const { return m_name; }
    const std::string& keyText() const { return m_keyText; }
    const std::string& forText() const { return m_forText; }
    const std::vector<uint8_t>& keyCode() const { return m_keyCode; }
    const std::vector<uint8_t>& forCode() const { return m_forCode; }
    uint8_t pad() const { return m_pad; }
    uint16_t number() const { return m_number; }
    void setNumber(uint16_t n) { m_number = n; }
    uint16_t stateBits() const { return m_stateBits; }
    void setStateBits(uint16_t bits) { m_stateBits = bits; }
    // 1 plain, 2 unique, 3 with FOR condition, 4 unique with FOR condition.
    int kind() const { return (m_unique ? 2 : 1) + (hasFor() ? 2 : 0); }

    // --- tree pages (page_cache.h); created with the order
    PageCache& cache() { return *m_cache; }
    // The editor of the tree's keys, kept from one change to the next so
    // that its buffers serve them all (made on first use; the caller sets
    // its tree shape before each use).
    TreeUpdate& updater();
    // Forgets every cached page (another program changed the file).
    void dropPages();
    // Writes the changed cached pages (2500 on failure).
    Status flushPages();

    // --- navigation state
    // Forgets where the order stands: the next move starts from the root.
    void releasePosition();
    // Removes the scope of the order.
    void clearScope();

    // Position and counts kept between navigation calls: 0 = unknown.
    uint32_t m_currentRecord = 0;     // record of the current key
    uint64_t m_cachedKeyCount = 0;    // keys in the order (within the scope)
    uint64_t m_cachedPosition = 0;    // logical position of the current key, from 1
    uint64_t m_forCount = 0;          // keys that passed the FOR condition
    OrderPosition position;           // cursor and scope (order_moves.h)

private:
    Order() = default;
    Status readHeader(uint32_t headerOffset);

    IndexBag* m_bag = nullptr;        // owning file (owned by the order list)
    uint32_t m_headerOffset = 0;
    uint32_t m_root = kNoPage;
    uint16_t m_keyLength = 0;
    KeyType m_type = KeyType::Character;
    uint8_t m_options = 0;
    bool m_unique = false;
    bool m_descending = false;
    bool m_custom = false;
    bool m_customKeys = false;
    std::string m_name;               // upper case, no trailing spaces; empty in a single index file
    std::string m_keyText;
    std::string m_forText;
    std::vector<uint8_t> m_keyCode;   // compiled key expression
    std::vector<uint8_t> m_forCode;   // compiled FOR condition, empty = none
    uint8_t m_pad = ' ';
    uint16_t m_number = 0;            // position in the order list, from 1
    uint16_t m_stateBits = 0;
    std::unique_ptr<PageCache> m_cache;
    std::unique_ptr<TreeUpdate> m_updater;  // after m_cache, which it refers to
};

// A record image shown to the expression evaluator in place of the work
// area's current record, for as long as the object lives.
class ImageView {
public:
    ImageView(DBFAREA& table, const uint8_t* image);
    ~ImageView();
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

private:
    DBFAREA& m_table;
    uint8_t* m_current;
    bool m_loaded;
};

}  // namespace vcdx::index
