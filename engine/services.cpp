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

int16_t VCDX_API openProductionIndex(int32_t /*flag*/)
{
    // Orders are not wired yet: the table opens without its compound index.
    // When the index code lands this calls the driver's dbfOrderListAdd.
    return 1;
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
    table.slot[SVC_ALLOC] = proc(&allocate);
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
static_assert(std::is_same_v<decltype(&openProductionIndex), VCDX_SVC_OPEN_PRODUCTION>);
static_assert(std::is_same_v<decltype(&handPicture), VCDX_SVC_PICTURE>);
static_assert(std::is_same_v<decltype(&taskState), VCDX_SVC_TASK_STATE>);
static_assert(std::is_same_v<decltype(&reportError), VCDX_SVC_REPORT_ERROR>);
static_assert(std::is_same_v<decltype(&release), VCDX_SVC_FREE>);
static_assert(std::is_same_v<decltype(&reportCode), VCDX_SVC_REPORT_CODE>);

} // namespace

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
