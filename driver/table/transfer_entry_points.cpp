// The entry points of record transfer and table enciphering: dbfTrans,
// dbfTransRec, dbfSetPassword, dbfEncryptDbf and dbfDecryptDbf.
#include "entry_guard.h"
#include "table_cipher.h"
#include "table_transfer.h"

#include "vcdx/entry.h"

using vcdx::Status;
using vcdx::withTable;

extern "C" {

// Each entry point passes its work to withTable as a lambda returning a Status; a null info
// becomes an E_BAD_ADDRESS status rather than being dereferenced, otherwise all matching records
// are transferred.
DBSTATUS VCDX_API dbfTrans(WORKAREA* wa, DBTRANSINFO* info) {
    return withTable(wa, [&](DBFAREA& t) { return info ? vcdx::transferRecords(t, *info) : Status::error(E_BAD_ADDRESS); });
}

// The same null check as dbfTrans, but the call goes to transferRecord, the single-record
// transfer.
DBSTATUS VCDX_API dbfTransRec(WORKAREA* wa, DBTRANSINFO* info) {
    return withTable(wa, [&](DBFAREA& t) { return info ? vcdx::transferRecord(t, *info) : Status::error(E_BAD_ADDRESS); });
}

// The password pointer is passed on unchecked, so a null password reaches setPassword as it is.
DBSTATUS VCDX_API dbfSetPassword(WORKAREA* wa, const char* password) {
    return withTable(wa, [&](DBFAREA& t) { return vcdx::setPassword(t, password); });
}

// Enciphering and deciphering take no arguments beyond the table itself.
DBSTATUS VCDX_API dbfEncryptDbf(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) { return vcdx::encipherTable(t); });
}

DBSTATUS VCDX_API dbfDecryptDbf(WORKAREA* wa) {
    return withTable(wa, [](DBFAREA& t) { return vcdx::decipherTable(t); });
}

}  // extern "C"
