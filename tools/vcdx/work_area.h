// One open table of the engine, closed when it goes out of scope. Every
// engine failure becomes a Status carrying the engine's formatted message.
#ifndef VCDXTOOL_WORK_AREA_H
#define VCDXTOOL_WORK_AREA_H

#include "status.h"
#include "value_text.h"

#include <string>
#include <vector>

namespace vcdxtool {

// Prepares the engine for the tool: text strings, no message of its own,
// deleted records visible. Fails when the driver cannot be loaded.
Status startEngine();

// The status for a failed engine call: "CONTEXT: message (error N)".
Status engineFailure(const std::string& context);

class WorkArea {
public:
    WorkArea() = default;
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    ~WorkArea();

    Status open(const std::string& path, bool shared);
    // Closes explicitly so that a failure to write the header is reported.
    Status close();

    const std::vector<FieldInfo>& fields() const { return m_fields; }
    const std::string& path() const { return m_path; }
    // The field's stored text; `field` counts from 1.
    Status read(int field, std::string& stored);

private:
    int m_area = 0;
    std::string m_path;
    std::vector<FieldInfo> m_fields;
    std::string m_buffer;
};

}  // namespace vcdxtool

#endif
