// The engine services the driver calls back: memory, the task state, error
// reports, key comparison. The driver calls them on the program's thread,
// inside a zr_ call, so they may use the engine freely.
#include "services.h"

#include "engine.h"
#include "vcdx/codes.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace vte {
namespace {

int32_t VCDX_API waitQuery()
{
    return 0;
}

int32_t VCDX_API keyCompare(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t collation,
                            int16_t isCharacter)
{
    return compareKeys(a, b, length, collation, isCharacter);
}

void VCDX_API keyComplement(uint8_t* key, uint16_t length)
{
    complementKey(key, length);
}

void* VCDX_API allocate(uint32_t bytes)
{
    // A zero-byte request still gets a block of its own, so null always
    // means exhaustion.
    return std::calloc(1, bytes ? bytes : 1);
}

void VCDX_API release(void* block)
{
    std::free(block);
}

struct WindowSink {
    ZrIsWindowCallback isWindow = nullptr;
    ZrDispatchCallback dispatch = nullptr;
    ZrKeyDownCallback keyDown = nullptr;
    void* user = nullptr;
};

struct PictureSink {
    PictureCallback callback = nullptr;
    void* user = nullptr;
};

PictureSink& pictureSink()
{
    static PictureSink sink;
    return sink;
}

// The driver has no window system: a picture goes to whatever the program
// connected (a clipboard), and without a taker the driver returns the bytes.
int16_t VCDX_API handPicture(const uint8_t* bitmap, uint32_t length, uint32_t owner)
{
    const PictureSink& sink = pictureSink();
    if (!sink.callback)
        return 0;
    try {
        return sink.callback(sink.user, bitmap, length, owner) == 1 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// The driver asks for the production index in the middle of dbfOpen, with
// the new table's area already current; the engine adds the .CDX file to
// that area's order list.
int16_t VCDX_API openProductionIndex(int32_t /*flag*/)
{
    try {
        return Engine::instance().openProductionIndex() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// A query the driver's orders cannot answer comes back as a filter text for
// the current area.
int16_t VCDX_API setFilterText(const char* text)
{
    try {
        return Engine::instance().setFilterText(text) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

WindowSink& windowSink()
{
    static WindowSink sink;
    return sink;
}

// The program's windows are the program's: without its callbacks no handle
// is a window, so the driver drops the progress handle and reports nothing.
int32_t VCDX_API isWindow(void* handle)
{
    const WindowSink& sink = windowSink();
    if (!sink.isWindow || !handle)
        return 0;
    try {
        return sink.isWindow(sink.user, handle) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void VCDX_API dispatchPending()
{
    const WindowSink& sink = windowSink();
    if (!sink.dispatch)
        return;
    try {
        sink.dispatch(sink.user);
    } catch (...) {
    }
}

void VCDX_API keyDown(void* handle, int32_t keyCode)
{
    const WindowSink& sink = windowSink();
    if (!sink.keyDown)
        return;
    try {
        sink.keyDown(sink.user, handle, static_cast<int>(keyCode));
    } catch (...) {
    }
}

VCDX_TASKSTATE* VCDX_API taskState()
{
    try {
        return Engine::instance().task().raw();
    } catch (...) {
        return nullptr;
    }
}

// Reports may allocate (the formatted message); an exception must not
// unwind through the driver's frames, so a report that cannot be formatted
// is dropped rather than thrown.
void VCDX_API reportError(int16_t code, const char* text)
{
    try {
        Engine::instance().errors().report(code, text);
    } catch (...) {
    }
}

int16_t VCDX_API reportCode(int16_t code)
{
    try {
        // The lock-wait message arrives while the driver keeps retrying; the
        // program hears of it, but the call is not failing (yet).
        if (code == E_LOCK_WAIT)
            Engine::instance().errors().notify(code);
        else
            Engine::instance().errors().report(code, nullptr);
    } catch (...) {
    }
    return 1;
}

template <class Fn>
VCDX_PROC proc(Fn fn)
{
    return reinterpret_cast<VCDX_PROC>(fn);
}

VCDX_SERVICES makeTable()
{
    VCDX_SERVICES table{};
    table.slot[SVC_WAIT_QUERY] = proc(&waitQuery);
    table.slot[SVC_KEY_COMPARE] = proc(&keyCompare);
    table.slot[SVC_KEY_COMPLEMENT] = proc(&keyComplement);
    table.slot[SVC_SET_FILTER] = proc(&setFilterText);
    table.slot[SVC_IS_WINDOW] = proc(&isWindow);
    table.slot[SVC_ALLOC] = proc(&allocate);
    table.slot[SVC_DISPATCH] = proc(&dispatchPending);
    table.slot[SVC_KEY_DOWN] = proc(&keyDown);
    table.slot[SVC_OPEN_PRODUCTION] = proc(&openProductionIndex);
    table.slot[SVC_PICTURE] = proc(&handPicture);
    table.slot[SVC_TASK_STATE] = proc(&taskState);
    table.slot[SVC_REPORT_ERROR] = proc(&reportError);
    table.slot[SVC_FREE] = proc(&release);
    table.slot[SVC_REPORT_CODE] = proc(&reportCode);
    return table;
}

// Typed views of the slots, so that a signature drifting from the header's
// typedef fails to compile here rather than misbehave in the driver.
static_assert(std::is_same_v<decltype(&waitQuery), VCDX_SVC_WAIT_QUERY>);
static_assert(std::is_same_v<decltype(&keyCompare), VCDX_SVC_KEY_COMPARE>);
static_assert(std::is_same_v<decltype(&keyComplement), VCDX_SVC_KEY_COMPLEMENT>);
static_assert(std::is_same_v<decltype(&allocate), VCDX_SVC_ALLOC>);
static_assert(std::is_same_v<decltype(&setFilterText), VCDX_SVC_SET_FILTER>);
static_assert(std::is_same_v<decltype(&isWindow), VCDX_SVC_IS_WINDOW>);
static_assert(std::is_same_v<decltype(&dispatchPending), VCDX_SVC_DISPATCH>);
static_assert(std::is_same_v<decltype(&keyDown), VCDX_SVC_KEY_DOWN>);
static_assert(std::is_same_v<decltype(&openProductionIndex), VCDX_SVC_OPEN_PRODUCTION>);
static_assert(std::is_same_v<decltype(&handPicture), VCDX_SVC_PICTURE>);
static_assert(std::is_same_v<decltype(&taskState), VCDX_SVC_TASK_STATE>);
static_assert(std::is_same_v<decltype(&reportError), VCDX_SVC_REPORT_ERROR>);
static_assert(std::is_same_v<decltype(&release), VCDX_SVC_FREE>);
static_assert(std::is_same_v<decltype(&reportCode), VCDX_SVC_REPORT_CODE>);

} // namespace

void setWindowCallbacks(ZrIsWindowCallback isWindow, ZrDispatchCallback dispatch, ZrKeyDownCallback keyDown,
                        void* user)
{
    windowSink() = {isWindow, dispatch, keyDown, user};
}

void setPictureCallback(PictureCallback callback, void* user)
{
    pictureSink() = {callback, user};
}

VCDX_SERVICES* serviceTable()
{
    static VCDX_SERVICES table = makeTable();
    return &table;
}

int32_t compareKeys(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t /*collation*/,
                    int16_t /*isCharacter*/)
{
    if (length == 0)
        return 0;
    const int result = std::memcmp(a, b, length);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void complementKey(uint8_t* key, uint16_t length)
{
    for (uint16_t i = 0; i < length; ++i)
        key[i] = static_cast<uint8_t>(~key[i]);
}

} // namespace vte
