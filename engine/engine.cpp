// The engine's driver handling and work-area operations: loading the driver,
// opening, creating, selecting and closing tables.
#include "engine.h"

#include "services.h"
#include "vcdx/codes.h"

#include <cstring>

namespace vte {
namespace {

constexpr const char* kEngineVersion = "vte3032 0.1";
constexpr const char* kCreateDefinitionFailed = "definition";

uint16_t fieldType(char letter)
{
    switch (letter) {
    case 'C': case 'c': return FT_CHARACTER;
    case 'N': case 'n': case 'F': case 'f': return FT_NUMERIC;
    case 'D': case 'd': return FT_DATE;
    case 'L': case 'l': return FT_LOGICAL;
    case 'M': case 'm': return FT_MEMO;
    default: return UINT16_MAX;
    }
}

// Widths the format fixes; the caller's value is ignored for them so that a
// stray width of 3 cannot turn a date into a variable field.
int fixedWidth(uint16_t type, int given)
{
    switch (type) {
    case FT_DATE: return 8;
    case FT_LOGICAL: return 1;
    case FT_MEMO: return 10;
    default: return given < 0 ? 0 : (given > 65535 ? 65535 : given);
    }
}

} // namespace

Engine& Engine::instance()
{
    // Never destroyed: its destructor would call into a driver whose own
    // statics may already be gone at exit.
    static Engine* engine = new Engine();
    return *engine;
}

bool Engine::loadDriver(const char* nameOrPath)
{
    const uint64_t mark = begin();
    if (m_areas.anyOpen()) {
        m_errors.report(E_DLL_LOAD, "tables are open");
        return finish(mark, false);
    }
    const std::string name = nameOrPath ? nameOrPath : "";
    if (m_driver.loaded() && name == m_driverName)
        return finish(mark, true);
    m_driverName = name;
    m_version.clear();
    m_driver.unload();
    m_errors.setMessageLookup(nullptr);
    return finish(mark, ensureDriver());
}

bool Engine::ensureDriver()
{
    if (m_driver.loaded())
        return true;
    // No exit hook closes forgotten tables: the driver's own statics may be
    // gone by the time any hook of ours runs (they are made on first use,
    // after any registration we could do), and closing then would touch
    // freed memory. Programs close their tables (zr_CloseAll) at shutdown.
    return m_driver.load(m_driverName, serviceTable(), m_errors);
}

const char* Engine::version()
{
    const uint64_t mark = begin();
    if (!ensureDriver()) {
        finish(mark, false);
        return "";
    }
    if (m_version.empty()) {
        WORKAREA probe{};
        char name[64] = {};
        if (m_driver.calls().sysName(&probe, name))
            m_version = std::string(kEngineVersion) + " (" + std::string(name, strnlen(name, sizeof name - 1)) + ")";
        else
            m_version = kEngineVersion;
    }
    return finish(mark, true, m_version.c_str());
}

int Engine::use(const char* path, const char* alias, int mode, int driverType)
{
    const uint64_t mark = begin();
    if (!ensureDriver())
        return finish(mark, false, 0);
    if (!path || !*path) {
        m_errors.report(E_BAD_ADDRESS, "path");
        return finish(mark, false, 0);
    }
    if (mode < ZR_SHARED || mode > ZR_EXCLUSIVE) {
        m_errors.report(E_OPEN_MODE, nullptr);
        return finish(mark, false, 0);
    }
    // 0 lets the engine choose by the file; this driver is the only one.
    if (driverType != ZR_DRIVER_CDX && driverType != 0) {
        m_errors.report(E_RDE_TYPE, std::to_string(driverType).c_str());
        return finish(mark, false, 0);
    }
    const int number = m_areas.firstFree();
    if (number == 0) {
        m_errors.report(E_MAX_FILES, nullptr);
        return finish(mark, false, 0);
    }
    const std::string chosen = alias && *alias ? std::string(alias) : m_areas.freeAliasFor(path);
    Area& area = m_areas.attach(number);
    DBOPENINFO info{};
    info.area = static_cast<uint16_t>(number);
    info.fileName = path;
    info.alias = chosen.c_str();
    // Read-only opens share the file: reading never needs to keep others out.
    info.shared = mode != ZR_EXCLUSIVE;
    info.readOnly = mode == ZR_READONLY;
    area.workarea()->lockScheme = m_lockScheme;
    // The driver asks for the production index (service 15) inside dbfOpen
    // for the current area, so the new area is current from here on.
    const uint16_t previous = m_task.currentArea();
    m_task.setCurrentArea(static_cast<uint16_t>(number));
    m_productionFailed = false;
    auto giveUp = [&](bool opened) {
        if (opened)
            m_driver.calls().close(area.workarea());
        m_areas.detach(number);
        m_task.setCurrentArea(previous);
        return finish(mark, false, 0);
    };
    if (!m_driver.calls().open(area.workarea(), &info))
        return giveUp(false);
    // A table whose compound index could not be opened is not opened for
    // changes: they would leave the index's keys stale on disk. Reading
    // goes on without the index.
    if ((m_productionFailed && mode != ZR_READONLY) || !readLayout(area) || !readBinaryFlags(area))
        return giveUp(true);
    return finish(mark, true, number);
}

bool Engine::openProductionIndex()
{
    Area* area = m_areas.current();
    if (!area || !area->workarea()->dbf) {
        m_productionFailed = true;
        return false;
    }
    DBORDERINFO info{};
    area->setTagsKnown(false);
    if (!m_driver.calls().orderListAdd(area->workarea(), &info)) {
        m_productionFailed = true;
        return false;
    }
    return true;
}

bool Engine::readLayout(Area& area)
{
    const DriverCalls& calls = m_driver.calls();
    WORKAREA* wa = area.workarea();
    char alias[16] = {};
    if (!calls.alias(wa, alias))
        return false;
    area.setAlias(std::string(alias, strnlen(alias, 11)));

    uint16_t count = 0;
    if (!calls.fieldCount(wa, &count))
        return false;
    VALUE length{};
    if (!calls.info(wa, 4, &length))
        return false;
    const uint32_t recordLength = static_cast<uint32_t>(length.data.i32);

    std::vector<FieldInfo> fields(count);
    for (uint16_t i = 0; i < count; ++i) {
        FieldInfo& field = fields[i];
        char name[16] = {};
        // dbfFieldName leaves the driver's field entry in lastField: it keeps
        // the letter as stored (F, G and others), which no VALUE type tells.
        if (!calls.fieldName(wa, static_cast<uint16_t>(i + 1), name) || !wa->lastField)
            return false;
        const auto* entry = static_cast<const DBFIELDENTRY*>(wa->lastField);
        std::memset(field.name, 0, sizeof field.name);
        std::memcpy(field.name, name, strnlen(name, 10));
        field.letter = entry->type;
        field.decimals = entry->decimals;
        field.offset = entry->offset;
        field.width = entry->width;
        field.binary = false;
    }
    // Widths follow from the offsets, which the driver keeps for every type;
    // the Length item is not set for memo values.
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t end = i + 1 < count ? fields[i + 1].offset : recordLength;
        if (fields[i].offset < 1 || end <= fields[i].offset || end > recordLength) {
            m_errors.report(E_DBF_FORMAT, fields[i].name);
            return false;
        }
        fields[i].width = static_cast<uint16_t>(end - fields[i].offset);
    }
    area.setLayout(std::move(fields), recordLength);
    return true;
}

int Engine::select(int area)
{
    const uint64_t mark = begin();
    const int previous = m_task.currentArea();
    if (area == 0) {
        const int free = m_areas.firstFree();
        if (free == 0) {
            m_errors.report(E_MAX_FILES, nullptr);
            return finish(mark, false, previous);
        }
        area = free;
    }
    if (area < 1 || area > WorkAreas::kCount) {
        m_errors.report(E_WORKAREA, std::to_string(area).c_str());
        return finish(mark, false, previous);
    }
    m_task.setCurrentArea(static_cast<uint16_t>(area));
    return finish(mark, true, previous);
}

int Engine::workArea(const char* alias)
{
    const uint64_t mark = begin();
    if (!alias)
        return finish(mark, true, static_cast<int>(m_task.currentArea()));
    return finish(mark, true, m_areas.findAlias(alias));
}

bool Engine::closeArea(int number)
{
    Area* area = m_areas.at(number);
    if (!area)
        return true;
    dropCompiled();
    const bool ok = m_driver.calls().close(area->workarea()) != 0;
    // A close that failed part way still hands the table back (the driver
    // frees it either way); only a table the driver kept stays listed.
    if (area->workarea()->dbf == nullptr)
        m_areas.detach(number);
    return ok;
}

bool Engine::close()
{
    const uint64_t mark = begin();
    const int number = m_task.currentArea();
    if (!m_areas.at(number)) {
        m_errors.report(E_WORKAREA, nullptr);
        return finish(mark, false);
    }
    return finish(mark, closeArea(number));
}

bool Engine::closeAll()
{
    const uint64_t mark = begin();
    bool ok = true;
    for (int n = 1; n <= WorkAreas::kCount; ++n)
        ok = closeArea(n) && ok;
    return finish(mark, ok);
}

bool Engine::create(const char* path, const ZR_FIELDDEF* fields, int count)
{
    const uint64_t mark = begin();
    if (!ensureDriver())
        return finish(mark, false);
    if (!path || !*path || count < 0 || (count > 0 && !fields)) {
        m_errors.report(E_BAD_ADDRESS, "create");
        return finish(mark, false);
    }
    for (int i = 0; i < count; ++i) {
        if (!fields[i].name || fieldType(fields[i].type) == UINT16_MAX) {
            m_errors.report(E_REPLACE_TYPE, fields[i].name ? fields[i].name : kCreateDefinitionFailed);
            return finish(mark, false);
        }
    }
    const int number = m_areas.firstFree();
    if (number == 0) {
        m_errors.report(E_MAX_FILES, nullptr);
        return finish(mark, false);
    }
    const uint16_t previous = m_task.currentArea();
    const std::string alias = m_areas.freeAliasFor(path);
    Area& area = m_areas.attach(number);
    WORKAREA* wa = area.workarea();
    const DriverCalls& calls = m_driver.calls();

    DBOPENINFO info{};
    info.area = static_cast<uint16_t>(number);
    info.fileName = path;
    info.alias = alias.c_str();
    bool ok = calls.newTable(wa, &info) && calls.setFieldExtent(wa, static_cast<uint16_t>(count));
    for (int i = 0; ok && i < count; ++i) {
        DBFIELDINFO field{};
        field.name = fields[i].name;
        field.type = fieldType(fields[i].type);
        field.width = static_cast<uint16_t>(fixedWidth(field.type, fields[i].width));
        field.decimals = static_cast<uint16_t>(fields[i].decimals < 0 ? 0 : fields[i].decimals);
        // The one entry point whose 0 means success.
        ok = calls.addField(wa, &field) == 0;
    }
    ok = ok && calls.create(wa);
    if (ok)
        ok = calls.close(wa) != 0;
    else if (wa->dbf)
        calls.release(wa);
    m_areas.detach(number);
    // dbfNew made the scratch area current; the program's choice stands.
    m_task.setCurrentArea(previous);
    return finish(mark, ok);
}

bool Engine::setDateFormat(const char* picture)
{
    const uint64_t mark = begin();
    if (!picture || !m_task.setDateFormat(picture)) {
        m_errors.report(E_DATE, picture ? picture : "");
        return finish(mark, false);
    }
    return finish(mark, true);
}

bool Engine::setEpoch(int year)
{
    const uint64_t mark = begin();
    if (!m_task.setEpoch(year)) {
        m_errors.report(E_EPOCH_RANGE, nullptr);
        return finish(mark, false);
    }
    return finish(mark, true);
}

bool Engine::setMemoBlockSize(int bytes)
{
    const uint64_t mark = begin();
    if (!m_task.setMemoBlockSize(bytes)) {
        m_errors.report(E_MEMO_BLOCK_SIZE, std::to_string(bytes).c_str());
        return finish(mark, false);
    }
    return finish(mark, true);
}

int Engine::setSoftSeek(bool on)
{
    const int previous = m_task.get().softSeek != 0;
    m_task.raw()->softSeek = on ? 1 : 0;
    m_errors.clear();
    return previous;
}

int Engine::setExact(bool on)
{
    const int previous = m_task.get().exact != 0;
    m_task.raw()->exact = on ? 1 : 0;
    m_errors.clear();
    return previous;
}

} // namespace vte
