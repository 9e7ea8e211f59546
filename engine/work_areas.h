// The engine's work areas 1..250: each open table's WORKAREA (listed in the
// task state so the driver's work-area check finds it), its alias and the
// field layout read from the driver once after opening.
#pragma once

#include "task_state.h"
#include "vcdx/records.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vte {

struct FieldInfo {
    char name[11];      // upper case, zero-terminated
    char letter;        // 'C', 'N', 'D', 'L', 'M' or 'V'
    uint16_t width;     // bytes in the record image
    uint16_t decimals;
    uint16_t offset;    // first byte in the record image; the first field is at 1
    bool binary;        // character or memo field marked as raw bytes in the table's layout
};

class Area {
public:
    explicit Area(uint16_t number);

    uint16_t number() const { return m_number; }
    WORKAREA* workarea() { return &m_workarea; }

    const std::string& alias() const { return m_alias; }
    void setAlias(std::string alias) { m_alias = std::move(alias); }

    // The layout; the record length includes the status byte.
    void setLayout(std::vector<FieldInfo> fields, uint32_t recordLength);
    const std::vector<FieldInfo>& fields() const { return m_fields; }
    uint32_t recordLength() const { return m_recordLength; }
    // Field by 1-based number or by name (any case); null when unknown.
    const FieldInfo* field(int number) const;
    int fieldNumber(std::string_view name) const; // 0 when unknown

    // Room for two record images and the longest text a driver call writes
    // (paths of 261 bytes, character values of 1024), so the scan path never
    // allocates.
    char* image() { return m_scratch.data(); }
    char* secondImage() { return m_scratch.data() + m_recordLength + 1; }
    char* text() { return m_scratch.data() + 2 * (m_recordLength + 1); }
    static constexpr size_t kTextRoom = 1100;

    // Tag names of the open orders, 1-based by position; empty vector with
    // tagsKnown false until read (the order list changed).
    std::vector<std::string>& tags() { return m_tags; }
    bool tagsKnown() const { return m_tagsKnown; }
    void setTagsKnown(bool known) { m_tagsKnown = known; }

    bool turboRead() const { return m_turboRead; }
    void setTurboRead(bool on) { m_turboRead = on; }
    bool hasPassword() const { return m_hasPassword; }
    void setHasPassword(bool has) { m_hasPassword = has; }

private:
    uint16_t m_number;
    WORKAREA m_workarea{};
    std::string m_alias;
    std::vector<FieldInfo> m_fields;
    uint32_t m_recordLength = 0;
    std::vector<char> m_scratch;
    std::vector<std::string> m_tags;
    bool m_tagsKnown = false;
    bool m_turboRead = false;
    bool m_hasPassword = false;
};

class WorkAreas {
public:
    static constexpr int kCount = VCDX_MAX_AREAS;

    explicit WorkAreas(TaskState& task) : m_task(task) {}

    Area* at(int number) const
    {
        return number >= 1 && number <= kCount ? m_areas[number].get() : nullptr;
    }
    Area* current() const { return at(m_task.currentArea()); }

    int firstFree() const; // 0 when all are in use
    // Allocates area `number` (which must be free) and lists its WORKAREA.
    Area& attach(int number);
    // Unlists and frees the area.
    void detach(int number);
    int findAlias(std::string_view alias) const; // any case; 0 when unknown
    bool anyOpen() const;

    // An alias free among the open areas: the file's base name, or its first
    // 8 characters followed by "_1", "_2", ... while that is in use.
    std::string freeAliasFor(std::string_view path) const;

private:
    TaskState& m_task;
    std::array<std::unique_ptr<Area>, kCount + 1> m_areas{}; // index 0 unused
};

// The alias a path gives by default: the file name without folder and
// extension, upper case, cut to 10, each character outside A-Z 0-9 as "_".
std::string defaultAlias(std::string_view path);

bool equalNoCase(std::string_view a, std::string_view b);

} // namespace vte
