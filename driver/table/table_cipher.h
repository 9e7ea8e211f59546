// Enciphered tables: the work area's password and key, the hooks through
// which the record and memo paths encipher what they write and decipher
// what they read, and enciphering or deciphering a whole table in place.
//
// A record is enciphered from byte 1 on; its status byte tells it: "E" live,
// "D" deleted (" " and "*" for plain records). A table whose records are
// enciphered has version 0x06 (0xF6 with memo fields). Memo texts of
// enciphered records are enciphered too; pictures and blobs never are.
#pragma once

#include "dbf_area.h"

#include <cstddef>
#include <cstdint>

namespace vcdx {

inline bool isEncipheredStatus(uint8_t status) { return status == 'E' || status == 'D'; }

// --- hooks of the read and write paths
// After a record was read into the current image: deciphers it when it is
// enciphered and the area has a key.
void openLoadedRecord(DBFAREA& table);
// Before `image` is written: sets its status byte for the area's key
// (" "/"*" without one, "E"/"D" with one) and enciphers it with the key.
// Returns true when it enciphered, and the caller gives the image to
// closeWrittenRecord after the write, whether it succeeded or not.
bool sealRecord(DBFAREA& table, uint8_t* image);
void closeWrittenRecord(DBFAREA& table, uint8_t* image);
// Memo texts of the current record: deciphered after reading when the
// record is enciphered and the area has a key; enciphered before writing
// when the area has a key (the record is then written enciphered too).
void openMemoText(DBFAREA& table, uint8_t* text, std::size_t length);
void sealMemoText(DBFAREA& table, uint8_t* text, std::size_t length);

// --- operations
// dbfSetPassword: null clears the key; otherwise its first 8 bytes make the
// key. A changed current record is written first, then the record is read
// again under the new key.
Status setPassword(DBFAREA& table, const char* password);
// dbfEncryptDbf / dbfDecryptDbf: every record (and every text memo)
// rewritten enciphered, respectively plain, under the file lock. 2000 on a
// read-only table, 6250 when the file lock cannot be had; a silent failure
// without a password.
Status encipherTable(DBFAREA& table);
Status decipherTable(DBFAREA& table);

}  // namespace vcdx
