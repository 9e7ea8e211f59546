// Defining and creating a table: dbfNew, dbfSetFieldExtent, dbfAddField,
// dbfCreate, dbfRelease.
#include "dbf_area.h"

#include "vcdx/codes.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace vcdx {
namespace {

struct StoredForm {
    char letter;
    uint16_t width;
    uint16_t decimals;
};

// The definition table: what each requested type is stored as. False for
// types that cannot be defined (2800).
bool storedForm(const DBFIELDINFO& in, uint16_t width, StoredForm& out) {
    switch (in.type) {
    case FT_CHARACTER:
        // Character widths above 32767 are cut down to 32767; a zero width never gets here, since
        // addField passes 1 in its place.
        out = {'C', static_cast<uint16_t>(width > 32767 ? 32767 : width), 0};
        return true;
    case FT_NUMERIC: {
        // Numeric widths stop at 19, and the decimals always leave room for the point and one
        // digit before it: width 5 with 4 decimals stores 3 (5 - 2), and width 2 or less stores
        // none.
        const uint16_t w = width > 19 ? 19 : width;
        uint16_t d = in.decimals;
        if (w <= 2) d = 0;
        else if (d >= w - 1) d = static_cast<uint16_t>(w - 2);
        out = {'N', w, d};
        return true;
    }
    case FT_DATE:
        // A width of 3 asks for the 3-byte variable date, which this build
        // does not write.
        if (width == 3) return false;
        // Dates, logicals and memos take their fixed widths whatever width was asked for.
        out = {'D', 8, 0};
        return true;
    case FT_LOGICAL: out = {'L', 1, 0}; return true;
    case FT_MEMO: out = {'M', 10, 0}; return true;
    default:
        // Variable ("V") fields are read from others' files but not defined
        // here: their continuation blocks need the memo file's allocator.
        return false;
    }
}

// Drops the whole definition; with dbf null, the later define calls answer with the work-area
// error.
void releaseArea(WORKAREA* wa) {
    DBFAREA::destroy(wa->dbf);
    wa->dbf = nullptr;
}

}  // namespace

Status defineTable(WORKAREA* wa, const DBOPENINFO& info) {
    if (!wa) return Status::silent();
    DBFAREA* area = nullptr;
    Status st = startArea(wa, info.alias, area);
    if (!st.isOk()) return st;
    const std::string path = withDefaultExtension(info.fileName, ".DBF");
    // The test is `>=` because the terminating zero copied below needs one more byte of m_path.
    if (path.size() >= sizeof area->m_path) {
        DBFAREA::destroy(area);
        return Status::error(E_FILE_CREATE, path);
    }
    std::memcpy(area->m_path, path.c_str(), path.size() + 1);
    area->m_recno = 1;
    // Nothing is on disk yet, so the new area starts at record 1 and at end of file.
    area->m_eof = true;
    wa->dbf = area;
    if (VCDX_TASKSTATE* ts = taskState()) ts->currentArea = info.area;
    return Status::ok();
}

Status setFieldExtent(WORKAREA* wa, uint16_t count) {
    if (!wa || !wa->dbf) return Status::error(E_WORKAREA);
    // The field extent can only change until createTable has given the area its file.
    if (wa->dbf->m_file) return Status::error(E_FIELD_TO_EXISTING);
    Status st = wa->dbf->reserveFields(count);
    if (st.isOk()) wa->fieldExtent = count;
    return st;
}

Status addField(WORKAREA* wa, DBFIELDINFO& in, int16_t& answer) {
    // The answer is 1 for a general failure, 2 when the table already exists and 0 once the field
    // is added.
    answer = 1;
    if (!wa || !wa->dbf) return Status::error(E_WORKAREA);
    DBFAREA& t = *wa->dbf;
    if (t.m_file) {
        answer = 2;
        return Status::error(E_FIELD_TO_EXISTING);
    }
    if (!t.m_fields) return Status::error(E_FIELD_EXTENT_UNDEFINED);
    if (t.m_fieldCount >= t.m_fieldExtent) return Status::error(E_FIELD_EXTENT_EXCEEDED);
    FieldEntry f{};
    const char* name = in.name ? in.name : "";
    if (!name[0]) return Status::error(E_FIELD_NAME_CHARS);
    // Only the first 10 bytes are checked and kept, in upper case, so a longer name is cut off; f
    // starts zeroed, so a shorter name stays terminated.
    for (std::size_t k = 0; k < 10 && name[k]; ++k) {
        const unsigned char c = static_cast<unsigned char>(name[k]);
        if (!isNameChar(c)) return Status::error(E_FIELD_NAME_CHARS);
        f.name[k] = static_cast<char>(std::toupper(c));
    }
    StoredForm form{};
    if (!storedForm(in, in.width == 0 ? 1 : in.width, form)) return Status::error(E_REPLACE_TYPE);
    f.type = form.letter;
    f.width = form.width;
    f.decimals = form.decimals;
    // The stored width and decimals go back to the caller, who sees what was actually defined.
    in.width = form.width;
    in.decimals = form.decimals;
    t.m_fields[t.m_fieldCount++] = f;
    answer = 0;
    return Status::ok();
}

Status releaseTable(WORKAREA* wa) {
    if (!wa) return Status::silent();
    // Only a definition that was never created can be released; the engine block goes with it.
    if (wa->dbf && wa->dbf->m_file) return Status::error(E_CREATE);
    releaseArea(wa);
    if (wa->engineBlock) {
        engineFree(wa->engineBlock);
        wa->engineBlock = nullptr;
    }
    return Status::ok();
}

Status createTable(WORKAREA* wa) {
    if (!wa || !wa->dbf) return Status::error(E_WORKAREA);
    DBFAREA& t = *wa->dbf;
    if (t.m_file) return Status::error(E_CREATE);
    // Every failure from here on drops the whole definition, so the table has to be defined again
    // with defineTable before another try.
    auto fail = [wa](Status st) {
        releaseArea(wa);
        return st;
    };
    if (t.m_fieldCount == 0) return fail(Status::error(E_CREATE));
    // Every pair is compared on the full 11 bytes, and the error names the later of the two equal
    // fields.
    for (uint16_t i = 0; i < t.m_fieldCount; ++i)
        for (uint16_t j = i + 1; j < t.m_fieldCount; ++j)
            if (std::strncmp(t.m_fields[i].name, t.m_fields[j].name, 11) == 0)
                return fail(Status::error(E_FIELD_NAME_DUPLICATE, t.m_fields[j].name));

    // Byte 0 of a record is its status byte, so the fields start at 1: a 10-byte C field and a
    // 5-byte N field sit at offsets 1 and 11, giving a record length of 16.
    uint32_t offset = 1;
    bool hasMemo = false;
    for (uint16_t i = 0; i < t.m_fieldCount; ++i) {
        FieldEntry& f = t.m_fields[i];
        f.offset = static_cast<uint16_t>(offset);
        offset += f.width;
        if (offset - 1 > kMaxRecordLength) return fail(Status::error(E_RECORD_LENGTH));
        hasMemo = hasMemo || f.type == 'M';
    }
    const uint16_t recordLength = static_cast<uint16_t>(offset);
    // A 32-byte header, 32 bytes per descriptor and one end byte: two fields give 97, and the
    // image has one more byte for the end-of-file mark.
    const uint32_t headerLength = 32u * t.m_fieldCount + 33u;
    if (headerLength > kMaxHeaderLength) return fail(Status::error(E_RECORD_LENGTH));
    std::vector<uint8_t> image(headerLength + 1, 0);
    image[0] = hasMemo ? kVersionMemo : kVersionPlain;
    stampToday(image.data());
    putLe32(image.data() + 4, 0);
    putLe16(image.data() + 8, static_cast<uint16_t>(headerLength));
    putLe16(image.data() + 10, recordLength);
    for (uint16_t i = 0; i < t.m_fieldCount; ++i)
        writeDescriptor(t.m_fields[i], image.data() + kHeaderSize + i * kDescriptorSize);
    image[headerLength - 1] = kHeaderEnd;
    image[headerLength] = kFileEnd;

    OpenRequest request{t.m_path, OpenKind::Replace, false, false, true};
    FileHandle file = nullptr;
    // The file is created with Replace, so an existing file of that name is overwritten.
    if (!openFile(request, file).isOk()) return fail(Status::error(E_FILE_CREATE, t.m_path));
    if (!file->write(0, image.data(), image.size())) {
        const std::string path = t.m_path;
        (void)closeFile(file);
        return fail(Status::error(E_WRITE, path));
    }
    if (hasMemo) {
        const VCDX_TASKSTATE* ts = taskState();
        // The memo file goes beside the table as it was opened, with the task's block size, or 0
        // when there is no task state.
        Status made = createMemoFile(memoPathFor(file->path()), ts ? ts->memoBlockSize : 0);
        if (!made.isOk()) {
            (void)closeFile(file);
            return fail(made);
        }
    }
    Status st = t.allocateRecord(recordLength);
    if (!st.isOk()) {
        (void)closeFile(file);
        return fail(st);
    }
    // The area takes the file only after the header, the memo file and the record buffer have all
    // succeeded, so no failure leaves a half-made area.
    t.m_file = file;
    std::memcpy(t.m_header, image.data(), kHeaderSize);
    std::snprintf(t.m_path, sizeof t.m_path, "%s", file->path().c_str());
    t.m_headerLength = static_cast<uint16_t>(headerLength);
    // A new table holds no records, so the count is already known and needs no read.
    t.m_count = 0;
    t.m_countKnown = true;
    t.m_recno = 1;
    t.m_eof = true;
    t.m_bof = true;
    t.m_loaded = true;
    return Status::ok();
}

}  // namespace vcdx
