// Writing records to delimited and fixed-width text files and appending the
// lines of such files as records (the formats are drawn in text_transfer.h).
#include "text_transfer.h"

#include "number_text.h"
#include "os/file.h"
#include "progress_window.h"
#include "vcdx/codes.h"
#include "vcdx/entry.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vcdx {
namespace {

constexpr std::size_t kWriteBuffer = 64514; // bytes gathered before each write
constexpr std::size_t kReadPiece = 64512;   // bytes read at once; also the longest line kept
constexpr uint8_t kTextEnd = 0x1A;

// The text file being written, through one buffer so that a record costs
// no system call.
class TextSink {
public:
    Status create(const char* path) {
        m_path = path;
        m_file = os::File::open(path, os::Disposition::CreateNew, os::Share::Exclusive, false);
        if (!m_file) return Status::error(E_FILE_CREATE, path);
        m_buffer.reserve(kWriteBuffer);
        return Status::ok();
    }
    // Makes room for a line of at most `longest` bytes.
    Status roomFor(std::size_t longest) {
        return m_buffer.size() + longest > kWriteBuffer ? drain() : Status::ok();
    }
    std::string& buffer() { return m_buffer; }
    Status drain() {
        if (m_buffer.empty()) return Status::ok();
        if (!m_file->writeAt(m_offset, m_buffer.data(), m_buffer.size())) return Status::error(E_WRITE, m_path);
        m_offset += m_buffer.size();
        m_buffer.clear();
        return Status::ok();
    }

private:
    std::unique_ptr<os::File> m_file;
    std::string m_path;
    std::string m_buffer;
    uint64_t m_offset = 0;
};

void appendDelimited(const DBFAREA& t, std::string& out) {
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i) {
        const FieldEntry& f = *const_cast<DBFAREA&>(t).field(i);
        if (!holdsPlainBytes(f.type)) continue;
        const char* raw = reinterpret_cast<const char*>(t.m_current + f.offset);
        std::size_t begin = 0;
        std::size_t end = f.width;
        switch (f.type) {
        case 'C':
            while (end > 0 && raw[end - 1] == ' ') --end;
            out += '"';
            out.append(raw, end);
            out += '"';
            break;
        case 'L':
            out += raw[0] == ' ' ? 'F' : raw[0];
            break;
        case 'D':
            out.append(raw, end);
            break;
        default: // N and F
            while (begin < end && raw[begin] == ' ') ++begin;
            out.append(raw + begin, end - begin);
            break;
        }
        out += ',';
    }
    out += "\r\n";
}

void appendFixed(const DBFAREA& t, std::string& out) {
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i) {
        const FieldEntry& f = *const_cast<DBFAREA&>(t).field(i);
        if (holdsPlainBytes(f.type)) out.append(reinterpret_cast<const char*>(t.m_current + f.offset), f.width);
    }
    out += "\r\n";
}

// The longest line a record can make in `kind`.
std::size_t longestLine(DBFAREA& t, uint16_t kind) {
    std::size_t n = 2;
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i) {
        const FieldEntry& f = *t.field(i);
        if (holdsPlainBytes(f.type)) n += f.width + (kind == TRANS_TEXT_DELIMITED ? 3u : 0u);
    }
    return n;
}

// --- reading

// Puts one value into a field of the blank record being filled.
void storeValue(DBFAREA& t, const FieldEntry& f, const uint8_t* value, std::size_t length) {
    uint8_t* raw = t.m_current + f.offset;
    if (f.type == 'N' || f.type == 'F') {
        const char* text = reinterpret_cast<const char*>(value);
        std::size_t begin = 0;
        std::size_t end = length;
        while (begin < end && text[begin] == ' ') ++begin;
        while (end > begin && text[end - 1] == ' ') --end;
        if (begin == end) return; // an empty number stays blank, as it was written
        const int decimals = std::min<int>({f.decimals, 15, f.width - 1});
        formatNumber(parseNumber(text + begin, end - begin), f.width, decimals, reinterpret_cast<char*>(raw));
        return;
    }
    std::memcpy(raw, value, std::min<std::size_t>(length, f.width));
}

// The fields that take values, in order.
std::vector<const FieldEntry*> valueFields(DBFAREA& t) {
    std::vector<const FieldEntry*> out;
    for (uint16_t i = 1; i <= t.m_fieldCount; ++i)
        if (holdsPlainBytes(t.field(i)->type)) out.push_back(t.field(i));
    return out;
}

void fillDelimited(DBFAREA& t, const std::vector<const FieldEntry*>& fields, const uint8_t* line, std::size_t n) {
    std::size_t pos = 0;
    std::size_t next = 0; // field receiving the next value
    while (pos <= n && next < fields.size()) {
        const uint8_t* value = line + pos;
        std::size_t length = 0;
        if (pos < n && line[pos] == '"') {
            // The value ends at the first quote that stands before a comma
            // or the end of the line; without one it runs to the end.
            std::size_t close = pos + 1;
            while (close < n && !(line[close] == '"' && (close + 1 == n || line[close + 1] == ','))) ++close;
            value = line + pos + 1;
            length = close - pos - 1;
            pos = close < n ? close + 2 : n + 1;
        } else {
            std::size_t comma = pos;
            while (comma < n && line[comma] != ',') ++comma;
            length = comma - pos;
            pos = comma + 1;
        }
        storeValue(t, *fields[next++], value, length);
        if (pos == n) break; // a final comma starts no further value
    }
}

void fillFixed(DBFAREA& t, const std::vector<const FieldEntry*>& fields, const uint8_t* line, std::size_t n) {
    std::size_t pos = 0;
    for (const FieldEntry* f : fields) {
        if (pos >= n) break;
        const std::size_t take = std::min<std::size_t>(f->width, n - pos);
        std::memcpy(t.m_current + f->offset, line + pos, take);
        pos += take;
    }
}

// The text file being read, line by line through pieces of kReadPiece
// bytes. Lines end at LF (a CR before it is dropped); a 0x1A byte ends the
// text; a line longer than a piece keeps its first kReadPiece bytes.
class TextSource {
public:
    Status open(const char* path) {
        m_file = os::File::open(path, os::Disposition::OpenExisting, os::Share::Shared, true);
        if (!m_file) return Status::error(E_FILE_OPEN, path);
        auto size = m_file->size();
        if (!size) return Status::error(E_READ, path);
        if (*size == 0) return Status::error(E_SEEK_ZERO, path);
        m_path = path;
        m_buffer.resize(kReadPiece);
        return Status::ok();
    }
    void rewind() {
        m_offset = 0;
        m_begin = m_end = 0;
        m_ended = false;
        m_skipToLineEnd = false;
    }
    // The next line in `line`/`length`; false at the end of the text.
    Status next(const uint8_t*& line, std::size_t& length, bool& got) {
        got = false;
        for (;;) {
            if (m_ended && m_begin >= m_end) return Status::ok();
            const uint8_t* start = m_buffer.data() + m_begin;
            const std::size_t held = m_end - m_begin;
            const void* lf = std::memchr(start, '\n', held);
            const void* stop = std::memchr(start, kTextEnd, lf ? static_cast<const uint8_t*>(lf) - start : held);
            if (stop) {
                m_ended = true;
                m_end = m_begin + static_cast<std::size_t>(static_cast<const uint8_t*>(stop) - start);
                continue;
            }
            if (lf || m_ended || held == m_buffer.size()) {
                const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - start) : held;
                line = start;
                length = n > 0 && start[n - 1] == '\r' ? n - 1 : n;
                m_begin += lf ? n + 1 : n;
                if (!lf && !m_ended) m_skipToLineEnd = true;
                got = true;
                return Status::ok();
            }
            Status st = refill();
            if (!st.isOk()) return st;
        }
    }

private:
    Status refill() {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
        auto got = m_file->readAt(m_offset, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (!got) return Status::error(E_READ, m_path);
        m_offset += *got;
        m_end += *got;
        if (*got == 0) m_ended = true;
        if (m_skipToLineEnd) {
            // The rest of an over-long line goes unread.
            const void* lf = std::memchr(m_buffer.data(), '\n', m_end);
            const void* stop = std::memchr(m_buffer.data(), kTextEnd, m_end);
            if (stop && (!lf || stop < lf)) {
                m_ended = true;
                m_begin = m_end = 0;
            } else if (lf) {
                m_begin = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - m_buffer.data()) + 1;
                m_skipToLineEnd = false;
            } else {
                m_begin = m_end;
            }
        }
        return Status::ok();
    }

    std::unique_ptr<os::File> m_file;
    std::string m_path;
    std::vector<uint8_t> m_buffer;
    uint64_t m_offset = 0;      // file offset of the next read
    std::size_t m_begin = 0;    // unread bytes are m_buffer[m_begin, m_end)
    std::size_t m_end = 0;
    bool m_ended = false;       // the file or the text ended
    bool m_skipToLineEnd = false;
};

}  // namespace

Status writeTextFile(DBFAREA& t, const char* path, uint16_t kind, const RecordCondition& condition) {
    if (!path) return Status::error(E_BAD_ADDRESS);
    TextSink sink;
    Status st = sink.create(path);
    if (!st.isOk()) return st;
    WORKAREA* wa = t.m_workarea;
    // The entry points move in the current order and through the filter;
    // each reports its own failure.
    if (!dbfGoTop(wa)) return Status::silent();
    st = t.refreshCount();
    if (!st.isOk()) return st;
    const uint32_t count = t.count();
    const std::size_t longest = longestLine(t, kind);
    ProgressWindow progress;
    uint32_t done = 0;
    while (!t.m_eof) {
        bool passes = true;
        st = t.ensureLoaded();
        if (st.isOk()) st = condition.test(passes);
        if (st.isOk() && passes) st = sink.roomFor(longest);
        if (!st.isOk()) return st;
        if (passes) {
            if (kind == TRANS_TEXT_DELIMITED) appendDelimited(t, sink.buffer());
            else appendFixed(t, sink.buffer());
        }
        progress.report(++done, count);
        if (!dbfSkipFilter(wa, 1)) return Status::silent();
    }
    sink.buffer() += static_cast<char>(kTextEnd);
    st = sink.drain();
    progress.finish();
    return st;
}

Status readTextFile(DBFAREA& t, const char* path, uint16_t kind) {
    if (!path) return Status::error(E_BAD_ADDRESS);
    if (t.m_readOnly) return Status::error(E_READ_ONLY);
    TextSource source;
    Status st = source.open(path);
    if (!st.isOk()) return st;
    ProgressWindow progress;
    uint64_t lines = 0;
    const uint8_t* line = nullptr;
    std::size_t length = 0;
    bool got = false;
    if (progress.active()) {
        for (st = source.next(line, length, got); st.isOk() && got; st = source.next(line, length, got)) ++lines;
        if (!st.isOk()) return st;
        source.rewind();
    }
    const std::vector<const FieldEntry*> fields = valueFields(t);
    uint64_t done = 0;
    for (st = source.next(line, length, got); st.isOk() && got; st = source.next(line, length, got)) {
        progress.report(++done, lines);
        if (length == 0) continue;
        st = t.append(0);
        if (!st.isOk()) return st;
        t.keepSaved();
        if (kind == TRANS_TEXT_DELIMITED) fillDelimited(t, fields, line, length);
        else fillFixed(t, fields, line, length);
        st = t.goHot();
        if (!st.isOk()) return st;
    }
    if (st.isOk()) st = t.flush();
    progress.finish();
    return st;
}

}  // namespace vcdx
