// The work area's password, the cipher hooks of the record and memo paths,
// and dbfEncryptDbf / dbfDecryptDbf.
#include "table_cipher.h"

#include "cipher.h"
#include "memo_text.h"
#include "progress_window.h"
#include "vcdx/codes.h"

#include <vector>

namespace vcdx {
namespace {

bool hasKey(const DBFAREA& t) { return t.m_workarea && t.m_workarea->encrypted == 1; }

// Orders stand aside while a whole table is rewritten: nothing in a key
// changes, and every record must be written even when its image compares
// equal to the one read.
class OrdersAside {
public:
    OrdersAside(DBFAREA& t) : m_table(t), m_wa(*t.m_workarea) {
        m_orderCount = m_wa.orderCount;
        m_currentOrder = m_wa.currentOrder;
        m_orders = t.m_orders;
        m_current = t.m_currentOrder;
        m_wa.orderCount = 0;
        m_wa.currentOrder = 0;
        t.m_orders = nullptr;
        t.m_currentOrder = nullptr;
    }
    ~OrdersAside() {
        m_wa.orderCount = m_orderCount;
        m_wa.currentOrder = m_currentOrder;
        m_table.m_orders = m_orders;
        m_table.m_currentOrder = m_current;
    }
    OrdersAside(const OrdersAside&) = delete;
    OrdersAside& operator=(const OrdersAside&) = delete;

private:
    DBFAREA& m_table;
    WORKAREA& m_wa;
    uint16_t m_orderCount = 0;
    uint16_t m_currentOrder = 0;
    OrderList* m_orders = nullptr;
    void* m_current = nullptr;
};

// Rewrites the text memos of the current record (just read, deciphered
// when it was enciphered) in their own blocks: deciphered when the record
// was enciphered, then enciphered when `toCipher`. The length never
// changes, so each text stays where it is and the memo file does not grow.
Status rewriteMemoTexts(DBFAREA& t, bool toCipher) {
    const bool wasCiphered = isEncipheredStatus(t.m_current[0]);
    std::vector<uint8_t> data;
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i) {
        const FieldEntry& f = *t.field(i);
        if (f.type != 'M') continue;
        uint32_t block = 0;
        Status st = t.memoAt(f, block);
        if (!st.isOk()) return st;
        if (block == 0) continue;
        MemoFile::Located where;
        st = t.m_memo.locate(block, where);
        if (!st.isOk()) return st;
        if (!where.present || where.length == 0) continue;
        st = t.m_memo.readData(block, where.length, data);
        if (!st.isOk()) return st;
        uint32_t blobLength = 0;
        const MemoKind kind = classifyMemo(data.data(), data.size(), blobLength);
        if (kind == MemoKind::Picture || kind == MemoKind::Blob) continue;
        if (wasCiphered) decipher(t.m_workarea->key, data.data(), data.size());
        if (toCipher) encipher(t.m_workarea->key, data.data(), data.size());
        st = t.m_memo.overwrite(block, data.data(), static_cast<uint32_t>(data.size()));
        if (!st.isOk()) return st;
    }
    return Status::ok();
}

Status rewriteTable(DBFAREA& t, bool toCipher) {
    WORKAREA& wa = *t.m_workarea;
    if (t.m_readOnly) return Status::error(E_READ_ONLY);
    if (!hasKey(t)) return Status::silent();
    Status st = t.flush();
    if (!st.isOk()) return st;
    if (t.m_locks.lockFile(t, wa) != LockOutcome::Held) return Status::error(E_RECORD_LOCKED);
    const uint32_t position = t.m_recno;
    const bool memos = (t.m_header[0] & 0x80) != 0;
    ProgressWindow progress;
    {
        OrdersAside aside(t);
        st = t.refreshCount();
        const uint32_t count = t.count();
        for (uint32_t r = 1; st.isOk() && r <= count; ++r) {
            st = t.go(r);
            if (st.isOk() && memos) st = rewriteMemoTexts(t, toCipher);
            if (!st.isOk()) break;
            t.keepSaved();
            t.m_hot = true;
            // The flag alone decides how writeRecord stores the image.
            wa.encrypted = toCipher ? 1 : 0;
            st = t.writeRecord();
            wa.encrypted = 1;
            progress.report(r, count);
        }
    }
    if (st.isOk()) {
        uint8_t& version = t.m_header[0];
        if (toCipher) version = version == kVersionMemo ? kVersionCipherMemo : version == kVersionPlain ? kVersionCipher : version;
        else version = version == kVersionCipherMemo ? kVersionMemo : version == kVersionCipher ? kVersionPlain : version;
        st = t.refreshCount();
        if (st.isOk()) {
            stampToday(t.m_header);
            putLe32(t.m_header + 4, t.count());
            if (!t.m_file->write(0, t.m_header, 8)) st = Status::errorByCode(E_WRITE);
            t.m_appended = false;
        }
        // A table left half done keeps its key, so that both kinds of
        // records still read; done, a deciphered table needs none.
        if (st.isOk() && !toCipher) wa.encrypted = 0;
    }
    progress.finish();
    (void)t.m_locks.releaseAll(t, wa);
    keepFirst(st, t.go(position));
    return st;
}

}  // namespace

void openLoadedRecord(DBFAREA& t) {
    if (isEncipheredStatus(t.m_current[0]) && hasKey(t)) decipher(t.m_workarea->key, t.m_current + 1, t.m_recordLength - 1u);
}

bool sealRecord(DBFAREA& t, uint8_t* image) {
    const bool deleted = image[0] == '*' || image[0] == 'D';
    if (!hasKey(t)) {
        image[0] = deleted ? '*' : ' ';
        return false;
    }
    image[0] = deleted ? 'D' : 'E';
    encipher(t.m_workarea->key, image + 1, t.m_recordLength - 1u);
    return true;
}

void closeWrittenRecord(DBFAREA& t, uint8_t* image) { decipher(t.m_workarea->key, image + 1, t.m_recordLength - 1u); }

void openMemoText(DBFAREA& t, uint8_t* text, std::size_t length) {
    if (hasKey(t) && isEncipheredStatus(t.m_current[0])) decipher(t.m_workarea->key, text, length);
}

void sealMemoText(DBFAREA& t, uint8_t* text, std::size_t length) {
    if (hasKey(t)) encipher(t.m_workarea->key, text, length);
}

Status setPassword(DBFAREA& t, const char* password) {
    WORKAREA& wa = *t.m_workarea;
    // A change not yet written belongs to the key it was made under.
    Status st = t.flush();
    if (!st.isOk()) return st;
    if (!password) {
        wa.encrypted = 0;
    } else {
        deriveCipherKey(password, wa.key);
        wa.encrypted = 1;
    }
    if (t.m_eof) return Status::ok();
    t.m_loaded = false;
    return t.loadRecord();
}

Status encipherTable(DBFAREA& t) { return rewriteTable(t, true); }
Status decipherTable(DBFAREA& t) { return rewriteTable(t, false); }

}  // namespace vcdx
