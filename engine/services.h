// The 35-slot service table the engine hands to the driver's LoadFuncTable.
// The routines reach the engine through Engine::instance(); the table is
// static and lives as long as the process.
#pragma once

#include "vcdx/services.h"
#include "vte/zr.h"

namespace vte {

VCDX_SERVICES* serviceTable();

// Where the picture service hands bitmaps: the program's callback (its
// clipboard), or nobody (null).
using PictureCallback = int (*)(void* user, const unsigned char* bitmap, unsigned long length, unsigned owner);
void setPictureCallback(PictureCallback callback, void* user);

// The program's window callbacks behind services 4, 6 and 7 (progress of
// long operations); all null leaves no handle a window.
void setWindowCallbacks(ZrIsWindowCallback isWindow, ZrDispatchCallback dispatch, ZrKeyDownCallback keyDown,
                        void* user);

// Three-way comparison of two keys under a collation. Collation 0 (the only
// one so far) orders unsigned bytes, for character and binary keys alike.
int32_t compareKeys(const uint8_t* a, const uint8_t* b, uint16_t length, uint16_t collation, int16_t isCharacter);
// Turns a key into one that sorts in the opposite order (descending orders).
void complementKey(uint8_t* key, uint16_t length);

} // namespace vte
