// The service table the driver calls back into: fixed slots, memory, the
// task state, error reports and key comparison.
#include "services.h"

#include "engine.h"
#include "vcdx/codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace vte {
namespace {

// The caller must name the function type that matches the slot index, because the cast only
// reinterprets the stored pointer and a wrong type calls the service with the wrong signature.
template <class Fn>
Fn slot(int number)
{
    return reinterpret_cast<Fn>(serviceTable()->slot[number]);
}

TEST(Services, FixedSlotsAreFilledAndTheRestNull)
{
    // Fourteen slots are listed; adding a service to the table means adding its index here, or the
    // test finds an unexpected non-null slot.
    const int filled[] = {SVC_WAIT_QUERY, SVC_KEY_COMPARE, SVC_KEY_COMPLEMENT, SVC_SET_FILTER, SVC_IS_WINDOW,
                          SVC_ALLOC,      SVC_DISPATCH,    SVC_KEY_DOWN,       SVC_OPEN_PRODUCTION,
                          SVC_TASK_STATE, SVC_REPORT_ERROR, SVC_FREE,          SVC_REPORT_CODE, SVC_PICTURE};
    for (int n = 0; n < SVC_COUNT; ++n) {
        SCOPED_TRACE(n);
        // Each index up to SVC_COUNT is checked both ways: listed slots must be set and all others
        // must be null.
        const bool expected = std::find(std::begin(filled), std::end(filled), n) != std::end(filled);
        EXPECT_EQ(serviceTable()->slot[n] != nullptr, expected);
    }
}

TEST(Services, AllocationIsZeroFilledAndFreeable)
{
    auto allocate = slot<VCDX_SVC_ALLOC>(SVC_ALLOC);
    auto release = slot<VCDX_SVC_FREE>(SVC_FREE);
    // A size of 0 must still return a non-null block, and every byte of a 4096-byte block must
    // read 0.
    for (uint32_t size : {0u, 1u, 4096u}) {
        SCOPED_TRACE(size);
        auto* block = static_cast<unsigned char*>(allocate(size));
        ASSERT_NE(block, nullptr);
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(block[i], 0);
        release(block);
    }
    // Freeing nullptr is called to show that it returns without crashing.
    release(nullptr);
}

TEST(Services, TaskStateIsTheEnginesOwn)
{
    auto task = slot<VCDX_SVC_TASK_STATE>(SVC_TASK_STATE);
    // The driver gets a pointer to the engine's own task state, so settings made through the
    // engine are the ones the driver reads.
    EXPECT_EQ(task(), Engine::instance().task().raw());
    EXPECT_EQ(slot<VCDX_SVC_WAIT_QUERY>(SVC_WAIT_QUERY)(), 0);
}

struct Seen {
    std::vector<int> codes;
    std::vector<std::string> messages;
};

// The callback records every report in the order it arrives; user is the Seen passed to
// setCallback.
void collect(void* user, int code, const char* message)
{
    static_cast<Seen*>(user)->codes.push_back(code);
    static_cast<Seen*>(user)->messages.push_back(message);
}

TEST(Services, ReportsBecomeTheLastErrorExceptTheLockWait)
{
    ErrorState& errors = Engine::instance().errors();
    Seen seen;
    errors.setCallback(&collect, &seen);
    // Clearing first keeps an error left by another test from showing up in code().
    errors.clear();

    slot<VCDX_SVC_REPORT_ERROR>(SVC_REPORT_ERROR)(E_FIELD_NOT_FOUND, "NOPE");
    EXPECT_EQ(errors.code(), E_FIELD_NOT_FOUND);
    // The message joins the code's text with the argument: "NOPE" becomes "Field not found :
    // NOPE.".
    EXPECT_STREQ(errors.message(), "Field not found : NOPE.");

    errors.clear();
    // A lock wait returns 1 and leaves the last error at 0, yet the callback still receives it, as
    // the list of codes checked at the end shows.
    EXPECT_EQ(slot<VCDX_SVC_REPORT_CODE>(SVC_REPORT_CODE)(E_LOCK_WAIT), 1);
    EXPECT_EQ(errors.code(), 0);

    slot<VCDX_SVC_REPORT_CODE>(SVC_REPORT_CODE)(E_WORKAREA);
    EXPECT_EQ(errors.code(), E_WORKAREA);

    EXPECT_EQ(seen.codes, (std::vector<int>{E_FIELD_NOT_FOUND, E_LOCK_WAIT, E_WORKAREA}));
    // The callback is removed before seen goes out of scope, so later reports cannot write into
    // the destroyed object.
    errors.setCallback(nullptr, nullptr);
    errors.clear();
}

TEST(Services, KeysCompareAsUnsignedBytesWithinTheLength)
{
    auto compare = slot<VCDX_SVC_KEY_COMPARE>(SVC_KEY_COMPARE);
    const struct {
        const char* a;
        const char* b;
        uint16_t length;
        int expected;
    } cases[] = {
        {"ABBA", "ABBA", 4, 0},
        {"ABBA", "ABBC", 4, -1},
        {"ABBC", "ABBA", 4, 1},
        {"ABBA", "ABBC", 3, 0},        // bytes past the length do not count
        {"\xE9t\xE9", "zed", 3, 1},    // 0xE9 sorts above 'z': unsigned
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        // Both values of the character flag must give the same result for each case, so the flag
        // does not change this byte comparison.
        for (int16_t isCharacter : {0, 1}) {
            const int result = compare(reinterpret_cast<const uint8_t*>(c.a), reinterpret_cast<const uint8_t*>(c.b),
                                       c.length, 0, isCharacter);
            // The expected values are exactly -1, 0 and 1, so the comparison must return the sign
            // and not a byte difference.
            EXPECT_EQ(result, c.expected);
        }
    }
}

TEST(Services, ComplementReversesTheOrderAndUndoesItself)
{
    auto compare = slot<VCDX_SVC_KEY_COMPARE>(SVC_KEY_COMPARE);
    auto complement = slot<VCDX_SVC_KEY_COMPLEMENT>(SVC_KEY_COMPLEMENT);
    // The keys differ first at byte 1 ('A' against 'B'), so byte 2 (0x7F against 0x01) does not
    // decide the order.
    uint8_t low[] = {0x00, 'A', 0x7F};
    uint8_t high[] = {0x00, 'B', 0x01};
    ASSERT_LT(compare(low, high, 3, 0, 0), 0);
    complement(low, 3);
    complement(high, 3);
    EXPECT_EQ(low[0], 0xFF);
    // Complemented, 'A' 0x41 becomes 0xBE and 'B' 0x42 becomes 0xBD, so the order of the two keys
    // reverses.
    EXPECT_GT(compare(low, high, 3, 0, 0), 0);
    // Complementing a second time must restore every byte, which makes complement its own inverse.
    complement(low, 3);
    EXPECT_EQ(low[1], 'A');
    EXPECT_EQ(low[2], 0x7F);
}

struct Window {
    void* alive = nullptr;            // the one handle that is a window
    std::vector<std::string> calls;   // what reached the program, in order
};

// Each query is logged before the answer, so the calls list shows how many questions reached the
// program.
int isAlive(void* user, void* handle)
{
    auto* w = static_cast<Window*>(user);
    w->calls.push_back("is");
    return handle == w->alive;
}

void dispatchAll(void* user)
{
    static_cast<Window*>(user)->calls.push_back("dispatch");
}

void keyDown(void* user, void* handle, int code)
{
    auto* w = static_cast<Window*>(user);
    w->calls.push_back((handle == w->alive ? "key " : "key elsewhere ") + std::to_string(code));
}

// The driver's progress seam reaches the program's callbacks unchanged;
// without them no handle is a window and nothing is delivered.
TEST(Services, WindowServicesForwardToTheProgramsCallbacks)
{
    auto isWindow = slot<VCDX_SVC_IS_WINDOW>(SVC_IS_WINDOW);
    auto dispatch = slot<VCDX_SVC_DISPATCH>(SVC_DISPATCH);
    auto send = slot<VCDX_SVC_KEY_DOWN>(SVC_KEY_DOWN);
    int main = 0;
    int gone = 0;

    // With no callbacks set, no handle counts as a window, and dispatch and the key event are
    // dropped.
    setWindowCallbacks(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(isWindow(&main), 0);
    dispatch();
    send(&main, -50);

    Window window{&main, {}};
    setWindowCallbacks(&isAlive, &dispatchAll, &keyDown, &window);
    EXPECT_EQ(isWindow(&main), 1);
    EXPECT_EQ(isWindow(&gone), 0);
    // Only two "is" entries end up in the log, so a null handle is answered 0 without asking the
    // program.
    EXPECT_EQ(isWindow(nullptr), 0); // no handle is asked about
    dispatch();
    send(&main, -2);
    send(&main, -100);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"is", "is", "dispatch", "key -2", "key -100"}));

    setWindowCallbacks(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(isWindow(&main), 0);
    send(&main, -4);
    // The count stays at 5: once the callbacks are cleared, neither the window query nor the key
    // event reaches the program.
    EXPECT_EQ(window.calls.size(), 5u);
}

// Services that act on the current area refuse when there is none, instead
// of reaching into a free slot.
TEST(Services, AreaServicesWithoutATableFail)
{
    ErrorState& errors = Engine::instance().errors();
    errors.clear();
    // The current area is saved and restored so that later tests see the engine's real current
    // area; area 17 is expected to hold no table.
    const uint16_t previous = Engine::instance().task().currentArea();
    Engine::instance().task().setCurrentArea(17);
    EXPECT_EQ(slot<VCDX_SVC_SET_FILTER>(SVC_SET_FILTER)("MARKED"), 0);
    EXPECT_EQ(errors.code(), E_WORKAREA);
    // Opening the production index in the empty area is refused with 0 as well.
    EXPECT_EQ(slot<VCDX_SVC_OPEN_PRODUCTION>(SVC_OPEN_PRODUCTION)(0), 0);
    Engine::instance().task().setCurrentArea(previous);
    errors.clear();
}

} // namespace
} // namespace vte
