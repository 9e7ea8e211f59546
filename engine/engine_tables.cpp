// Whole-table operations of the current area (pack, zap, transfers, the
// cipher), the progress handle, the turbo-read hint and the system
// properties the program asks for.
#include "engine.h"

#include "vcdx/codes.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace vte {
namespace {

// System property codes.
enum : int {
    kPropRecordImage = 65000,
    kPropAreaInUse = 65002,
    kPropShutdown = 65005,
    kPropBufferSize = 65010,
    kPropRawBytes = 65012,
};

constexpr intptr_t kRecordBufferSize = 65536; // the longest record image (65535) and its zero byte
constexpr uint8_t kFieldBinary = 0x04;        // field flag: the bytes are no text
constexpr size_t kPasswordLength = 8;         // characters of a password that count

uint16_t littleEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool sameKind(char a, char b)
{
    return a == b || (a == 'N' && b == 'F') || (a == 'F' && b == 'N');
}

} // namespace

// The binary flag of each field is in the stored field descriptors (byte 18
// of each 32-byte descriptor after the 32-byte header), which the driver
// does not pass on. Unreadable or inconsistent descriptors leave every field
// marked as text: the layout itself came from the driver, which checked it.
bool Engine::readBinaryFlags(Area& area)
{
    char* path = area.text();
    path[0] = '\0';
    VALUE value{};
    value.data.text = path;
    if (!m_driver.calls().info(area.workarea(), 1, &value))
        return false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file)
        return true;
    uint8_t header[32];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return true;
    const uint16_t headerLength = littleEndian16(header + 8);
    std::vector<FieldInfo> fields = area.fields();
    if (headerLength < 32 + 32 * fields.size() + 1)
        return true;
    std::vector<uint8_t> descriptors(32 * fields.size());
    if (!descriptors.empty() && std::fread(descriptors.data(), 1, descriptors.size(), file.get()) != descriptors.size())
        return true;
    for (size_t i = 0; i < fields.size(); ++i) {
        const uint8_t* d = descriptors.data() + 32 * i;
        if (std::strncmp(reinterpret_cast<const char*>(d), fields[i].name, 11) != 0)
            return true;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const char letter = fields[i].letter;
        fields[i].binary = (letter == 'C' || letter == 'M') && (descriptors[32 * i + 18] & kFieldBinary) != 0;
    }
    area.setLayout(std::move(fields), area.recordLength());
    return true;
}

bool Engine::pack()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().pack(area->workarea()));
}

bool Engine::zap()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    return finish(mark, area && m_driver.calls().zap(area->workarea()));
}

bool Engine::copyToArea(int destination, const char* condition)
{
    const uint64_t mark = begin();
    Area* source = currentOrReport();
    if (!source)
        return finish(mark, false);
    Area* target = m_areas.at(destination);
    if (!target || target == source) {
        m_errors.report(E_CHILD_AREA, std::to_string(destination).c_str());
        return finish(mark, false);
    }
    // Fields pair by name and kind; a character field copied into a number
    // would be bytes the number cannot read.
    const auto& from = source->fields();
    const auto& to = target->fields();
    std::vector<DBTRANSPAIR> pairs;
    bool sameLayout = from.size() == to.size() && source->recordLength() == target->recordLength();
    for (size_t d = 0; d < to.size(); ++d) {
        const int s = source->fieldNumber(to[d].name);
        const FieldInfo* field = source->field(s);
        if (sameLayout && (s != static_cast<int>(d) + 1 || field->letter != to[d].letter ||
                           field->width != to[d].width || field->decimals != to[d].decimals))
            sameLayout = false;
        if (field && sameKind(field->letter, to[d].letter))
            pairs.push_back({static_cast<uint16_t>(s), static_cast<uint16_t>(d + 1)});
    }
    if (pairs.empty()) {
        m_errors.report(E_APPEND_NO_FIELDS, nullptr);
        return finish(mark, false);
    }
    // The driver walks the view (filter, query, scope and deleted setting)
    // and tests the condition on each record it passes.
    DBTRANSSCOPE scope{condition && *condition ? condition : nullptr};
    DBTRANSINFO info{};
    info.destination = target->workarea();
    info.scope = &scope;
    info.flags = sameLayout ? TRANS_WHOLE_RECORD : 0;
    info.pairCount = static_cast<uint16_t>(pairs.size());
    info.pairs = pairs.data();
    WORKAREA* wa = source->workarea();
    const DriverCalls& calls = m_driver.calls();
    VALUE recno{};
    int16_t atEnd = 0;
    if (!calls.recno(wa, &recno) || !calls.eof(wa, &atEnd))
        return finish(mark, false);
    bool ok = calls.trans(wa, &info) != 0;
    ok = restoreRecord(*source, recno.data.i32, atEnd != 0) && ok;
    return finish(mark, ok);
}

bool Engine::textTransfer(const char* path, int kind, bool write)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (!path || !*path || (kind != TRANS_TEXT_DELIMITED && kind != TRANS_TEXT_FIXED)) {
        m_errors.report(E_BAD_ADDRESS, path && *path ? "text kind" : "text path");
        return finish(mark, false);
    }
    DBTRANSINFO info{};
    info.textFile = path;
    info.textKind = static_cast<uint16_t>(kind);
    info.flags = write ? TRANS_WRITE_TEXT : 0;
    return finish(mark, m_driver.calls().trans(area->workarea(), &info));
}

bool Engine::setPassword(const char* password)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    // The driver cuts a long password in the buffer it is given; it gets a
    // copy, never the program's text.
    char copy[kPasswordLength + 1] = {};
    const bool given = password && *password;
    if (given)
        std::memcpy(copy, password, strnlen(password, kPasswordLength));
    if (!m_driver.calls().setPassword(area->workarea(), given ? copy : nullptr))
        return finish(mark, false);
    area->setHasPassword(given);
    return finish(mark, true);
}

bool Engine::cipher(bool encrypt)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    // The driver does nothing, and says nothing, without a key.
    if (!area->hasPassword()) {
        m_errors.report(E_PASSWORD_REQUIRED, nullptr);
        return finish(mark, false);
    }
    WORKAREA* wa = area->workarea();
    return finish(mark, encrypt ? m_driver.calls().encrypt(wa) : m_driver.calls().decrypt(wa));
}

int Engine::setTurboRead(int on)
{
    const uint64_t mark = begin();
    Area* area = m_areas.current();
    if (!area)
        return finish(mark, true, 0);
    const int previous = area->turboRead() ? 1 : 0;
    area->setTurboRead(on != 0);
    return finish(mark, true, previous);
}

void* Engine::setGaugeHook(void* handle)
{
    void* previous = m_task.raw()->progressWindow;
    m_task.raw()->progressWindow = handle;
    m_errors.clear();
    return previous;
}

intptr_t Engine::sysProp(int code, intptr_t value)
{
    const uint64_t mark = begin();
    switch (code) {
    case kPropRecordImage: {
        Area* area = currentOrReport();
        if (!area)
            return finish(mark, false, intptr_t{0});
        VALUE image{};
        image.type = VT_CHAR;
        image.data.text = area->image();
        if (!m_driver.calls().getValue(area->workarea(), 0, &image))
            return finish(mark, false, intptr_t{0});
        return finish(mark, true, reinterpret_cast<intptr_t>(area->image()));
    }
    case kPropAreaInUse:
        return finish(mark, true, intptr_t{m_areas.at(static_cast<int>(value)) != nullptr ? 1 : 0});
    case kPropShutdown: {
        const bool ok = closeAll();
        return finish(mark, ok, intptr_t{ok ? 1 : 0});
    }
    case kPropBufferSize:
        return finish(mark, true, kRecordBufferSize);
    case kPropRawBytes: {
        Area* area = currentOrReport();
        const FieldInfo* field = area ? resolveField(*area, static_cast<int>(value), nullptr) : nullptr;
        if (!field)
            return finish(mark, false, intptr_t{0});
        return finish(mark, true, intptr_t{field->letter == 'C' && field->binary ? 1 : 0});
    }
    default:
        m_errors.report(E_SYSPROP_VALUE, std::to_string(code).c_str());
        return finish(mark, false, intptr_t{0});
    }
}

} // namespace vte
