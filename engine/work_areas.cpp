// Work-area slots and their listing in the task state.
#include "work_areas.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vte {

Area::Area(uint16_t number) : m_number(number)
{
    // Matches the size setLayout gives for a zero record length, 2*(0+1)+kTextRoom, so text() is
    // usable before any layout is set.
    m_scratch.resize(2 + kTextRoom);
}

void Area::setLayout(std::vector<FieldInfo> fields, uint32_t recordLength)
{
    m_fields = std::move(fields);
    m_recordLength = recordLength;
    // Refills with blanks. With recordLength 100 the first image starts at 0, the second at 101
    // and the text at 202, 1302 bytes in all; each image gets one byte beyond the record length.
    m_scratch.assign(2 * (static_cast<size_t>(recordLength) + 1) + kTextRoom, ' ');
}

const FieldInfo* Area::field(int number) const
{
    // Numbers are 1-based; 0, negatives and numbers past the last field give null.
    if (number < 1 || static_cast<size_t>(number) > m_fields.size())
        return nullptr;
    return &m_fields[static_cast<size_t>(number) - 1];
}

int Area::fieldNumber(std::string_view name) const
{
    // Names are stored without trailing blanks; callers sometimes pad theirs.
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    // The first match wins and the result is 1-based.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (equalNoCase(m_fields[i].name, name))
            return static_cast<int>(i) + 1;
    return 0;
}

int WorkAreas::firstFree() const
{
    // Index 0 is never handed out.
    for (int n = 1; n <= kCount; ++n)
        if (!m_areas[n])
            return n;
    return 0;
}

Area& WorkAreas::attach(int number)
{
    // number must lie in 1..kCount: m_areas is indexed by number and the task's slots by number -
    // 1.
    m_areas[number] = std::make_unique<Area>(static_cast<uint16_t>(number));
    VCDX_AREASLOT& slot = m_task.raw()->areas[number - 1];
    slot.area = static_cast<uint16_t>(number);
    // The WORKAREA lives inside the heap-held Area, so the pointer listed here stays valid until
    // detach resets it.
    slot.workarea = m_areas[number]->workarea();
    return *m_areas[number];
}

void WorkAreas::detach(int number)
{
    VCDX_AREASLOT& slot = m_task.raw()->areas[number - 1];
    // The slot is cleared before the Area is freed, so the task state never lists a freed
    // WORKAREA.
    slot.area = 0;
    slot.workarea = nullptr;
    m_areas[number].reset();
}

int WorkAreas::findAlias(std::string_view alias) const
{
    // The lowest-numbered match wins.
    for (int n = 1; n <= kCount; ++n)
        if (m_areas[n] && equalNoCase(m_areas[n]->alias(), alias))
            return n;
    return 0;
}

bool WorkAreas::anyOpen() const
{
    // begin() + 1 skips the unused index 0.
    return std::any_of(m_areas.begin() + 1, m_areas.end(), [](const auto& area) { return area != nullptr; });
}

std::string WorkAreas::freeAliasFor(std::string_view path) const
{
    const std::string base = defaultAlias(path);
    if (!findAlias(base))
        return base;
    const std::string stem = base.substr(0, 8);
    for (int suffix = 1;; ++suffix) {
        // 250 areas cannot exhaust the suffixes; the alias stays at most 10 long
        // while the suffix has one digit, and the stem shrinks for longer ones.
        const std::string tail = "_" + std::to_string(suffix);
        // If "CUSTOMERS1" is taken this yields "CUSTOMER_1". At suffix 10 the stem is cut to 7
        // characters, giving "CUSTOME_10".
        std::string candidate = stem.substr(0, std::min(stem.size(), 10 - tail.size())) + tail;
        if (!findAlias(candidate))
            return candidate;
    }
}

std::string defaultAlias(std::string_view path)
{
    // A colon counts as a separator too, so "C:ORDERS.DBF" yields "ORDERS".
    const auto slash = path.find_last_of("/\\:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last extension goes ("a.b.dbf" gives "A_B"), and a leading dot is no extension
    // (".cfg" gives "_CFG").
    if (const auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    std::string alias;
    // The name is cut to 10 bytes before mapping, so each byte of a multibyte character becomes
    // its own "_".
    for (char c : name.substr(0, 10)) {
        const auto byte = static_cast<unsigned char>(c);
        alias += std::isalnum(byte) && byte < 0x80 ? static_cast<char>(std::toupper(byte)) : '_';
    }
    // A path ending in a separator leaves no name, and that becomes "_".
    return alias.empty() ? std::string("_") : alias;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    // Lengths are compared first; the bytes then match under toupper, which follows the current C
    // locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace vte
