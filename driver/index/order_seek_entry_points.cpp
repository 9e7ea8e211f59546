// dbfSeek, dbfFound, dbfSetScope and dbfClearScope: shims over order_seek.h.
#include "entry_guard.h"
#include "order_seek.h"
#include "vcdx/entry.h"

extern "C" {

DBSTATUS VCDX_API dbfSeek(WORKAREA* wa, int16_t softSeek, VALUE* key) {
    return vcdx::withTable(wa, [&](DBFAREA& t) {
        // A null key pointer is refused before the seek begins, and any nonzero softSeek counts as
        // true.
        if (!key) return vcdx::Status::error(E_BAD_ADDRESS);
        return vcdx::index::seek(t, softSeek != 0, *key);
    });
}

DBSTATUS VCDX_API dbfFound(WORKAREA* wa, int16_t* flag) {
    return vcdx::withTable(wa, [&](DBFAREA& t) {
        if (!flag) return vcdx::Status::error(E_BAD_ADDRESS);
        *flag = t.m_found ? 1 : 0;
        return vcdx::Status::ok();
    });
}

DBSTATUS VCDX_API dbfSetScope(WORKAREA* wa, DBSCOPE* scope) {
    return vcdx::withTable(wa, [&](DBFAREA& t) {
        // A null scope pointer is refused in the same way as in dbfSeek.
        if (!scope) return vcdx::Status::error(E_BAD_ADDRESS);
        return vcdx::index::setScope(t, *scope);
    });
}

DBSTATUS VCDX_API dbfClearScope(WORKAREA* wa) {
    return vcdx::withTable(wa, [](DBFAREA& t) { return vcdx::index::clearScope(t); });
}

}  // extern "C"
