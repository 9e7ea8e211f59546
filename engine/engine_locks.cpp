// Locks of the current table: the zr_ lock calls over the driver's dbfLock
// and dbfUnlock, and the lock scheme given to tables as they are opened.
#include "engine.h"

#include "vcdx/codes.h"

namespace vte {
namespace {

enum : uint16_t { kFileLock = 1, kRecordLock = 2, kQuery = 3 };
constexpr int32_t kFailed = 0;

// The method's answer (1, 0 or -2), or kFailed when the driver refused the
// call (and reported why).
int32_t askDriver(const DriverCalls& calls, WORKAREA* wa, uint16_t method, uint32_t record)
{
    DBLOCKINFO info{};
    info.method = method;
    info.recno = record;
    if (calls.lock(wa, &info) == 0)
        return kFailed;
    return info.result;
}

} // namespace

// dbfLock answers a busy lock without a report of its own; the engine's
// callers learn why through 1700 as with any failed call.
bool Engine::rlock(long record)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (record < 0 || record > 0x7FFFFFFFL) {
        m_errors.report(E_RECNO, nullptr);
        return finish(mark, false);
    }
    const bool held =
        askDriver(m_driver.calls(), area->workarea(), kRecordLock, static_cast<uint32_t>(record)) == 1;
    if (!held && m_errors.reportCount() == mark)
        m_errors.report(E_LOCK, nullptr);
    return finish(mark, held);
}

bool Engine::flock()
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    const bool held = askDriver(m_driver.calls(), area->workarea(), kFileLock, 0) == 1;
    if (!held && m_errors.reportCount() == mark)
        m_errors.report(E_LOCK, nullptr);
    return finish(mark, held);
}

bool Engine::unlock(long record)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false);
    if (record < 0 || record > 0x7FFFFFFFL) {
        m_errors.report(E_RECNO, nullptr);
        return finish(mark, false);
    }
    const bool released = m_driver.calls().unlock(area->workarea(), static_cast<uint32_t>(record)) != 0;
    if (!released && m_errors.reportCount() == mark)
        m_errors.report(E_UNLOCK, nullptr);
    return finish(mark, released);
}

int Engine::locked(long record)
{
    const uint64_t mark = begin();
    Area* area = currentOrReport();
    if (!area)
        return finish(mark, false, -1);
    if (record < 0 || record > 0x7FFFFFFFL) {
        m_errors.report(E_RECNO, nullptr);
        return finish(mark, false, -1);
    }
    // A failed call reports through the driver; the answer is 1 or 0.
    const uint64_t before = m_errors.reportCount();
    const int32_t answer = askDriver(m_driver.calls(), area->workarea(), kQuery, static_cast<uint32_t>(record));
    const bool ok = m_errors.reportCount() == before;
    return finish(mark, ok, ok ? (answer == 1 ? 1 : 0) : -1);
}

int Engine::setLockScheme(int scheme)
{
    const int previous = m_lockScheme == 0 ? 0 : 1;
    if (scheme >= 0)
        m_lockScheme = scheme == 0 ? 0 : 1;
    m_errors.clear();
    return previous;
}

} // namespace vte
