// The driver linked into the tool and hosted without the table engine, for
// the commands that work on orders themselves (index, reindex, tags, keys
// TABLE TAG, check TABLE): a service table of plain memory and collected
// reports, one work area, and the table's production index opened with it.
#ifndef VCDXTOOL_DRIVER_SESSION_H
#define VCDXTOOL_DRIVER_SESSION_H

#include "status.h"

#include "vcdx/vcdx.h"

#include <memory>
#include <string>
#include <vector>

namespace vcdx {
class OrderList;
}

namespace vcdxtool {

class DriverSession {
public:
    // One session per process: the driver keeps one service table.
    DriverSession();
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    // Opens the table (exclusive unless `shared`) with its production index.
    Status open(const std::string& path, bool shared);
    Status close();

    WORKAREA* area() { return &m_area; }
    DBFAREA* table() { return m_area.dbf; }
    // The open orders; null when none was ever opened.
    vcdx::OrderList* orders();

    // The status for a failed driver call: "CONTEXT: error N: text".
    Status failure(const std::string& context);

    template <typename Fn, typename... Args>
    DBSTATUS call(int slot, Args... args) {
        return reinterpret_cast<Fn>(m_table[slot])(args...);
    }

private:
    const VCDX_PROC* m_table = nullptr;
    VCDX_SERVICES m_services{};
    std::unique_ptr<VCDX_TASKSTATE> m_state;
    WORKAREA m_area{};
    bool m_open = false;
};

}  // namespace vcdxtool

#endif
