// The tool's only contact with the engine's work areas.
#include "work_area.h"

#include "table_password.h"
#include "vte/zr.h"

#include <algorithm>

namespace vcdxtool {
namespace {

// The tool reports each failure itself, from zr_LastMessage, once.
void quietCallback(void*, int, const char*) {}

// How long a command waits for a lock another program holds on a shared
// table before it gives up: long enough to outlast another program's
// append, short enough that a stuck lock does not hang a script.
constexpr int kLockWaitSeconds = 10;

}  // namespace

Status startEngine() {
    zr_SetErrorCallback(quietCallback, nullptr);
    zr_SetStringType(1);
    const char* version = zr_Version();
    if (!version || !*version) {
        return Status::failure("cannot load the table driver vcdx3032" +
                               (zr_LastError() ? ": " + std::string(zr_LastMessage()) : std::string()));
    }
    zr_SetDeleted(0);
    zr_SetLockTimeout(kLockWaitSeconds);
    return Status::ok();
}

Status engineFailure(const std::string& context) {
    const int code = zr_LastError();
    const char* message = zr_LastMessage();
    std::string text = context + ": " + (message && *message ? message : "the table engine reported a failure");
    if (code) text += " (error " + std::to_string(code) + ")";
    return Status::failure(text);
}

WorkArea::~WorkArea() {
    if (m_area) {
        zr_Select(m_area);
        zr_Close();
    }
}

Status WorkArea::open(const std::string& path, bool shared) {
    m_path = path;
    m_area = zr_Use(path.c_str(), nullptr, shared ? ZR_SHARED : ZR_EXCLUSIVE, ZR_DRIVER_CDX);
    if (!m_area) return engineFailure(path);
    // Every command reads an enciphered table with its password.
    if (isEncipheredVersion(zr_TableVersion())) {
        std::string password;
        if (Status s = tablePassword(path, false, password); !s.isOk()) return s;
        if (!zr_SetPassword(password.c_str())) return engineFailure(path);
    }

    const int count = zr_FieldCount();
    int widest = 0;
    for (int i = 1; i <= count; ++i) {
        char name[32] = {};
        if (!zr_FieldName(i, name, sizeof name)) return engineFailure(path);
        FieldInfo info;
        info.name = name;
        info.type = static_cast<char>(zr_FieldType(i));
        info.width = zr_FieldWidth(i);
        info.decimals = zr_FieldDecimals(i);
        widest = std::max(widest, info.width);
        m_fields.push_back(std::move(info));
    }
    m_buffer.assign(static_cast<std::size_t>(widest) + 1, '\0');
    return Status::ok();
}

Status WorkArea::close() {
    if (!m_area) return Status::ok();
    zr_Select(m_area);
    m_area = 0;
    if (!zr_Close()) return engineFailure(m_path);
    return Status::ok();
}

Status WorkArea::read(int field, std::string& stored) {
    if (!zr_GetFieldNum(field, m_buffer.data(), static_cast<int>(m_buffer.size()))) {
        return engineFailure(m_path + ": field " + m_fields[static_cast<std::size_t>(field - 1)].name);
    }
    stored.assign(m_buffer.data());
    return Status::ok();
}

}  // namespace vcdxtool
