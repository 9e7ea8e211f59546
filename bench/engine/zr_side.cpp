// The engine side of vcdx-engine-bench. Every call in the timed loops is a
// zr_ call; the work of our own is the same as the driver peer's.
#include "zr_side.h"

#include "compare/plan.h"

#include <vte/zr.h>

#include <cmath>
#include <cstring>

namespace bench {
namespace {

// Field positions of TITLE and PRICE, passed to zr_GetFieldNum and zr_GetDouble.
constexpr int kTitle = 1;
constexpr int kPrice = 4;

std::string lastError(const char* step) {
    return std::string(step) + " failed: " + std::to_string(zr_LastError()) + " " + zr_LastMessage();
}

// The error is built before zr_CloseAll, because closing could replace the engine's last error.
// Every failure closes all open tables, so the next run starts with none open.
bool fail(const char* step, std::string& error) {
    error = lastError(step);
    zr_CloseAll();
    return false;
}

bool lookUp(const PeerContext& context, Check& found, std::string& error) {
    const Workload& w = *context.workload;
    char key[101];
    // zr_Seek gives a negative number on an error and 0 on a miss. A miss is skipped and not
    // counted, as the driver peer does.
    for (uint32_t wanted : context.plan->lookups) {
        paddedTitle(w, w[wanted], key);
        const int hit = zr_Seek(key);
        if (hit < 0) return fail("zr_Seek", error);
        if (hit == 0) continue;
        double price = 0.0;
        if (!zr_GetDouble(kPrice, &price)) return fail("zr_GetDouble", error);
        ++found.records;
        // Prices are summed as rounded whole cents, e.g. 9.99 becomes 999, so the sum compares
        // exactly with the driver peer's Check.
        found.priceCents += std::llround(price * 100.0);
    }
    return true;
}

bool walk(Check& walked, std::string& error) {
    char title[128];
    if (!zr_GoTop()) return fail("zr_GoTop", error);
    // The walk runs from the top of the TITLE order to end of file. Each title is folded into
    // orderHash, so reading the same titles in another order gives another hash.
    while (!zr_Eof()) {
        double price = 0.0;
        if (!zr_GetFieldNum(kTitle, title, sizeof title) || !zr_GetDouble(kPrice, &price)) {
            return fail("reading a field", error);
        }
        ++walked.records;
        walked.priceCents += std::llround(price * 100.0);
        walked.orderHash = foldTitle(walked.orderHash, title, std::strlen(title));
        if (!zr_Skip(1)) return fail("zr_Skip", error);
    }
    return true;
}

}  // namespace

bool loadEngineDriver(const std::string& driverPath, std::string& error) {
    if (zr_LoadDriver(driverPath.c_str())) return true;
    error = lastError("zr_LoadDriver");
    return false;
}

bool runThroughEngine(Op op, const PeerContext& context, const std::string& table, const std::string& bag,
                      Check& result, std::string& error) {
    result = Check{};
    if (!zr_Use(table.c_str(), "BENCH", ZR_EXCLUSIVE, ZR_DRIVER_CDX)) return fail("zr_Use", error);
    if (!zr_IndexOpen(bag.c_str())) return fail("zr_IndexOpen", error);
    const int order = zr_TagArea("TITLE");
    // zr_TagArea gives 0 or less when the TITLE tag is not in the bag.
    if (order <= 0 || zr_SetOrder(order) < 0) return fail("choosing the TITLE order", error);
    const bool ok = op == Op::W3 ? lookUp(context, result, error) : walk(result, error);
    if (!ok) return false;
    // The run succeeds only if zr_Close does; otherwise fail builds the error and closes
    // everything.
    return zr_Close() || fail("zr_Close", error);
}

}  // namespace bench
